// Checks of what a running screen shows, read from the display by a driver
// thread while the screen's own thread runs it: a sentinel colour painted
// where the screen must draw (no pixel of it may stay), every control's
// face, the selectors' drop-down lists opened and chosen from by taps, and
// every choice of the selectors shown whole.
#pragma once

#include "cart/gui/Control.h"
#include "cart/gui/ControlDrawing.h"
#include "cart/gui/Gui.h"
#include "cart/gui/ScriptedInput.h"
#include "cart/gui/WindowManager.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// Whether a window has painted all it was asked to and is not painting.
inline bool WindowDrawn(HWND window)
{
    CWindowManager& wm = CWindowManager::Instance();
    std::lock_guard<std::recursive_mutex> lock(wm.Lock());
    const CWindow* w = wm.Find(window);
    return w != nullptr && !w->invalid && !w->paintBegun;
}

// Waits until the window painted what it was asked to; on the window's own
// thread it has its paints done here. Results: false when its thread never
// got there.
inline bool WaitDrawn(HWND window)
{
    bool ownThread = false;
    {
        CWindowManager& wm = CWindowManager::Instance();
        std::lock_guard<std::recursive_mutex> lock(wm.Lock());
        const std::shared_ptr<CMessageQueue> queue = wm.QueueOf(window);
        ownThread = queue && queue->Owner() == std::this_thread::get_id();
    }
    if (ownThread) {
        ProcessPendingMessages();
        return WindowDrawn(window);
    }
    return WaitUntil([window] {
        if (!WindowDrawn(window))
            return false;
        // Its thread answers this in its loop only, past any paint it had
        // begun.
        SendMessage(window, MSG_NULL, 0, 0);
        return WindowDrawn(window);
    });
}

// The display's pixels in a rectangle, row by row.
inline std::vector<gal_pixel> GrabScreen(const RECT& area)
{
    std::vector<gal_pixel> pixels;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            pixels.push_back(GetPixel(HDC_SCREEN, x, y));
    return pixels;
}

// How many pixels differ between two pictures of the same area.
inline int PixelsChanged(const std::vector<gal_pixel>& a, const std::vector<gal_pixel>& b)
{
    int changed = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        changed += a[i] != b[i];
    return changed;
}

// How many pixels a text changes when drawn alone, whole, in the font and
// colour on paper of the colour given.
inline int PixelsOfText(PLOGFONT font, const std::string& text, gal_pixel ink, gal_pixel paper)
{
    HDC probe = CreateMemDC(1, 1);
    SelectFont(probe, font);
    SIZE extent {0, 0};
    GetTextExtent(probe, text.c_str(), -1, &extent);
    DeleteMemDC(probe);
    const int w = static_cast<int>(extent.cx) + 40;
    const int h = static_cast<int>(extent.cy) + 20;
    HDC alone = CreateMemDC(w, h);
    SelectFont(alone, font);
    SetBrushColor(alone, paper);
    FillBox(alone, 0, 0, w, h);
    SetBkMode(alone, BM_TRANSPARENT);
    SetTextColor(alone, ink);
    RECT box {0, 0, w, h};
    DrawText(alone, text.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    int count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            count += GetPixel(alone, x, y) != paper;
    DeleteMemDC(alone);
    return count;
}

// The toolkit's class of a control, in lower case.
inline std::string ControlClass(HWND control)
{
    CWindowManager& wm = CWindowManager::Instance();
    std::lock_guard<std::recursive_mutex> lock(wm.Lock());
    const CWindow* w = wm.Find(control);
    std::string name = w ? w->className : "";
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

// A selector's choices through its messages: menu buttons and drop-down or
// spin lists of texts.
class SelectorChoices {
public:
    explicit SelectorChoices(HWND control)
        : m_control(control), m_menu(ControlClass(control) == "menubutton"), m_list(ControlClass(control) == "combobox")
    {}
    // A selector with texts to choose from.
    bool Valid() const { return (m_menu || m_list) && Count() > 0; }
    int Count() const { return Send(m_menu ? MBM_GETITEMCOUNT : CB_GETCOUNT, 0, 0); }
    int Current() const { return Send(m_menu ? MBM_GETCURITEM : CB_GETCURSEL, 0, 0); }
    void Choose(int index) const { Send(m_menu ? MBM_SETCURITEM : CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
    std::string Text(int index) const
    {
        if (m_menu) {
            MENUBUTTONITEM item {nullptr, 0};
            Send(MBM_GETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
            return item.text ? item.text : "";
        }
        char text[130] = {};
        Send(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        return text;
    }
    // Results: where the blank choice went.
    int AddBlank() const
    {
        if (m_menu) {
            MENUBUTTONITEM item {"", 0};
            return Send(MBM_ADDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
        }
        return Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
    }
    void Remove(int index) const { Send(m_menu ? MBM_DELITEM : CB_DELETESTRING, static_cast<WPARAM>(index), 0); }
    // The colour the selector draws its text in now.
    gal_pixel Ink() const
    {
        if (!IsWindowEnabled(m_control))
            return kDisabledTextColor;
        const bool focused = GetFocus(GetMainWindowHandle(m_control)) == m_control;
        return m_list && focused ? PIXEL_lightwhite : PIXEL_black;
    }

private:
    int Send(UINT message, WPARAM wParam, LPARAM lParam) const
    {
        return static_cast<int>(SendMessage(m_control, message, wParam, lParam));
    }

    HWND m_control;
    bool m_menu;
    bool m_list;
};

// Each choice of each shown selector of a dialog in turn, read back from
// the closed selector on the display: the choice's text must change as
// many pixels of the selector as it has when drawn alone in the selector's
// font and colour, on the selector's paper. What the selector shows without
// a text is taken with a blank choice added for the purpose and removed
// again; each selector is left on the choice it had. Results: the choices
// not shown whole, one a line; empty when all are.
inline std::string ChoicesNotWhole(HWND dialog)
{
    std::ostringstream out;
    for (HWND control : ChildControls(dialog)) {
        const SelectorChoices selector(control);
        if (!IsWindowVisible(control) || !selector.Valid())
            continue;
        const int had = selector.Current();
        const gal_pixel ink = selector.Ink();
        const PLOGFONT font = GetWindowFont(control);
        const int blank = selector.AddBlank();
        selector.Choose(blank);
        WaitDrawn(control);
        const RECT area = ScreenRectOf(control);
        const std::vector<gal_pixel> empty = GrabScreen(area);
        const gal_pixel paper = GetPixel(HDC_SCREEN, (area.left + area.right) / 2, (area.top + area.bottom) / 2);
        for (int i = 0; i < selector.Count(); ++i) {
            if (i == blank)
                continue;
            const std::string text = selector.Text(i);
            selector.Choose(i);
            WaitDrawn(control);
            const int shown = PixelsChanged(empty, GrabScreen(area));
            const int whole = PixelsOfText(font, text, ink, paper);
            if (shown != whole)
                out << "selector " << std::hex << std::showbase << GetDlgCtrlID(control) << std::dec << " \"" << text
                    << "\" shows " << shown << " of its " << whole << " pixels\n";
        }
        selector.Remove(blank);
        selector.Choose(had);
        WaitDrawn(control);
    }
    return out.str();
}

} // namespace screenchecks
