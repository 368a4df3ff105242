/*
 * Finds a top-level window on screen by asking the X server over a connection opened for the one
 * call. FindManagedRect walks the root window's stacking list from the top down, measures each
 * viewable window that holds the client area's origin, and widens that by the frame extents.
 * ReadWindowProperty fetches the list, the extents and the titles.
 */
#include "workstation/app/tests/support/ManagedRect.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

void ReadWindowProperty(Display* display, unsigned long window, const char* name, unsigned long wanted,
                        std::vector<unsigned long>* values, std::string* text)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, wanted, &type, &format,
                           &count, &after, &data) != Success ||
        data == nullptr)
        return;
    // Xlib hands over 32-bit items as an array of longs, even where a long has 64 bits, hence the
    // cast to unsigned long.
    if (format == 32 && values != nullptr)
        values->assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    else if (format == 8 && text != nullptr)
        text->assign(reinterpret_cast<char*>(data), count);
    XFree(data);
}

ManagedRect FindManagedRect(wxTopLevelWindow* top)
{
    ManagedRect result;
    Display* display = top != nullptr ? XOpenDisplay(nullptr) : nullptr;
    if (display == nullptr)
        return result;
    const Window root = DefaultRootWindow(display);
    const auto property = [&](Window window, const char* name, Atom wanted, std::vector<unsigned long>& values,
                              std::string* text) {
        values.clear();
        ReadWindowProperty(display, window, name, wanted, &values, text);
    };
    const wxPoint client = top->ClientToScreen(wxPoint(0, 0));
    const std::string title = top->GetTitle().utf8_string();
    std::vector<unsigned long> stacking;
    property(root, "_NET_CLIENT_LIST_STACKING", AnyPropertyType, stacking, nullptr);
    // The list runs from bottom to top, so the reverse walk meets the topmost window first.
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
        const Window window = *it;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable)
            continue;
        int x = 0, y = 0;
        Window child = 0;
        // A window's own attributes give its place relative to its parent, which may be the
        // manager's frame, so the origin is translated to the root.
        XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
        const wxRect inner(x, y, attributes.width, attributes.height);
        if (!inner.Contains(client))
            continue;
        std::vector<unsigned long> extents;
        property(window, "_NET_FRAME_EXTENTS", AnyPropertyType, extents, nullptr);
        wxRect outer = inner;
        // The extents come as left, right, top, bottom: with 2, 2, 24, 4 an inner 400x300 at
        // 100,100 gives an outer 404x328 at 98,76.
        if (extents.size() == 4) {
            outer.x -= static_cast<int>(extents[0]);
            outer.width += static_cast<int>(extents[0] + extents[1]);
            outer.y -= static_cast<int>(extents[2]);
            outer.height += static_cast<int>(extents[2] + extents[3]);
        }
        std::string name;
        std::vector<unsigned long> unused;
        property(window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False), unused, &name);
        // The topmost candidate is kept as a fallback; a lower one replaces it only when its title
        // matches.
        if (!result.found || name == title)
            result = {outer, inner, true};
        if (title.empty() || name == title)
            break;
    }
    XCloseDisplay(display);
    return result;
}
