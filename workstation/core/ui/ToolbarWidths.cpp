/*
 * Turns off GTK's equal-width rule for the items of a wx toolbar and trims the padding of its
 * buttons, using GTK functions looked up by name at run time. The toolbar must already have its
 * native widget and its items, because the code works on those directly. Outside GTK 3 builds the
 * function does nothing.
 */
#include "workstation/core/ui/ToolbarWidths.h"

#include <wx/toolbar.h>

#if defined(__WXGTK3__)
#include <dlfcn.h>
#endif

void LetToolsTakeTheirOwnWidth(wxToolBar* toolbar)
{
#if defined(__WXGTK3__)
    // The calls come from the GTK library the window library already
    // loaded; looking them up keeps GTK's headers out of the build. wx
    // wraps the GtkToolbar in an event box: the toolbar is the box's child.
    using TypeFunc = unsigned long (*)();
    using IsA = int (*)(void*, unsigned long);
    using BinChild = void* (*)(void*);
    using ItemCount = int (*)(void*);
    using NthItem = void* (*)(void*, int);
    using SetHomogeneous = void (*)(void*, int);
    // Each lookup runs once per process and yields null when the symbol is not found, so every
    // pointer is tested before use.
    static const auto binType = reinterpret_cast<TypeFunc>(dlsym(RTLD_DEFAULT, "gtk_bin_get_type"));
    static const auto toolbarType = reinterpret_cast<TypeFunc>(dlsym(RTLD_DEFAULT, "gtk_toolbar_get_type"));
    static const auto isA = reinterpret_cast<IsA>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    static const auto binChild = reinterpret_cast<BinChild>(dlsym(RTLD_DEFAULT, "gtk_bin_get_child"));
    static const auto itemCount = reinterpret_cast<ItemCount>(dlsym(RTLD_DEFAULT, "gtk_toolbar_get_n_items"));
    static const auto nthItem = reinterpret_cast<NthItem>(dlsym(RTLD_DEFAULT, "gtk_toolbar_get_nth_item"));
    static const auto setHomogeneous =
        reinterpret_cast<SetHomogeneous>(dlsym(RTLD_DEFAULT, "gtk_tool_item_set_homogeneous"));
    using NewProvider = void* (*)();
    using LoadCss = int (*)(void*, const char*, long, void**);
    using DefaultScreen = void* (*)();
    using AddProvider = void (*)(void*, void*, unsigned);
    using SetName = void (*)(void*, const char*);
    static const auto newProvider = reinterpret_cast<NewProvider>(dlsym(RTLD_DEFAULT, "gtk_css_provider_new"));
    static const auto loadCss = reinterpret_cast<LoadCss>(dlsym(RTLD_DEFAULT, "gtk_css_provider_load_from_data"));
    static const auto defaultScreen = reinterpret_cast<DefaultScreen>(dlsym(RTLD_DEFAULT, "gdk_screen_get_default"));
    static const auto addProvider =
        reinterpret_cast<AddProvider>(dlsym(RTLD_DEFAULT, "gtk_style_context_add_provider_for_screen"));
    static const auto setName = reinterpret_cast<SetName>(dlsym(RTLD_DEFAULT, "gtk_widget_set_name"));
    // Only the functions needed for the width change are required here; the styling ones are
    // tested separately, so the widths still change without them.
    if (toolbar == nullptr || !binType || !toolbarType || !isA || !binChild || !itemCount || !nthItem ||
        !setHomogeneous)
        return;
    void* widget = toolbar->GetHandle();
    // The type is checked before each cast-like step, since these untyped pointers give the
    // compiler nothing to check. A handle that is not a GtkBin is taken to be the toolbar itself
    // and must pass the next test.
    if (widget != nullptr && isA(widget, binType()))
        widget = binChild(widget);
    if (widget == nullptr || !isA(widget, toolbarType()))
        return;
    const int count = itemCount(widget);
    for (int i = 0; i < count; ++i) {
        if (void* item = nthItem(widget, i))
            setHomogeneous(item, 0);
    }
    // The theme's padding beside each label; the labels' own widths stay.
    static bool styled = false;
    // The style provider applies to the whole screen, so it is added once and serves later
    // toolbars too. The flag is set only on success, which lets a later call try again.
    if (!styled && newProvider && loadCss && defaultScreen && addProvider && setName) {
        static const char kCss[] = "#module-toolbar button { padding-left: 2px; padding-right: 2px; }";
        void* provider = newProvider();
        void* screen = defaultScreen();
        // A length of -1 tells GTK that the CSS text ends at its null character.
        if (provider != nullptr && screen != nullptr && loadCss(provider, kCss, -1, nullptr)) {
            constexpr unsigned kApplicationPriority = 600; // GTK_STYLE_PROVIDER_PRIORITY_APPLICATION
            addProvider(screen, provider, kApplicationPriority);
            styled = true;
        }
    }
    // The CSS rule selects by this name, so each toolbar needs it, even when the provider was
    // added by an earlier call.
    if (setName)
        setName(widget, "module-toolbar");
    // Drops the size wx has cached, which was measured with the old widths.
    toolbar->InvalidateBestSize();
#else
    (void)toolbar;
#endif
}
