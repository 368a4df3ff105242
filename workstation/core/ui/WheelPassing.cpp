/*
 * Takes the mouse wheel away from a control and reports vertical turns to a callback in one scale,
 * 120 a notch, up positive. Two routes feed the callback: a wxWidgets handler bound to the control
 * and, under GTK, a handler connected straight to the native widget's scroll-event signal. Each
 * route holds its own copy of the callback, so neither depends on the caller's object after
 * PassWheelOn returns.
 */
#include "workstation/core/ui/WheelPassing.h"

#include <wx/event.h>
#include <wx/window.h>

#include <algorithm>
#include <memory>

#if defined(__WXGTK__)
#include <dlfcn.h>
#endif

namespace {

constexpr int kNotch = 120;
constexpr int kLinesPerNotch = 3;

using Scroll = std::function<void(int rotation, int linesPerNotch)>;

#if defined(__WXGTK__)
// The calls come from the GTK libraries the window library already loaded;
// looking them up keeps GTK's headers out of the build.
using Connect = unsigned long (*)(void* instance, const char* signal, void (*handler)(), void* data,
                                  void (*destroy)(void* data, void* closure), int flags);
using Direction = int (*)(const void* event, int* direction);
using Deltas = int (*)(const void* event, double* dx, double* dy);
constexpr int kScrollUp = 0, kScrollDown = 1, kScrollSmooth = 4; // GdkScrollDirection

int OnGtkScroll(void*, const void* event, void* data)
{
    static const auto direction = reinterpret_cast<Direction>(dlsym(RTLD_DEFAULT, "gdk_event_get_scroll_direction"));
    static const auto deltas = reinterpret_cast<Deltas>(dlsym(RTLD_DEFAULT, "gdk_event_get_scroll_deltas"));
    const Scroll& scroll = *static_cast<Scroll*>(data);
    // Stays -1 when GTK's direction function was not found, so no branch below fires, yet the
    // event still counts as taken.
    int which = -1;
    if (direction != nullptr && direction(event, &which)) {
        if (which == kScrollUp)
            scroll(kNotch, kLinesPerNotch);
        else if (which == kScrollDown)
            scroll(-kNotch, kLinesPerNotch);
    }
    double dx = 0, dy = 0;
    if (which == kScrollSmooth && deltas != nullptr && deltas(event, &dx, &dy))
        scroll(static_cast<int>(-dy * kNotch), kLinesPerNotch);
    return 1; // taken: the control never changes by the wheel
}

// GTK runs this as it drops the signal connection; it frees the copy that PassWheelOn allocated
// for OnGtkScroll.
void ForgetScroll(void* data, void*)
{
    delete static_cast<Scroll*>(data);
}
#endif

} // namespace

void PassWheelOn(wxWindow* control, std::function<void(int rotation, int linesPerNotch)> scroll)
{
    // An empty std::function would throw when called from the event handler, so it is turned down
    // here.
    if (control == nullptr || !scroll)
        return;
    // Not skipped: the control never sees the wheel.
    control->Bind(wxEVT_MOUSEWHEEL, [scroll](wxMouseEvent& event) {
        // A horizontal turn is swallowed without a report. The division brings the device's own
        // step to 120: a rotation of -40 with a delta of 40 gives -120, and the floor of 1 keeps a
        // zero delta from dividing.
        if (event.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL)
            scroll(event.GetWheelRotation() * kNotch / std::max(1, event.GetWheelDelta()), event.GetLinesPerAction());
    });
#if defined(__WXGTK__)
    static const auto connect = reinterpret_cast<Connect>(dlsym(RTLD_DEFAULT, "g_signal_connect_data"));
    // The handle is null until the native widget exists, so the control must be created before
    // this call to get the GTK route. The lambda above copied the callback, which leaves the
    // parameter free to be moved.
    if (connect != nullptr && control->GetHandle() != nullptr)
        connect(control->GetHandle(), "scroll-event", reinterpret_cast<void (*)()>(&OnGtkScroll),
                new Scroll(std::move(scroll)), &ForgetScroll, 0);
#endif
}
