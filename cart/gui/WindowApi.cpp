// Window calls: creation and destruction, properties, visibility, focus,
// coordinates and invalid areas.
#include "cart/gui/Control.h"
#include "cart/gui/GuiInternal.h"
#include "cart/gui/WindowManager.h"

#include <algorithm>
#include <cstring>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

CWindowManager& WM()
{
    return CWindowManager::Instance();
}

// Runs f on the window's record with the lock held, or gives the fallback when the handle is
// unknown. The record must not be used after f returns, since another thread may then remove it.
// Windows being destroyed are still found here; IsWindow is the call that leaves them out. The
// fallback's type also fixes the result type, hence the casts of null pointers at the callers.
template <typename T, typename F>
T WithWindow(HWND hwnd, T fallback, F&& f)
{
    Lock lock(WM().Lock());
    CWindow* w = WM().Find(hwnd);
    return w ? f(*w) : fallback;
}

void DestroyTree(HWND hwnd);

// Sends MSG_DESTROY to a control and its children, then drops them.
void DestroyControl(HWND hwnd)
{
    // A copy, because the lock is released before the children are destroyed and the list may
    // change meanwhile.
    std::vector<HWND> children;
    {
        Lock lock(WM().Lock());
        CWindow* w = WM().Find(hwnd);
        if (!w || w->destroying || w->kind != CWindow::Kind::Control)
            return;
        // Set before any message goes out, so a MSG_DESTROY handler that destroys the same control
        // again is turned away by the check above.
        w->destroying = true;
        children = w->children;
    }
    // Sent without the lock and while the record still exists, so the handler can still query its
    // window. A parent hears of its end before its children do.
    SendMessage(hwnd, MSG_DESTROY, 0, 0);
    for (HWND c : children)
        DestroyControl(c);
    // Declared outside the locked block, so the record outlives the lock and its control can be
    // handed on afterwards.
    std::unique_ptr<CWindow> removed;
    {
        Lock lock(WM().Lock());
        // Looked up again because the lock was free during the messages and the earlier pointer
        // may be stale.
        CWindow* w = WM().Find(hwnd);
        if (!w)
            return;
        // Visibility, area and parent are read before Remove takes the record away; the parent's
        // area is repainted only if the control was on show.
        bool shown = WM().IsShown(hwnd);
        RECT r = w->rect;
        HWND parent = w->parent;
        KillWindowTimers(hwnd);
        if (w->queue)
            w->queue->Forget(hwnd);
        removed = WM().Remove(hwnd);
        if (shown)
            WM().Invalidate(parent, &r, true);
    }
    if (removed && removed->control)
        RetireControl(std::move(removed->control));
}

// An unknown handle goes to DestroyControl, which ignores it.
void DestroyTree(HWND hwnd)
{
    bool main = WithWindow(hwnd, false, [](CWindow& w) { return w.kind == CWindow::Kind::Main; });
    if (main)
        DestroyMainWindow(hwnd);
    else
        DestroyControl(hwnd);
}

} // namespace

HWND CreateMainWindowRecord(std::unique_ptr<CWindow> w)
{
    Lock lock(WM().Lock());
    w->kind = CWindow::Kind::Main;
    // The window belongs to the queue of the thread that creates it, and its controls later take
    // over the same queue.
    w->queue = WM().QueueOfThisThread();
    if (!w->font)
        w->font = GetSystemFont(SYSLOGFONT_DEFAULT);
    // A control given as host is replaced by its main window. DestroyMainWindow relies on this
    // when it looks for hosted windows by comparing parent handles.
    if (w->parent != HWND_NULL)
        w->parent = WM().MainOf(w->parent);
    return WM().Add(std::move(w));
}

HWND CreateMainWindow(const MAINWINCREATE* create)
{
    if (!create || !IsGUIRunning())
        return HWND_INVALID;
    auto w = std::make_unique<CWindow>();
    w->caption = create->spCaption ? create->spCaption : "";
    // Visibility is held back until MSG_CREATE has succeeded. If the bit were already set,
    // ShowWindow would see no change and return without raising or painting the window.
    w->style = create->dwStyle & ~WS_VISIBLE;
    w->exStyle = create->dwExStyle;
    w->rect = RECT {create->lx, create->ty, create->rx, create->by};
    w->proc = create->MainWindowProc ? create->MainWindowProc : DefaultMainWinProc;
    w->bkColor = create->iBkColor;
    w->addData = create->dwAddData;
    w->parent = create->hHosting == HWND_DESKTOP ? HWND_NULL : create->hHosting;
    HWND hwnd = CreateMainWindowRecord(std::move(w));
    // Any result other than 0 refuses the creation; the window is destroyed again, so its
    // procedure also gets MSG_DESTROY.
    if (SendMessage(hwnd, MSG_CREATE, 0, static_cast<LPARAM>(create->dwAddData)) != 0) {
        DestroyMainWindow(hwnd);
        return HWND_INVALID;
    }
    if (create->dwStyle & WS_VISIBLE)
        ShowWindow(hwnd, SW_SHOWNORMAL);
    return hwnd;
}

BOOL DestroyMainWindow(HWND hWnd)
{
    std::vector<HWND> hosted;
    {
        Lock lock(WM().Lock());
        CWindow* w = WM().Find(hWnd);
        if (!w || w->kind != CWindow::Kind::Main || w->destroying)
            return FALSE;
        w->destroying = true;
        // Hosted windows are only collected here, because destroying them sends messages and
        // changes the window list, which must not happen during this walk.
        for (HWND h : WM().ZOrder())
            if (CWindow* o = WM().Find(h); o && o->parent == hWnd && h != hWnd)
                hosted.push_back(h);
    }
    // Hosted windows go first, in the reverse of the Z-order list, while their host still exists.
    for (auto it = hosted.rbegin(); it != hosted.rend(); ++it)
        DestroyMainWindow(*it);
    SendMessage(hWnd, MSG_DESTROY, 0, 0);
    // The controls go after the window's own MSG_DESTROY, so that handler can still read them.
    DestroyAllControls(hWnd);
    std::unique_ptr<CWindow> removed;
    {
        Lock lock(WM().Lock());
        CWindow* w = WM().Find(hWnd);
        if (!w)
            return TRUE;
        bool shown = (w->style & WS_VISIBLE) != 0;
        // The screen area has to be taken before Remove; it is repainted afterwards, when the
        // window no longer counts.
        RECT r = WM().Area(*w);
        KillWindowTimers(hWnd);
        if (w->queue)
            w->queue->Forget(hWnd);
        removed = WM().Remove(hWnd);
        if (shown)
            WM().InvalidateScreen(r);
    }
    return TRUE;
}

void MainWindowThreadCleanup(HWND) {}

HWND CreateWindowEx(const char* className, const char* caption, DWORD style, DWORD exStyle, int id, int x, int y, int w,
                    int h, HWND parent, DWORD addData)
{
    ControlFactory factory = className ? FindControlClass(className) : nullptr;
    if (!factory)
        return HWND_INVALID;
    HWND hwnd;
    {
        Lock lock(WM().Lock());
        CWindow* p = WM().Find(parent);
        // The parent must exist, must not be the desktop and must not be on its way out, or the
        // new control could miss the destruction of its parent's children.
        if (!p || p->kind == CWindow::Kind::Desktop || p->destroying)
            return HWND_INVALID;
        auto win = std::make_unique<CWindow>();
        win->kind = CWindow::Kind::Control;
        win->className = className;
        win->caption = caption ? caption : "";
        win->style = style;
        win->exStyle = exStyle;
        win->id = id;
        // Right and bottom are derived from the size, with negative sizes taken as 0: x 10 and w
        // 50 give 10 to 60, w -5 gives 10 to 10.
        win->rect = RECT {x, y, x + std::max(w, 0), y + std::max(h, 0)};
        win->proc = ControlClassProc;
        win->addData = addData;
        win->parent = parent;
        // Colour, font and queue come from the parent as they are now; a later change to the
        // parent is not passed on here.
        win->bkColor = p->bkColor;
        win->font = p->font ? p->font : GetSystemFont(SYSLOGFONT_CONTROL);
        win->queue = p->queue;
        hwnd = WM().Add(std::move(win));
        p->children.push_back(hwnd);
    }
    // The factory runs without the lock, but the record is already registered, so the handle it
    // gets is known to the window manager.
    std::unique_ptr<CControl> control = factory(hwnd);
    {
        Lock lock(WM().Lock());
        // The window may have gone while the lock was free; the new control is then simply freed.
        if (CWindow* win = WM().Find(hwnd))
            win->control = std::move(control);
    }
    // MSG_CREATE comes only after the control object is attached, since the handler may need it. A
    // result other than 0 destroys the control again.
    if (SendMessage(hwnd, MSG_CREATE, static_cast<WPARAM>(parent), static_cast<LPARAM>(addData)) != 0) {
        DestroyControl(hwnd);
        return HWND_INVALID;
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return hwnd;
}

BOOL DestroyWindow(HWND hWnd)
{
    // IsWindow is false once destruction has begun, so a second call during MSG_DESTROY gives
    // FALSE.
    if (!IsWindow(hWnd) || hWnd == HWND_DESKTOP)
        return FALSE;
    DestroyTree(hWnd);
    return TRUE;
}

void DestroyAllControls(HWND hWnd)
{
    std::vector<HWND> children;
    {
        Lock lock(WM().Lock());
        // The destroying flag is not tested here, because DestroyMainWindow calls this after
        // setting it.
        CWindow* w = WM().Find(hWnd);
        if (!w)
            return;
        children = w->children;
    }
    for (HWND c : children)
        DestroyControl(c);
}

BOOL IsWindow(HWND hWnd)
{
    // False as soon as destruction begins, although the record can still be found until it is
    // removed.
    return WithWindow(hWnd, FALSE, [](CWindow& w) { return w.destroying ? FALSE : TRUE; });
}

BOOL IsMainWindow(HWND hWnd)
{
    return WithWindow(hWnd, FALSE, [](CWindow& w) { return w.kind == CWindow::Kind::Main; });
}

BOOL IsDialog(HWND hWnd)
{
    return WithWindow(hWnd, FALSE, [](CWindow& w) { return w.dialog ? TRUE : FALSE; });
}

BOOL IsControl(HWND hWnd)
{
    return WithWindow(hWnd, FALSE, [](CWindow& w) { return w.kind == CWindow::Kind::Control; });
}

// Searches the whole tree below hDlg and calls itself with the lock held, which works because the
// mutex is recursive. With duplicate identifiers a direct child wins over a deeper one, and
// otherwise the earlier branch wins.
HWND GetDlgItem(HWND hDlg, int id)
{
    Lock lock(WM().Lock());
    CWindow* w = WM().Find(hDlg);
    if (!w)
        return HWND_NULL;
    // Direct children first, then deeper ones.
    for (HWND c : w->children)
        if (CWindow* cw = WM().Find(c); cw && cw->id == id)
            return c;
    for (HWND c : w->children)
        if (HWND deeper = GetDlgItem(c, id))
            return deeper;
    return HWND_NULL;
}

int GetDlgCtrlID(HWND hCtrl)
{
    return WithWindow(hCtrl, -1, [](CWindow& w) { return w.id; });
}

LRESULT SendDlgItemMessage(HWND hDlg, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND item = GetDlgItem(hDlg, id);
    // A missing item gives -1, so IsDlgButtonChecked also returns -1 for it, which is neither
    // checked nor unchecked.
    return item ? SendMessage(item, message, wParam, lParam) : -1;
}

BOOL SetDlgItemText(HWND hDlg, int id, const char* text)
{
    HWND item = GetDlgItem(hDlg, id);
    return item ? SetWindowText(item, text) : FALSE;
}

int GetDlgItemText(HWND hDlg, int id, char* text, int max)
{
    HWND item = GetDlgItem(hDlg, id);
    return item ? GetWindowText(item, text, max) : 0;
}

void CheckDlgButton(HWND hDlg, int id, int check)
{
    SendDlgItemMessage(hDlg, id, BM_SETCHECK, static_cast<WPARAM>(check), 0);
}

int IsDlgButtonChecked(HWND hDlg, int id)
{
    return static_cast<int>(SendDlgItemMessage(hDlg, id, BM_GETCHECK, 0, 0));
}

void CheckRadioButton(HWND hDlg, int firstId, int lastId, int checkId)
{
    // The two ends may come in either order and gaps in the numbering are skipped. For 10 to 12
    // with checkId 11, 10 and 12 are cleared and 11 is set; a checkId outside the range clears
    // them all.
    for (int id = std::min(firstId, lastId); id <= std::max(firstId, lastId); ++id)
        if (GetDlgItem(hDlg, id))
            CheckDlgButton(hDlg, id, id == checkId ? BST_CHECKED : BST_UNCHECKED);
}

BOOL SetWindowText(HWND hWnd, const char* text)
{
    if (!IsWindow(hWnd))
        return FALSE;
    // The window procedure stores the text and reports success with 0. A null text is sent as an
    // empty one, so handlers need not expect null.
    return SendMessage(hWnd, MSG_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) == 0;
}

int GetWindowText(HWND hWnd, char* text, int max)
{
    if (!text || max <= 0)
        return 0;
    // Ended at once, so the caller has a valid empty string even when the window is unknown.
    text[0] = '\0';
    if (!IsWindow(hWnd))
        return 0;
    return static_cast<int>(SendMessage(hWnd, MSG_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLength(HWND hWnd)
{
    if (!IsWindow(hWnd))
        return 0;
    return static_cast<int>(SendMessage(hWnd, MSG_GETTEXTLENGTH, 0, 0));
}

std::string GetWindowTextString(HWND hWnd)
{
    int length = GetWindowTextLength(hWnd);
    // One byte more than the length makes room for the terminator: 5 characters need a buffer of
    // 6. The string is then cut to what was really copied, as the text may have changed between
    // the two calls.
    std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    int got = GetWindowText(hWnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return text;
}

// Returns whether the window was enabled before, not whether the call succeeded; an unknown window
// also gives FALSE.
BOOL EnableWindow(HWND hWnd, BOOL enable)
{
    bool was = false, control = false;
    {
        Lock lock(WM().Lock());
        CWindow* w = WM().Find(hWnd);
        if (!w)
            return FALSE;
        was = !(w->style & WS_DISABLED);
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
        control = w->kind == CWindow::Kind::Control;
    }
    // The message and the repaint follow only a real change, and they are sent after the lock is
    // released.
    if (was != (enable != 0)) {
        SendMessage(hWnd, MSG_ENABLE, static_cast<WPARAM>(enable != 0), 0);
        if (control)
            InvalidateRect(hWnd, nullptr, TRUE);
    }
    return was ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hWnd)
{
    return WithWindow(hWnd, FALSE, [](CWindow& w) { return (w.style & WS_DISABLED) ? FALSE : TRUE; });
}

BOOL ShowWindow(HWND hWnd, int cmd)
{
    Lock lock(WM().Lock());
    CWindow* w = WM().Find(hWnd);
    if (!w || w->kind == CWindow::Kind::Desktop)
        return FALSE;
    // Any command other than SW_HIDE shows the window; the kinds of showing are not told apart.
    bool show = cmd != SW_HIDE;
    bool was = (w->style & WS_VISIBLE) != 0;
    if (show == was)
        return TRUE;
    if (show) {
        w->style |= WS_VISIBLE;
        // A window shown again counts as undrawn until it has been painted afresh, which
        // IsWindowDrawn depends on.
        w->painted = false;
        if (w->kind == CWindow::Kind::Main)
            WM().RaiseToTop(hWnd);
        WM().Invalidate(hWnd, nullptr, true);
    } else {
        w->style &= ~WS_VISIBLE;
        if (w->kind == CWindow::Kind::Main) {
            // What lay beneath a hidden main window is on the screen, while a hidden control
            // uncovers its parent, so the areas go to different calls.
            WM().InvalidateScreen(WM().Area(*w));
        } else {
            RECT r = w->rect;
            WM().Invalidate(w->parent, &r, true);
        }
    }
    return TRUE;
}

BOOL IsWindowDrawn(HWND hWnd)
{
    Lock lock(WM().Lock());
    // The lambda gets itself as a parameter, because it has no name to call itself by. One visible
    // child that is not painted yet makes the whole tree undrawn, and so does an unknown handle.
    auto drawn = [](auto&& self, CWindow* w) -> bool {
        if (!w || !(w->style & WS_VISIBLE) || !w->painted)
            return false;
        const RECT client = WM().ClientArea(*w);
        for (HWND c : w->children) {
            CWindow* child = WM().Find(c);
            // A control with nothing on show (no size, or outside the
            // window) is never asked to paint.
            RECT shown;
            if (child && (child->style & WS_VISIBLE) && IntersectRect(&shown, child->rect, client) &&
                !self(self, child))
                return false;
        }
        return true;
    };
    return drawn(drawn, WM().Find(hWnd)) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd)
{
    // Only the window's own style bit counts: a visible control in a hidden window still gives
    // TRUE.
    return WithWindow(hWnd, FALSE, [](CWindow& w) { return (w.style & WS_VISIBLE) ? TRUE : FALSE; });
}

BOOL MoveWindow(HWND hWnd, int x, int y, int w, int h, BOOL)
{
    Lock lock(WM().Lock());
    CWindow* win = WM().Find(hWnd);
    if (!win || win->kind == CWindow::Kind::Desktop)
        return FALSE;
    // The old area is saved before the rectangle changes, or the place the window leaves would not
    // be repainted. It is in screen coordinates for a main window and in the parent's for a
    // control.
    RECT old = win->kind == CWindow::Kind::Main ? WM().Area(*win) : win->rect;
    win->rect = RECT {x, y, x + std::max(w, 0), y + std::max(h, 0)};
    if (win->style & WS_VISIBLE) {
        if (win->kind == CWindow::Kind::Main) {
            WM().InvalidateScreen(old);
        } else {
            WM().Invalidate(win->parent, &old, true);
        }
        WM().Invalidate(hWnd, nullptr, true);
    }
    return TRUE;
}

HWND GetParent(HWND hWnd)
{
    // A main window gives the desktop even when it is hosted; GetHosting tells the host. An
    // unknown handle gives HWND_NULL.
    return WithWindow(hWnd, HWND_NULL,
                      [](CWindow& w) { return w.kind == CWindow::Kind::Control ? w.parent : HWND_DESKTOP; });
}

HWND GetMainWindowHandle(HWND hWnd)
{
    Lock lock(WM().Lock());
    return WM().MainOf(hWnd);
}

HWND GetHosting(HWND hMainWnd)
{
    return WithWindow(hMainWnd, HWND_NULL, [](CWindow& w) {
        // Undoes the translation made in CreateMainWindow, where the desktop as host is stored as
        // HWND_NULL.
        return w.kind == CWindow::Kind::Main ? (w.parent ? w.parent : HWND_DESKTOP) : HWND_NULL;
    });
}

HWND GetActiveWindow()
{
    Lock lock(WM().Lock());
    return WM().Active();
}

HWND SetActiveWindow(HWND hMainWnd)
{
    Lock lock(WM().Lock());
    // Read before raising, so the caller gets the window that was active until now, even when
    // nothing is raised.
    HWND old = WM().Active();
    if (CWindow* w = WM().Find(hMainWnd); w && w->kind == CWindow::Kind::Main)
        WM().RaiseToTop(hMainWnd);
    return old;
}

HWND SetFocus(HWND hWnd)
{
    HWND old = HWND_NULL;
    {
        Lock lock(WM().Lock());
        CWindow* w = WM().Find(hWnd);
        if (!w)
            return HWND_NULL;
        // For a main window, focus means activation: it is raised and the previously active window
        // is returned. The control that holds the focus inside it stays as it was.
        if (w->kind != CWindow::Kind::Control) {
            HWND active = WM().Active();
            if (w->kind == CWindow::Kind::Main)
                WM().RaiseToTop(hWnd);
            return active;
        }
        CWindow* main = WM().Find(WM().MainOf(hWnd));
        if (!main)
            return HWND_NULL;
        // Each main window remembers its own focused control, so moving the focus in one leaves
        // the others alone.
        old = main->focus;
        if (old == hWnd)
            return old;
        // Stored before the messages go out, so a handler that calls GetFocus already sees the new
        // control.
        main->focus = hWnd;
    }
    // The old control may be gone or on its way out and then gets no message. Both messages are
    // sent without the lock.
    if (old && IsWindow(old))
        SendMessage(old, MSG_KILLFOCUS, hWnd, 0);
    SendMessage(hWnd, MSG_SETFOCUS, old, 0);
    return old;
}

HWND SetFocusChild(HWND hWnd)
{
    return SetFocus(hWnd);
}

HWND GetFocus(HWND hParent)
{
    Lock lock(WM().Lock());
    // For the desktop the answer is the active main window. For any other handle it is the focus
    // of the main window around it, which need not lie inside hParent.
    if (hParent == HWND_DESKTOP)
        return WM().Active();
    CWindow* main = WM().Find(WM().MainOf(hParent));
    return main ? main->focus : HWND_NULL;
}

HWND GetNextDlgTabItem(HWND hDlg, HWND hCtrl, BOOL previous)
{
    Lock lock(WM().Lock());
    CWindow* dlg = WM().Find(hDlg);
    if (!dlg || dlg->children.empty())
        return HWND_NULL;
    std::vector<HWND> order = dlg->children;
    if (previous)
        std::reverse(order.begin(), order.end());
    auto at = std::find(order.begin(), order.end(), hCtrl);
    // An unknown hCtrl counts as the last entry, so the search starts with the first child, or
    // with the last one when going backwards.
    size_t start = at == order.end() ? order.size() - 1 : static_cast<size_t>(at - order.begin());
    // Wraps round the end: with three children and hCtrl the third, start is 2 and step 1 looks at
    // index (2 + 1) % 3 = 0. The last step comes back to the starting control itself.
    for (size_t step = 1; step <= order.size(); ++step) {
        CWindow* c = WM().Find(order[(start + step) % order.size()]);
        if (c && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
            return c->handle;
    }
    return hCtrl;
}

DWORD GetWindowStyle(HWND hWnd)
{
    return WithWindow(hWnd, DWORD {0}, [](CWindow& w) { return w.style; });
}

DWORD GetWindowExStyle(HWND hWnd)
{
    return WithWindow(hWnd, DWORD {0}, [](CWindow& w) { return w.exStyle; });
}

// Changes the bits only, with no message and no repaint. With WS_VISIBLE set this way, a later
// ShowWindow finds the window already visible and does not invalidate it.
BOOL IncludeWindowStyle(HWND hWnd, DWORD style)
{
    return WithWindow(hWnd, FALSE, [style](CWindow& w) {
        w.style |= style;
        return TRUE;
    });
}

BOOL ExcludeWindowStyle(HWND hWnd, DWORD style)
{
    return WithWindow(hWnd, FALSE, [style](CWindow& w) {
        w.style &= ~style;
        return TRUE;
    });
}

DWORD GetWindowAdditionalData(HWND hWnd)
{
    return WithWindow(hWnd, DWORD {0}, [](CWindow& w) { return w.addData; });
}

DWORD SetWindowAdditionalData(HWND hWnd, DWORD data)
{
    // Returns the old value; 0 can mean either an old value of 0 or an unknown window.
    return WithWindow(hWnd, DWORD {0}, [data](CWindow& w) { return std::exchange(w.addData, data); });
}

DWORD GetWindowAdditionalData2(HWND hWnd)
{
    return WithWindow(hWnd, DWORD {0}, [](CWindow& w) { return w.addData2; });
}

DWORD SetWindowAdditionalData2(HWND hWnd, DWORD data)
{
    return WithWindow(hWnd, DWORD {0}, [data](CWindow& w) { return std::exchange(w.addData2, data); });
}

void* GetWindowUserData(HWND hWnd)
{
    return WithWindow(hWnd, static_cast<void*>(nullptr), [](CWindow& w) { return w.userData; });
}

void* SetWindowUserData(HWND hWnd, void* data)
{
    return WithWindow(hWnd, static_cast<void*>(nullptr),
                      [data](CWindow& w) { return std::exchange(w.userData, data); });
}

WNDPROC SetWindowCallbackProc(HWND hWnd, WNDPROC proc)
{
    // A null procedure changes nothing and returns the current one, so this call cannot leave a
    // window without a procedure.
    return WithWindow(hWnd, static_cast<WNDPROC>(nullptr),
                      [proc](CWindow& w) { return proc ? std::exchange(w.proc, proc) : w.proc; });
}

WNDPROC GetWindowCallbackProc(HWND hWnd)
{
    return WithWindow(hWnd, static_cast<WNDPROC>(nullptr), [](CWindow& w) { return w.proc; });
}

NOTIFPROC SetNotificationCallback(HWND hWnd, NOTIFPROC proc)
{
    // Null is accepted here and sends later notifications back to the parent as MSG_COMMAND.
    return WithWindow(hWnd, static_cast<NOTIFPROC>(nullptr),
                      [proc](CWindow& w) { return std::exchange(w.notif, proc); });
}

void NotifyParentEx(HWND hCtrl, int id, int code, DWORD addData)
{
    NOTIFPROC notif = nullptr;
    HWND parent = HWND_NULL;
    {
        Lock lock(WM().Lock());
        CWindow* w = WM().Find(hCtrl);
        if (!w)
            return;
        // Both values are copied under the lock and used after it is released, so the callback may
        // call back into the window functions or destroy the control.
        notif = w->notif;
        parent = w->parent;
    }
    // A callback takes the place of the message to the parent. Only the callback receives addData;
    // MSG_COMMAND carries the identifier in the low word, the code in the high word and the
    // control's handle.
    if (notif)
        notif(hCtrl, id, code, addData);
    else if (parent)
        SendMessage(parent, MSG_COMMAND, MAKELONG(static_cast<unsigned>(id), static_cast<unsigned>(code)),
                    static_cast<LPARAM>(hCtrl));
}

void NotifyParent(HWND hCtrl, int id, int code)
{
    NotifyParentEx(hCtrl, id, code, GetWindowAdditionalData(hCtrl));
}

gal_pixel GetWindowBkColor(HWND hWnd)
{
    return WithWindow(hWnd, PIXEL_black, [](CWindow& w) { return w.bkColor; });
}

gal_pixel SetWindowBkColor(HWND hWnd, gal_pixel color)
{
    gal_pixel old = WithWindow(hWnd, PIXEL_black, [color](CWindow& w) { return std::exchange(w.bkColor, color); });
    // The colour shows only after the background is erased again, so the whole window is
    // invalidated.
    InvalidateRect(hWnd, nullptr, TRUE);
    return old;
}

PLOGFONT GetWindowFont(HWND hWnd)
{
    return WithWindow(hWnd, static_cast<PLOGFONT>(nullptr), [](CWindow& w) { return w.font; });
}

PLOGFONT SetWindowFont(HWND hWnd, PLOGFONT font)
{
    // Null selects the default system font, so drawing code can count on a font after this call.
    if (!font)
        font = GetSystemFont(SYSLOGFONT_DEFAULT);
    PLOGFONT old =
        WithWindow(hWnd, static_cast<PLOGFONT>(nullptr), [font](CWindow& w) { return std::exchange(w.font, font); });
    if (IsWindow(hWnd)) {
        // The control hears of the new font before the repaint is asked for, so it can measure its
        // text again first.
        SendMessage(hWnd, MSG_FONTCHANGED, 0, 0);
        InvalidateRect(hWnd, nullptr, TRUE);
    }
    return old;
}

BOOL GetWindowRect(HWND hWnd, RECT* rect)
{
    if (!rect)
        return FALSE;
    // The rectangle is given as stored, so a control's is relative to its parent and not to the
    // screen.
    return WithWindow(hWnd, FALSE, [rect](CWindow& w) {
        *rect = w.kind == CWindow::Kind::Desktop ? CWindowManager::Instance().Screen() : w.rect;
        return TRUE;
    });
}

BOOL GetClientRect(HWND hWnd, RECT* rect)
{
    if (!rect)
        return FALSE;
    return WithWindow(hWnd, FALSE, [rect](CWindow& w) {
        // Only the size is kept and the origin becomes 0, 0: a stored 10, 20, 110, 70 gives 0, 0,
        // 100, 50.
        RECT r = w.kind == CWindow::Kind::Desktop ? CWindowManager::Instance().Screen() : w.rect;
        *rect = RECT {0, 0, RECTW(r), RECTH(r)};
        return TRUE;
    });
}

void ClientToScreen(HWND hWnd, int* x, int* y)
{
    Lock lock(WM().Lock());
    POINT o = WM().ClientOrigin(hWnd);
    // Either pointer may be null when the caller needs one axis only; ScreenToClient subtracts the
    // same origin and so undoes this.
    if (x)
        *x += o.x;
    if (y)
        *y += o.y;
}

void ScreenToClient(HWND hWnd, int* x, int* y)
{
    Lock lock(WM().Lock());
    POINT o = WM().ClientOrigin(hWnd);
    if (x)
        *x -= o.x;
    if (y)
        *y -= o.y;
}

HWND WindowFromPoint(POINT pt)
{
    Lock lock(WM().Lock());
    return WM().HitTest(pt.x, pt.y);
}

BOOL InvalidateRect(HWND hWnd, const RECT* rect, BOOL erase)
{
    Lock lock(WM().Lock());
    if (!WM().Find(hWnd))
        return FALSE;
    // This only marks the area, the whole window when rect is null; the painting comes later or
    // through UpdateWindow.
    WM().Invalidate(hWnd, rect, erase != 0);
    return TRUE;
}

BOOL UpdateWindow(HWND hWnd, BOOL erase)
{
    if (!IsWindow(hWnd))
        return FALSE;
    // Without erase only the areas already marked are painted; with it the whole window is marked
    // first.
    if (erase)
        InvalidateRect(hWnd, nullptr, TRUE);
    PaintInvalidNow(hWnd);
    return TRUE;
}

std::vector<HWND> ChildControls(HWND parent)
{
    Lock lock(WM().Lock());
    CWindow* w = WM().Find(parent);
    // A copy, so the caller can walk it without the lock, but a handle in it may have died by the
    // time it is used.
    return w ? w->children : std::vector<HWND> {};
}
