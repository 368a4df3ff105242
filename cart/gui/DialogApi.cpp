// Dialogs from in-memory templates (modal and modeless) and the default
// procedures of main windows, dialogs and controls.
#include "cart/gui/Control.h"
#include "cart/gui/GuiInternal.h"
#include "cart/gui/TextLayout.h"
#include "cart/gui/WindowManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

CWindowManager& WM()
{
    return CWindowManager::Instance();
}

// Results: the dialog window (controls made, MSG_INITDIALOG sent, shown);
// HWND_INVALID when a control cannot be made.
HWND CreateDialogWindow(const DLGTEMPLATE* t, HWND owner, WNDPROC proc, LPARAM param, bool modal)
{
    if (!t || !IsGUIRunning())
        return HWND_INVALID;
    auto w = std::make_unique<CWindow>();
    w->dialog = true;
    w->modal = modal;
    w->caption = t->caption ? t->caption : "";
    // The window stays hidden while its controls are made and MSG_INITDIALOG runs; ShowWindow
    // below reveals it once complete.
    w->style = t->dwStyle & ~WS_VISIBLE;
    w->exStyle = t->dwExStyle;
    w->rect = RECT {t->x, t->y, t->x + t->w, t->y + t->h};
    w->proc = proc ? proc : DefaultDialogProc;
    w->addData = t->dwAddData;
    // The desktop and an invalid handle both count as no owner, so there is nothing to disable for
    // a modal dialog.
    w->parent = owner == HWND_DESKTOP || owner == HWND_INVALID ? HWND_NULL : owner;
    w->bkColor = PIXEL_lightgray;
    HWND hDlg = CreateMainWindowRecord(std::move(w));
    HWND disabled = HWND_NULL;
    if (modal) {
        // The owner takes no input from the moment its modal dialog exists.
        std::lock_guard<std::recursive_mutex> lock(WM().Lock());
        CWindow* dlg = WM().Find(hDlg);
        CWindow* ownerMain = dlg ? WM().Find(dlg->parent) : nullptr;
        // An owner that is already disabled is not recorded, so closing this dialog does not
        // enable a window that something else had disabled.
        if (dlg && ownerMain && !(ownerMain->style & WS_DISABLED)) {
            ownerMain->style |= WS_DISABLED;
            // The handle is kept twice: in the dialog for DialogBoxIndirectParam, and in the local
            // variable for the failure paths below, where the dialog's record may already be gone.
            dlg->disabledOwner = disabled = ownerMain->handle;
        }
    }

    for (int i = 0; i < t->controlnr && t->controls; ++i) {
        const CTRLDATA& c = t->controls[i];
        HWND ctrl = CreateWindowEx(c.class_name, c.caption, c.dwStyle, c.dwExStyle, c.id, c.x, c.y, c.w, c.h, hDlg,
                                   c.dwAddData);
        if (ctrl == HWND_INVALID) {
            std::fprintf(stderr, "dialog \"%s\": cannot create control %d of class \"%s\"\n",
                         t->caption ? t->caption : "", c.id, c.class_name ? c.class_name : "");
            // The caller gets no handle on failure, so the owner has to get its input back here.
            if (disabled)
                EnableWindow(disabled, TRUE);
            DestroyMainWindow(hDlg);
            return HWND_INVALID;
        }
    }

    HWND first = GetNextDlgTabItem(hDlg, HWND_NULL, FALSE);
    // A non-zero answer to MSG_INITDIALOG asks for the focus to go to the first tab stop; a
    // procedure that sets the focus itself returns 0.
    if (SendMessage(hDlg, MSG_INITDIALOG, first, param) && first)
        SetFocus(first);
    // The dialog's procedure may have destroyed the window during MSG_INITDIALOG, so the handle is
    // checked before it is used again.
    if (IsWindow(hDlg))
        ShowWindow(hDlg, SW_SHOWNORMAL);
    if (!IsWindow(hDlg)) {
        if (disabled)
            EnableWindow(disabled, TRUE);
        return HWND_INVALID;
    }
    return hDlg;
}

// Works directly on w, so the caller must hold the window manager's lock for the whole call. Since
// 0 is also a valid answer, *handled tells whether the message was taken.
LRESULT TextMessages(CWindow& w, UINT message, WPARAM wParam, LPARAM lParam, bool* handled)
{
    *handled = true;
    switch (message) {
    case MSG_SETTEXT:
        w.caption = lParam ? reinterpret_cast<const char*>(lParam) : "";
        return 0;
    case MSG_GETTEXT: {
        return static_cast<LRESULT>(
            CopyTextOut(w.caption, reinterpret_cast<char*>(lParam), static_cast<size_t>(wParam)));
    }
    case MSG_GETTEXTLENGTH:
        return static_cast<LRESULT>(w.caption.size());
    default:
        *handled = false;
        return 0;
    }
}

LRESULT CommonDefaults(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    {
        // Only the lookup and the text messages run under this lock. It is released before the
        // painting below, which works from the handle alone.
        Lock lock(WM().Lock());
        CWindow* w = WM().Find(hwnd);
        if (!w)
            return 0;
        bool handled;
        LRESULT r = TextMessages(*w, message, wParam, lParam, &handled);
        if (handled)
            return r;
    }
    switch (message) {
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hwnd);
        EndPaint(hwnd, hdc);
        return 0;
    }
    case MSG_ERASEBKGND: {
        if (GetWindowExStyle(hwnd) & WS_EX_TRANSPARENT)
            return 0;
        // wParam may carry the sender's device context. One fetched here must be released here,
        // while the sender's is left alone apart from its brush colour, which is put back after
        // the fill.
        HDC hdc = wParam ? reinterpret_cast<HDC>(wParam) : GetClientDC(hwnd);
        RECT r;
        if (lParam)
            r = *reinterpret_cast<const RECT*>(lParam);
        else
            GetClientRect(hwnd, &r);
        gal_pixel old = SetBrushColor(hdc, GetWindowBkColor(hwnd));
        FillBox(hdc, r.left, r.top, RECTW(r), RECTH(r));
        SetBrushColor(hdc, old);
        if (!wParam)
            ReleaseDC(hdc);
        return 0;
    }
    default:
        return 0;
    }
}

// Runs the key-up hook on hWnd's kept mark. Results: true when the hook
// handled the key.
bool RunKeyUpHook(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    const DialogKeyUpHook hook = WM().KeyUpHook();
    if (!hook)
        return false;
    int mark = 0;
    {
        Lock lock(WM().Lock());
        // The hook works on a local copy of the mark, so the window's record need not stay valid
        // while the hook runs.
        if (CWindow* w = WM().Find(hWnd))
            mark = w->keyUpMark;
    }
    // The hook may run dialogs of its own (the power menu): no lock held.
    const bool took = hook(hWnd, wParam, lParam, mark);
    Lock lock(WM().Lock());
    // Looked up afresh because the hook may have destroyed the window; the changed mark is then
    // dropped, but the hook's answer still counts.
    if (CWindow* w = WM().Find(hWnd))
        w->keyUpMark = mark;
    return took;
}

// Runs the key-up hook for a key-up a dialog left to the default procedure.
// Results: true when the hook handled it.
bool DialogKeyUpHookTook(HWND hDlg, WPARAM wParam, LPARAM lParam)
{
    {
        Lock lock(WM().Lock());
        CWindow* w = WM().Find(hDlg);
        if (!w || !w->dialog || w->kind != CWindow::Kind::Main)
            return false;
        // Stored before the hook runs, while the window is known to exist. It ties the note to the
        // key-up now being handled.
        w->keyUpLeftToDefault = w->keyUpSerial;
    }
    return RunKeyUpHook(hDlg, wParam, lParam);
}

bool IsArrowKey(WPARAM key)
{
    return key == SCANCODE_CURSORBLOCKUP || key == SCANCODE_CURSORBLOCKDOWN || key == SCANCODE_CURSORBLOCKLEFT ||
           key == SCANCODE_CURSORBLOCKRIGHT;
}

// The control a user can move to from `from` (none: from before the first
// or after the last): shown, enabled, with a tab stop. Results: HWND_NULL at
// either end.
HWND NextReachable(HWND hDlg, HWND from, bool forward)
{
    Lock lock(WM().Lock());
    CWindow* dlg = WM().Find(hDlg);
    if (!dlg)
        return HWND_NULL;
    std::vector<HWND> order = dlg->children;
    if (!forward)
        std::reverse(order.begin(), order.end());
    auto it = std::find(order.begin(), order.end(), from);
    // An unknown or null `from` starts at the first entry, a known one just after itself. There is
    // no wrap: with children A, B, C, going back from B gives A, and going forward from C gives
    // HWND_NULL.
    it = it == order.end() ? order.begin() : it + 1;
    for (; it != order.end(); ++it) {
        CWindow* c = WM().Find(*it);
        if (c && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
            return c->handle;
    }
    return HWND_NULL;
}

// An arrow's key-up the dialog left to the default procedure. Results: true
// when it was the toolkit's to move the focus with (the focused control
// does not ask for it).
bool ArrowMovedFocus(HWND hDlg, WPARAM key)
{
    if (!IsArrowKey(key) || !WM().DialogArrows())
        return false;
    const HWND focus = GetFocus(hDlg);
    // The key goes along in wParam, so a control can answer for each arrow separately. A control
    // that wants it gets the key-up through DefaultMainWinProc.
    if (focus && (SendMessage(focus, MSG_GETDLGCODE, key, 0) & DLGC_WANTARROWS))
        return false;
    const HWND next = NextReachable(hDlg, focus, key == SCANCODE_CURSORBLOCKDOWN || key == SCANCODE_CURSORBLOCKRIGHT);
    if (next)
        SetFocus(next);
    // True even when there is no further control: an arrow at either end is used up rather than
    // passed to the focused control.
    return true;
}

} // namespace

BOOL SetDialogArrowKeys(BOOL on)
{
    return WM().SetDialogArrows(on != FALSE) ? TRUE : FALSE;
}

void SetDialogKeyUpHook(DialogKeyUpHook hook)
{
    WM().SetKeyUpHook(hook);
}

DialogKeyUpHook GetDialogKeyUpHook()
{
    return WM().KeyUpHook();
}

// Offers the key-up to the same hook for any main window, dialog or not. Unlike
// DialogKeyUpHookTook, it leaves keyUpLeftToDefault alone.
bool PopupKeyUpHookTook(HWND popup, WPARAM wParam, LPARAM lParam)
{
    {
        Lock lock(WM().Lock());
        CWindow* w = WM().Find(popup);
        if (!w || w->kind != CWindow::Kind::Main)
            return false;
    }
    return RunKeyUpHook(popup, wParam, lParam);
}

// Runs a nested message loop until EndDialog has marked the dialog as ended, then destroys the
// window and returns the code. The result is -1 when the dialog cannot be made or vanishes during
// the loop.
int DialogBoxIndirectParam(const DLGTEMPLATE* dlg, HWND owner, WNDPROC proc, LPARAM param)
{
    HWND hDlg = CreateDialogWindow(dlg, owner, proc, param, true);
    if (hDlg == HWND_INVALID)
        return -1;
    int code = IDCANCEL;
    while (true) {
        {
            // Checked before waiting for a message, so a dialog that was ended during
            // MSG_INITDIALOG returns at once. The record is looked up on each pass because any
            // dispatched message may destroy it.
            Lock lock(WM().Lock());
            CWindow* w = WM().Find(hDlg);
            if (!w) {
                code = -1; // destroyed by someone else
                break;
            }
            if (w->modalEnded) {
                code = w->modalCode;
                break;
            }
        }
        MSG msg;
        if (!GetMessage(&msg, hDlg)) {
            // GetMessage has used up the quit request, so it is posted again for the loop that
            // called this one.
            PostQuitMessage(hDlg); // the outer loop ends too
            code = IDCANCEL;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    HWND disabledOwner = HWND_NULL;
    {
        Lock lock(WM().Lock());
        if (CWindow* w = WM().Find(hDlg))
            disabledOwner = w->disabledOwner;
    }
    // The owner is enabled before the dialog goes away, so it can already take input when the
    // dialog disappears. The call is made after the lock is released.
    if (disabledOwner)
        EnableWindow(disabledOwner, TRUE);
    DestroyMainWindow(hDlg);
    return code;
}

// Only records the result; the window is destroyed by the loop in DialogBoxIndirectParam. Modeless
// dialogs are refused with FALSE.
BOOL EndDialog(HWND hDlg, int code)
{
    {
        Lock lock(WM().Lock());
        CWindow* w = WM().Find(hDlg);
        if (!w || !w->dialog || !w->modal)
            return FALSE;
        // The first call wins: IDOK followed by IDCANCEL still returns IDOK.
        if (!w->modalEnded) {
            w->modalEnded = true;
            w->modalCode = code;
        }
    }
    // Wakes the dialog's loop, also when called from another thread.
    PostMessage(hDlg, MSG_NULL, 0, 0);
    return TRUE;
}

// Returns as soon as the dialog is shown and leaves the owner enabled. EndDialog does not work on
// such a window, so it has to be closed with DestroyMainWindowIndirect.
HWND CreateMainWindowIndirectParam(const DLGTEMPLATE* dlg, HWND owner, WNDPROC proc, LPARAM param)
{
    return CreateDialogWindow(dlg, owner, proc, param, false);
}

BOOL DestroyMainWindowIndirect(HWND hMainWin)
{
    return DestroyMainWindow(hMainWin);
}

LRESULT DefaultControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CommonDefaults(hwnd, message, wParam, lParam);
}

LRESULT DefaultMainWinProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_KEYDOWN:
    case MSG_KEYUP:
    case MSG_CHAR: {
        HWND focus = GetFocus(hwnd);
        // Keys that reach the main window go on to its focused child. With no focus, or a disabled
        // child, they are dropped.
        if (focus && IsWindowEnabled(focus))
            return SendMessage(focus, message, wParam, lParam);
        return 0;
    }
    default:
        return CommonDefaults(hwnd, message, wParam, lParam);
    }
}

// Handles the dialog keys first and hands the rest to DefaultMainWinProc, which forwards keys to
// the focused control and leaves other messages to CommonDefaults.
LRESULT DefaultDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_INITDIALOG:
        return 1;
    case MSG_KEYUP:
        // The hook goes first, so it can claim an arrow before the focus moves. A key-up taken by
        // either one does not reach the focused control.
        if (DialogKeyUpHookTook(hDlg, wParam, lParam) || ArrowMovedFocus(hDlg, wParam))
            return 0;
        return DefaultMainWinProc(hDlg, message, wParam, lParam);
    case MSG_KEYDOWN: {
        HWND focus = GetFocus(hDlg);
        int code = focus ? static_cast<int>(SendMessage(focus, MSG_GETDLGCODE, 0, 0)) : 0;
        switch (static_cast<int>(wParam)) {
        case SCANCODE_TAB:
            // Tab is used up here even when there is no other control to move to; Shift reverses
            // the direction.
            if (!(code & DLGC_WANTTAB)) {
                HWND next = GetNextDlgTabItem(hDlg, focus, (lParam & KS_SHIFT) != 0);
                if (next)
                    SetFocus(next);
                return 0;
            }
            break;
        case SCANCODE_ENTER:
            // Buttons and controls that ask for Enter get the key themselves. Elsewhere, as in a
            // control that reports none of these flags, it acts as IDOK.
            if (!(code & (DLGC_PUSHBUTTON | DLGC_DEFPUSHBUTTON | DLGC_BUTTON | DLGC_WANTENTER))) {
                SendMessage(hDlg, MSG_COMMAND, IDOK, 0);
                return 0;
            }
            break;
        case SCANCODE_ESCAPE:
            // Escape does not consult the control's code, so no control can claim it here.
            SendMessage(hDlg, MSG_COMMAND, IDCANCEL, 0);
            return 0;
        default:
            break;
        }
        return DefaultMainWinProc(hDlg, message, wParam, lParam);
    }
    case MSG_CLOSE:
        // For a modeless dialog EndDialog returns FALSE and the window stays open, so its own
        // procedure has to handle MSG_CLOSE.
        EndDialog(hDlg, IDCANCEL);
        return 0;
    default:
        return DefaultMainWinProc(hDlg, message, wParam, lParam);
    }
}
