// Checks of what a running screen shows, read from the display by a driver
// thread while the screen's own thread runs it: a sentinel colour painted
// where the screen must draw (no pixel of it may stay), every control's
// face, and the selectors' drop-down lists opened and chosen from by taps.
#pragma once

#include "cart/gui/Control.h"
#include "cart/gui/ControlDrawing.h"
#include "cart/gui/Gui.h"
#include "cart/gui/ScriptedInput.h"

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace screenchecks {

// No screen of the cart draws this colour.
constexpr gal_pixel kSentinel = MakePixel(255, 0, 255);

// Left of the screens at x 8, which clear the display there when they open:
// a piece of the main menu's title strip stayed in it.
constexpr RECT kStripLeftOfScreens {5, 30, 8, 600};

inline void PaintSentinel(const RECT& screenArea)
{
    SetBrushColor(HDC_SCREEN, kSentinel);
    FillBox(HDC_SCREEN, screenArea.left, screenArea.top, RECTW(screenArea), RECTH(screenArea));
}

// Where the sentinel stays inside the area (screen coordinates): the count
// and the first place; empty when nowhere.
inline std::string SentinelLeft(const RECT& area)
{
    int count = 0;
    POINT first {0, 0};
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (GetPixel(HDC_SCREEN, x, y) == kSentinel && count++ == 0)
                first = POINT {x, y};
    if (count == 0)
        return "";
    std::ostringstream out;
    out << count << " sentinel pixels, the first at (" << first.x << ", " << first.y << ")";
    return out.str();
}

inline RECT ScreenRectOf(HWND window)
{
    RECT r {0, 0, 0, 0};
    GetClientRect(window, &r);
    int x = 0, y = 0;
    ClientToScreen(window, &x, &y);
    OffsetRect(&r, x, y);
    return r;
}

// The visible controls of a dialog that do not show their face (the
// selectors' and push buttons' face colour inside the bevel, above and
// below the caption): their identifiers; empty when all do.
inline std::string ControlsNotDrawn(HWND dialog)
{
    std::string missing;
    for (HWND control : ChildControls(dialog)) {
        if (!IsWindowVisible(control))
            continue;
        const RECT r = ScreenRectOf(control);
        if (GetPixel(HDC_SCREEN, r.left + 8, r.top + 8) != kFaceColor ||
            GetPixel(HDC_SCREEN, r.right - 30, r.bottom - 8) != kFaceColor) {
            std::ostringstream id;
            id << std::hex << std::showbase << GetDlgCtrlID(control);
            missing += (missing.empty() ? "" : ", ") + id.str();
        }
    }
    return missing;
}

// Results: true when the condition held before the deadline.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The active window once its caption is the one given. Results: HWND_NULL
// when none came.
inline HWND WaitForActive(const std::string& caption)
{
    HWND active = HWND_NULL;
    const bool came = WaitUntil([&] {
        active = GetActiveWindow();
        return active != HWND_NULL && GetWindowTextString(active) == caption;
    });
    return came ? active : HWND_NULL;
}

// What a screen shows that it should not: sentinel pixels on it or in the
// strip left of it, controls without their face. Empty when nothing.
inline std::string Leftovers(HWND screen)
{
    std::string why = SentinelLeft(ScreenRectOf(screen)) + SentinelLeft(kStripLeftOfScreens);
    const std::string controls = ControlsNotDrawn(screen);
    if (!controls.empty())
        why += " controls not drawn: " + controls;
    return why;
}

// Results: empty once the screen shows nothing it should not; what it
// still showed when the wait gave up otherwise.
inline std::string WaitForNoLeftovers(HWND screen)
{
    std::string why;
    WaitUntil([&] {
        why = Leftovers(screen);
        return why.empty();
    });
    return why;
}

// Taps a selector and waits for its list to be up and drawn. Results: the
// list's window; HWND_NULL when none came.
inline HWND OpenList(CScriptedInput& input, HWND selector, HWND screen)
{
    const RECT r = ScreenRectOf(selector);
    input.Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    HWND list = HWND_NULL;
    const bool drawn = WaitUntil([&] {
        list = GetActiveWindow();
        if (list == HWND_NULL || list == screen || GetWindowTextString(list) != "")
            return false;
        RECT box {0, 0, 0, 0};
        GetWindowRect(list, &box);
        // The frame is the last thing the list draws.
        const gal_pixel inside = GetPixel(HDC_SCREEN, box.left + 3, box.top + 3);
        return GetPixel(HDC_SCREEN, box.left, box.top) == PIXEL_black &&
               GetPixel(HDC_SCREEN, box.right - 1, box.bottom - 1) == PIXEL_black &&
               (inside == PIXEL_lightwhite || inside == kSelectionColor);
    });
    return drawn ? list : HWND_NULL;
}

// A choice in a selector's list.
struct ListChoice {
    const char* what;
    int id;   // the selector
    int step; // the item chosen, counted from the current one; 0 leaves the list by a tap beside it
};

// Opens the selector's list, paints the sentinel over the list, makes the
// choice (all the list's rows are taken to be shown) and waits until the
// screen shows nothing it should not. Results: empty when so; what is
// wrong otherwise.
inline std::string MakeChoice(CScriptedInput& input, HWND screen, const ListChoice& choice)
{
    const HWND selector = GetDlgItem(screen, choice.id);
    const int items = static_cast<int>(SendMessage(selector, MBM_GETITEMCOUNT, 0, 0));
    if (items <= 0)
        return "no items";
    const int chosen = (static_cast<int>(SendMessage(selector, MBM_GETCURITEM, 0, 0)) + choice.step + items) % items;
    const HWND list = OpenList(input, selector, screen);
    if (list == HWND_NULL)
        return "no list";
    RECT box {0, 0, 0, 0};
    GetWindowRect(list, &box);
    PaintSentinel(box);
    if (choice.step == 0) {
        const RECT r = ScreenRectOf(screen);
        input.Tap(r.left + 900, r.top + 200);
    } else {
        const int height = (RECTH(box) - 2) / items;
        input.Tap(box.left + RECTW(box) / 2, box.top + 1 + chosen * height + height / 2);
    }
    const std::string why = WaitForNoLeftovers(screen);
    if (!why.empty())
        return why;
    if (SendMessage(selector, MBM_GETCURITEM, 0, 0) != chosen)
        return "item " + std::to_string(chosen) + " not chosen";
    return "";
}

} // namespace screenchecks
