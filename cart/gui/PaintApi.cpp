// Window drawing contexts, painting and the caret.
#include "cart/gui/DeviceContext.h"
#include "cart/gui/GuiInternal.h"
#include "cart/gui/WindowManager.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

CWindowManager& WM()
{
    return CWindowManager::Instance();
}

// A DC on the screen for a window's client area, clipped to what the window
// may draw on (and to area, in client coordinates, when given).
HDC MakeWindowDC(HWND hwnd, const RECT* area, CWindow** found)
{
    // Both callers hold WM().Lock(), which keeps w and the visible region valid until the context
    // has been set up.
    CWindow* w = WM().Find(hwnd);
    if (found)
        *found = w;
    if (!w)
        return HDC_INVALID;
    // The region is in screen coordinates, so a client area has to be moved by the origin before
    // it can clip. With the client origin at (100, 50), area {0, 0, 20, 10} becomes {100, 50, 120,
    // 60}.
    CRegion region = WM().VisibleRegion(hwnd);
    POINT origin = WM().ClientOrigin(hwnd);
    if (area) {
        RECT r = *area;
        OffsetRect(&r, origin.x, origin.y);
        region.Intersect(r);
    }
    RECT screenRect = WM().ScreenRect(hwnd);
    // The context is allocated here and belongs to the caller until ReleaseDC deletes it.
    auto* dc =
        new CDeviceContext(ScreenSurface(), false, origin, SIZE {RECTW(screenRect), RECTH(screenRect)}, region, hwnd);
    dc->SelectFont(w->font ? w->font : GetSystemFont(SYSLOGFONT_DEFAULT));
    dc->SetAttr(DC_ATTR_BK_COLOR, w->bkColor);
    dc->SetAttr(DC_ATTR_BRUSH_COLOR, w->bkColor);
    return dc;
}

// A screen's area beside its rectangle takes its background colour; its
// procedure paints only its client area, as every window does.
void PaintBesideClient(CWindow& w, const RECT& invalid)
{
    // Expects the lock to be held and invalid in client coordinates, not yet cut to the client
    // rectangle; once cut, nothing would be left beside it to fill.
    POINT origin = WM().ClientOrigin(w.handle);
    RECT area = invalid;
    OffsetRect(&area, origin.x, origin.y);
    CRegion beside = WM().VisibleRegion(w.handle);
    beside.Intersect(area);
    beside.Subtract(WM().ScreenRect(w.handle));
    if (beside.IsEmpty())
        return;
    RECT screen = WM().Screen();
    // The origin is (0, 0) because the fill below covers the whole screen in screen coordinates;
    // the clip region beside limits it to the strip wanted.
    CDeviceContext dc(ScreenSurface(), false, POINT {0, 0}, SIZE {RECTW(screen), RECTH(screen)}, beside, w.handle);
    dc.Fill(screen.left, screen.top, RECTW(screen), RECTH(screen), w.bkColor);
}

// In client coordinates, with right and bottom exclusive: a caret at (5, 3), 2 wide and 12 high,
// gives {5, 3, 7, 15}.
RECT CaretRect(const CWindow& w)
{
    return RECT {w.caret.pos.x, w.caret.pos.y, w.caret.pos.x + w.caret.width, w.caret.pos.y + w.caret.height};
}

// Call it with the lock held. It marks the place the caret has now, so a caller that moves or
// resizes the caret must call it before the change to have the old pixels painted over.
void InvalidateCaret(CWindow& w)
{
    RECT r = CaretRect(w);
    WM().Invalidate(w.handle, &r, false);
}

} // namespace

// Takes over the window's invalid area under the lock, then asks for the background to be erased
// without it. A window with nothing invalid gets a context clipped to an empty rectangle.
HDC BeginPaint(HWND hWnd)
{
    RECT invalid {0, 0, 0, 0};
    bool erase = false;
    HDC hdc;
    {
        Lock lock(WM().Lock());
        CWindow* w = WM().Find(hWnd);
        if (!w)
            return HDC_INVALID;
        invalid = w->invalid ? w->invalidRect : RECT {0, 0, 0, 0};
        erase = w->erase;
        // Cleared before any drawing, so that an invalidation arriving during the paint stays
        // recorded for the next one.
        w->invalid = false;
        w->erase = false;
        w->paintBegun = true;
        // The drawing context does not leave the controls out, and the
        // invalid area is one rectangle around every part asked for: the
        // controls under it draw again after the window.
        if (!IsRectEmpty(invalid))
            WM().InvalidateChildren(hWnd, invalid);
        if (w->kind == CWindow::Kind::Main) {
            // Must come before the cut to the client rectangle below, since it needs the part of
            // the area that lies outside it.
            PaintBesideClient(*w, invalid);
            RECT client {0, 0, RECTW(w->rect), RECTH(w->rect)};
            if (!IntersectRect(&invalid, invalid, client))
                invalid = RECT {0, 0, 0, 0};
        }
        hdc = MakeWindowDC(hWnd, &invalid, nullptr);
    }
    // Sent after the lock is released; otherwise other threads would stay locked out for as long
    // as the handler runs.
    if (hdc && erase && !IsRectEmpty(invalid))
        SendMessage(hWnd, MSG_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(&invalid));
    return hdc;
}

void EndPaint(HWND hWnd, HDC hdc)
{
    if (!hdc)
        return;
    // The caret goes on top of the finished picture and needs hdc, so it is drawn before the
    // context is deleted.
    DrawCaretAfterPaint(hWnd, hdc);
    ReleaseDC(hdc);
}

HDC GetClientDC(HWND hWnd)
{
    Lock lock(WM().Lock());
    return MakeWindowDC(hWnd, nullptr, nullptr);
}

HDC GetDC(HWND hWnd)
{
    return GetClientDC(hWnd);
}

void ReleaseDC(HDC hdc)
{
    if (hdc && hdc != HDC_SCREEN)
        delete hdc;
}

void PaintInvalidNow(HWND hWnd)
{
    // Handles are collected first and painted afterwards, because a window procedure may destroy
    // windows or change the child lists. A parent stands before its children, so controls that its
    // BeginPaint invalidates are still painted in this same pass.
    std::vector<HWND> order;
    {
        Lock lock(WM().Lock());
        auto collect = [&](auto&& self, HWND h) -> void {
            CWindow* w = WM().Find(h);
            if (!w)
                return;
            order.push_back(h);
            for (HWND c : w->children)
                self(self, c);
        };
        collect(collect, hWnd);
    }
    for (HWND h : order) {
        bool invalid;
        {
            Lock lock(WM().Lock());
            // Looked up again for each handle, as an earlier paint may have removed the window;
            // DispatchMessage then runs without this lock.
            CWindow* w = WM().Find(h);
            invalid = w && w->invalid && WM().IsShown(h);
        }
        if (invalid) {
            MSG m {h, MSG_PAINT, 0, 0};
            DispatchMessage(&m);
        }
    }
}

// ---- Caret ------------------------------------------------------------------

BOOL CreateCaret(HWND hWnd, void*, int width, int height)
{
    {
        Lock lock(WM().Lock());
        CWindow* w = WM().Find(hWnd);
        if (!w)
            return FALSE;
        // An existing caret is marked at its old size before the new size replaces it.
        if (w->caret.exists)
            InvalidateCaret(*w);
        w->caret.exists = true;
        // A new caret stays hidden until ShowCaret. Its position is not reset here.
        w->caret.shown = false;
        w->caret.on = false;
        w->caret.width = std::max(width, 1);
        w->caret.height = std::max(height, 1);
    }
    KillTimer(hWnd, kCaretTimerId); // a caret made again keeps one blink timer
    // The timer interval is the blink time divided by 10, so 500 ms is passed as 50.
    return SetTimer(hWnd, kCaretTimerId, GetCaretBlinkTime(hWnd) / 10);
}

BOOL DestroyCaret(HWND hWnd)
{
    {
        Lock lock(WM().Lock());
        CWindow* w = WM().Find(hWnd);
        if (!w || !w->caret.exists)
            return FALSE;
        InvalidateCaret(*w);
        w->caret.exists = false;
    }
    KillTimer(hWnd, kCaretTimerId);
    return TRUE;
}

BOOL ShowCaret(HWND hWnd)
{
    Lock lock(WM().Lock());
    CWindow* w = WM().Find(hWnd);
    if (!w || !w->caret.exists)
        return FALSE;
    // A flag and not a count: one ShowCaret undoes several HideCaret calls.
    w->caret.shown = true;
    w->caret.on = true;
    InvalidateCaret(*w);
    return TRUE;
}

BOOL HideCaret(HWND hWnd)
{
    Lock lock(WM().Lock());
    CWindow* w = WM().Find(hWnd);
    if (!w || !w->caret.exists)
        return FALSE;
    w->caret.shown = false;
    InvalidateCaret(*w);
    return TRUE;
}

BOOL SetCaretPos(HWND hWnd, int x, int y)
{
    Lock lock(WM().Lock());
    CWindow* w = WM().Find(hWnd);
    if (!w || !w->caret.exists)
        return FALSE;
    // Marks the old place, and the second call below marks the new one; without the first, the
    // caret's image would stay behind.
    InvalidateCaret(*w);
    w->caret.pos = POINT {x, y};
    w->caret.on = true; // a moved caret shows at once
    InvalidateCaret(*w);
    return TRUE;
}

BOOL GetCaretPos(HWND hWnd, POINT* pt)
{
    Lock lock(WM().Lock());
    CWindow* w = WM().Find(hWnd);
    if (!w || !w->caret.exists || !pt)
        return FALSE;
    *pt = w->caret.pos;
    return TRUE;
}

unsigned GetCaretBlinkTime(HWND hWnd)
{
    Lock lock(WM().Lock());
    CWindow* w = WM().Find(hWnd);
    return w ? w->caret.blinkMs : 500;
}

BOOL SetCaretBlinkTime(HWND hWnd, unsigned ms)
{
    {
        Lock lock(WM().Lock());
        CWindow* w = WM().Find(hWnd);
        if (!w)
            return FALSE;
        // Times under 100 ms are raised to 100. Without a caret the value is only stored, and
        // CreateCaret uses it later.
        w->caret.blinkMs = std::max(ms, 100u);
        if (!w->caret.exists)
            return TRUE;
    }
    return ResetTimer(hWnd, kCaretTimerId, std::max(ms, 100u) / 10);
}

void BlinkCaret(HWND hWnd)
{
    Lock lock(WM().Lock());
    CWindow* w = WM().Find(hWnd);
    if (!w || !w->caret.exists || !w->caret.shown)
        return;
    // Only the state flips here; the pixels change in the next paint, through DrawCaretAfterPaint.
    w->caret.on = !w->caret.on;
    InvalidateCaret(*w);
}

void DrawCaretAfterPaint(HWND hWnd, HDC hdc)
{
    RECT r;
    {
        Lock lock(WM().Lock());
        CWindow* w = WM().Find(hWnd);
        if (!w || !w->caret.exists || !w->caret.shown || !w->caret.on)
            return;
        // The rectangle is copied so that the drawing below can run without the lock. The
        // inversion turns white to black and back, so it relies on freshly painted pixels: a
        // second pass over the same ones would remove the caret.
        r = CaretRect(*w);
    }
    // Inverts what was just painted under the caret (clip: the painted area).
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            hdc->Pixel(x, y, hdc->GetPixelAt(x, y) ^ 0xFFFFFF);
}
