/*
 * Shows a list of strings in a small main window and runs a nested message loop until a row is
 * chosen or the list is left. RunPopupList places the window, keeps a PopupState on its own stack
 * and attaches it as the window's user data. PopupProc finds the state there, moves the highlight
 * and, through Finish, sets the result and the flag that end the loop. While the list is open it
 * holds the window manager's grab, lent out only while the key-up hook runs.
 */
#include "cart/gui/PopupList.h"

#include "cart/gui/ControlDrawing.h"
#include "cart/gui/WindowManager.h"

#include <algorithm>

namespace {

struct PopupState {
    const std::vector<std::string>* items;
    int highlight;
    int rowHeight;
    // Stays -1 when the loop ends by a quit request or because the window is gone, which callers
    // read as no choice.
    int result = -1;
    bool done = false;
};

void SetPopupGrab(HWND popup)
{
    auto& wm = CWindowManager::Instance();
    std::lock_guard<std::recursive_mutex> lock(wm.Lock());
    // HWND_NULL clears the grab whichever window holds it.
    if (popup != HWND_NULL || wm.Grab() != HWND_NULL)
        wm.SetGrab(popup);
}

PopupState* State(HWND hwnd)
{
    return static_cast<PopupState*>(GetWindowUserData(hwnd));
}

void Finish(PopupState* s, int result)
{
    s->result = result;
    s->done = true;
}

LRESULT PopupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    PopupState* s = State(hwnd);
    // There is no state before RunPopupList attaches it and after it detaches it, so messages
    // around creation and destruction take the default path.
    if (!s)
        return DefaultMainWinProc(hwnd, message, wParam, lParam);
    int count = static_cast<int>(s->items->size());
    switch (message) {
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hwnd);
        RECT r;
        GetClientRect(hwnd, &r);
        SetBrushColor(hdc, PIXEL_lightwhite);
        FillBox(hdc, 0, 0, RECTW(r), RECTH(r));
        SetBkMode(hdc, BM_TRANSPARENT);
        for (int i = 0; i < count; ++i) {
            // Rows start below a one-pixel border: at a row height of 30, row 2 covers y from 61
            // up to 91.
            RECT row {1, 1 + i * s->rowHeight, r.right - 1, 1 + (i + 1) * s->rowHeight};
            if (i == s->highlight) {
                SetBrushColor(hdc, kSelectionColor);
                FillBox(hdc, row.left, row.top, RECTW(row), RECTH(row));
            }
            SetTextColor(hdc, i == s->highlight ? PIXEL_lightwhite : PIXEL_black);
            RECT text {row.left + 6, row.top, row.right - 6, row.bottom};
            DrawText(hdc, (*s->items)[static_cast<size_t>(i)].c_str(), -1, &text,
                     DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        SetPenColor(hdc, PIXEL_black);
        Rectangle(hdc, 0, 0, r.right - 1, r.bottom - 1);
        EndPaint(hwnd, hdc);
        return 0;
    }
    case MSG_LBUTTONDOWN: {
        int x = LOSWORD(static_cast<uintptr_t>(lParam));
        int y = HISWORD(static_cast<uintptr_t>(lParam));
        RECT r;
        GetClientRect(hwnd, &r);
        if (!PtInRect(r, x, y)) {
            Finish(s, -1);
            return 0;
        }
        // The 1 is the top border. At a row height of 30, y = 65 gives 64 / 30 = row 2, and y = 0
        // still counts as row 0. In a list of 3 rows the bottom border at y = 91 gives 3, which is
        // no row, and the list stays open.
        int row = (y - 1) / std::max(1, s->rowHeight);
        if (row >= 0 && row < count)
            Finish(s, row);
        return 0;
    }
    case MSG_KEYDOWN:
        switch (static_cast<int>(wParam)) {
        case SCANCODE_CURSORBLOCKUP:
            // The highlight stops at both ends and does not wrap. Enter and Escape act on release,
            // under MSG_KEYUP.
            s->highlight = std::max(0, s->highlight - 1);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case SCANCODE_CURSORBLOCKDOWN:
            s->highlight = std::min(count - 1, s->highlight + 1);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        default:
            return 0;
        }
    case MSG_KEYUP: {
        // The pop-up takes the pointer while it is up; a dialog the hook
        // opens over it (the power menu) must have it meanwhile.
        SetPopupGrab(HWND_NULL);
        const bool took = PopupKeyUpHookTook(hwnd, wParam, lParam);
        // The hook may have closed the window or finished the list, so the grab is taken back only
        // while the list still runs.
        if (IsWindow(hwnd) && !s->done)
            SetPopupGrab(hwnd);
        if (took)
            return 0;
        if (wParam == SCANCODE_ENTER && s->highlight >= 0)
            Finish(s, s->highlight);
        else if (wParam == SCANCODE_ESCAPE)
            Finish(s, -1);
        return 0;
    }
    case MSG_ERASEBKGND:
        // MSG_PAINT fills the whole client area itself.
        return 0;
    default:
        return DefaultMainWinProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

int RunPopupList(HWND control, const std::vector<std::string>& items, int current)
{
    if (items.empty() || !IsWindow(control))
        return -1;
    RECT screen;
    GetClientRect(HWND_DESKTOP, &screen);
    RECT field;
    GetClientRect(control, &field);
    int left = 0, top = 0;
    ClientToScreen(control, &left, &top);

    // A one-pixel memory context, used only to measure the control's font. A font height of 16
    // gives the minimum row of 30, one of 24 gives 36.
    HDC probe = CreateMemDC(1, 1);
    SelectFont(probe, GetWindowFont(control));
    int rowHeight = std::max(GetFontHeight(probe) + 12, 30);
    DeleteMemDC(probe);

    int count = static_cast<int>(items.size());
    // The 2 pixels are the border. On a screen 272 high with rows of 30, (272 - 2) / 30 leaves
    // room for 9 rows.
    int visible = std::min(count, std::max(1, (RECTH(screen) - 2) / rowHeight));
    int height = visible * rowHeight + 2;
    int width = std::max(RECTW(field), 60);
    int y = top + RECTH(field);
    // Without room below, the list goes above the control, but not past the top of the screen.
    if (y + height > screen.bottom)
        y = std::max(0, top - height);
    // The inner max keeps the upper bound at 0 or more when the list is wider than the screen;
    // std::clamp needs its bounds in order.
    int x = std::clamp(left, 0, std::max(0, static_cast<int>(screen.right) - width));

    // A current of -1 highlights the first row, so Enter then chooses index 0.
    PopupState state {&items, std::clamp(current, 0, count - 1), rowHeight};
    MAINWINCREATE create {};
    create.dwStyle = WS_NONE;
    create.spCaption = "";
    create.MainWindowProc = PopupProc;
    create.lx = x;
    create.ty = y;
    create.rx = x + width;
    create.by = y + height;
    create.iBkColor = PIXEL_lightwhite;
    create.hHosting = GetMainWindowHandle(control);
    HWND popup = CreateMainWindow(&create);
    if (popup == HWND_INVALID)
        return -1;
    // Attached before the window is shown, so that its first paint finds the items.
    SetWindowUserData(popup, &state);
    ShowWindow(popup, SW_SHOWNORMAL);
    SetPopupGrab(popup);
    while (!state.done && IsWindow(popup)) {
        MSG msg;
        if (!GetMessage(&msg, popup)) {
            // Passes the quit request on, so that the loop outside this nested one can end too.
            PostQuitMessage(popup);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    {
        auto& wm = CWindowManager::Instance();
        std::lock_guard<std::recursive_mutex> lock(wm.Lock());
        // Another window may hold the grab by now, and it must keep it.
        if (wm.Grab() == popup)
            wm.SetGrab(HWND_NULL);
    }
    // The state is a local of this function, so the window must lose its pointer to it before it
    // is destroyed.
    SetWindowUserData(popup, nullptr);
    DestroyMainWindow(popup);
    return state.result;
}
