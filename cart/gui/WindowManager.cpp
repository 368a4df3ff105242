/*
 * Keeps the window records in one map that owns them, and a bottom-to-top list of main window
 * handles. Windows refer to each other by handle and are looked up again through Find, so a link
 * to a removed window yields null instead of a dangling pointer. Rectangles are worked out by
 * climbing from a control to its main window, and clip regions and repaint areas build on that.
 * Invalidation stores a client rectangle with a rising stamp and wakes the window's queue;
 * NextToPaint later picks the lowest stamp.
 */
#include "cart/gui/WindowManager.h"

#include "cart/gui/Control.h"

#include <algorithm>

CWindowManager& CWindowManager::Instance()
{
    static CWindowManager manager;
    return manager;
}

CWindow* CWindowManager::Find(HWND hwnd)
{
    // The map keeps ownership, so the pointer is good only until the record is removed or
    // replaced.
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : it->second.get();
}

HWND CWindowManager::Add(std::unique_ptr<CWindow> window)
{
    // Handles count up and are not given out twice, so a handle kept after Remove finds nothing
    // rather than a newer window.
    HWND handle = m_nextHandle++;
    window->handle = handle;
    // kind must be set before this call. A control is not entered in its parent's children here;
    // until the caller does that, painting and hit tests do not reach it.
    if (window->kind == CWindow::Kind::Main)
        m_zOrder.push_back(handle);
    m_windows[handle] = std::move(window);
    return handle;
}

void CWindowManager::AddDesktop(std::unique_ptr<CWindow> desktop)
{
    desktop->handle = HWND_DESKTOP;
    desktop->kind = CWindow::Kind::Desktop;
    // The desktop stays out of m_zOrder, which is why code that walks the windows handles it
    // separately.
    m_windows[HWND_DESKTOP] = std::move(desktop);
}

std::unique_ptr<CWindow> CWindowManager::Remove(HWND hwnd)
{
    auto it = m_windows.find(hwnd);
    if (it == m_windows.end())
        return nullptr;
    std::unique_ptr<CWindow> w = std::move(it->second);
    m_windows.erase(it);
    m_zOrder.erase(std::remove(m_zOrder.begin(), m_zOrder.end(), hwnd), m_zOrder.end());
    // A main window's parent is its host, which does not list it among its children, so only
    // controls are unlinked.
    if (CWindow* parent = Find(w->parent); parent && w->kind == CWindow::Kind::Control) {
        auto& c = parent->children;
        c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
    }
    for (auto& [h, other] : m_windows)
        if (other->focus == hwnd)
            other->focus = HWND_NULL;
    if (m_capture == hwnd)
        m_capture = HWND_NULL;
    if (m_grab == hwnd)
        m_grab = HWND_NULL;
    return w;
}

void CWindowManager::Reset()
{
    // The handle counter and the invalidation counter run on, so handles from before the reset
    // match no later window. The thread queues stay too.
    m_windows.clear();
    m_zOrder.clear();
    m_capture = HWND_NULL;
    m_pointerPressed = false;
    m_grab = HWND_NULL;
    m_dialogArrows = true;
    m_pressedOn.fill(HWND_NULL);
}

void CWindowManager::RaiseToTop(HWND main)
{
    auto it = std::find(m_zOrder.begin(), m_zOrder.end(), main);
    // A window already on top returns without a repaint.
    if (it == m_zOrder.end() || it + 1 == m_zOrder.end())
        return;
    m_zOrder.erase(it);
    m_zOrder.push_back(main);
    // Windows hosted by it stay above it.
    std::vector<HWND> hosted;
    // Handles are collected first because the nested calls reorder m_zOrder, which would break
    // this loop's iterators. With [A, B, C] and B hosted by A, raising A gives [B, C, A], then
    // raising B gives [C, A, B]. Several hosted windows keep their relative order.
    for (HWND h : m_zOrder)
        if (CWindow* w = Find(h); w && h != main && w->parent == main)
            hosted.push_back(h);
    for (HWND h : hosted)
        RaiseToTop(h);
    if (CWindow* w = Find(main))
        InvalidateTree(w, ClientArea(*w), true);
}

HWND CWindowManager::MainOf(HWND hwnd)
{
    CWindow* w = Find(hwnd);
    while (w && w->kind == CWindow::Kind::Control)
        w = Find(w->parent);
    return w && w->kind == CWindow::Kind::Main ? w->handle : HWND_NULL;
}

HWND CWindowManager::Active()
{
    for (auto it = m_zOrder.rbegin(); it != m_zOrder.rend(); ++it) {
        CWindow* w = Find(*it);
        // A disabled owner is passed over, so keys go to the next usable window below it.
        if (w && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) && !w->destroying)
            return w->handle;
    }
    return HWND_NULL;
}

bool CWindowManager::IsShown(HWND hwnd)
{
    // The climb ends at the main window: whether its host is visible plays no part. A missing
    // parent counts as not shown.
    for (CWindow* w = Find(hwnd); w; w = w->kind == CWindow::Kind::Control ? Find(w->parent) : nullptr) {
        if (w->kind == CWindow::Kind::Desktop)
            return true;
        if (!(w->style & WS_VISIBLE))
            return false;
        if (w->kind == CWindow::Kind::Main)
            return true;
    }
    return false;
}

RECT CWindowManager::ScreenRect(HWND hwnd)
{
    CWindow* w = Find(hwnd);
    if (!w)
        return RECT {0, 0, 0, 0};
    if (w->kind == CWindow::Kind::Desktop)
        return m_screen;
    RECT r = w->rect;
    if (w->kind == CWindow::Kind::Control) {
        // ClientOrigin calls ScreenRect for the parent, so the two recurse up to the main window.
        // A control at (10, 20) in a main window at (100, 50) starts at (110, 70).
        POINT o = ClientOrigin(w->parent);
        OffsetRect(&r, o.x, o.y);
    }
    return r;
}

POINT CWindowManager::ClientOrigin(HWND hwnd)
{
    RECT r = ScreenRect(hwnd);
    return POINT {r.left, r.top};
}

RECT CWindowManager::Area(const CWindow& w)
{
    if (w.kind == CWindow::Kind::Desktop)
        return m_screen;
    if (w.kind == CWindow::Kind::Control)
        return ScreenRect(w.handle);
    // On a 1024 by 600 display, a full-height window from x = 5 to 1019 passes, as 2 * 1014 >=
    // 1024; one 400 wide gives 800 and keeps its own rectangle.
    const bool screen =
        w.rect.top <= m_screen.top && w.rect.bottom >= m_screen.bottom && 2 * RECTW(w.rect) >= RECTW(m_screen);
    return screen ? m_screen : w.rect;
}

RECT CWindowManager::ClientArea(const CWindow& w)
{
    // The result can start below zero: for a screen-like window from x = 5 to 1019 on a 1024-wide
    // display it runs from -5 to 1019.
    RECT r = Area(w);
    POINT origin = ClientOrigin(w.handle);
    OffsetRect(&r, -origin.x, -origin.y);
    return r;
}

CRegion CWindowManager::VisibleRegion(HWND hwnd)
{
    CRegion region;
    CWindow* w = Find(hwnd);
    if (!w || !IsShown(hwnd))
        return region;
    if (w->kind == CWindow::Kind::Desktop) {
        region.Set(m_screen);
        for (HWND h : m_zOrder)
            if (CWindow* m = Find(h); m && (m->style & WS_VISIBLE))
                region.Subtract(Area(*m));
        return region;
    }
    region.Set(Area(*w));
    region.Intersect(m_screen);
    // Each pass moves to the parent and clips to its rectangle; the main window is the last one,
    // since it ends the condition.
    for (CWindow* a = w; a && a->kind == CWindow::Kind::Control;) {
        a = Find(a->parent);
        if (a)
            region.Intersect(ScreenRect(a->handle));
    }
    HWND main = MainOf(hwnd);
    auto it = std::find(m_zOrder.begin(), m_zOrder.end(), main);
    // Starts one past the window's own main window, so only those above it are cut out. Sibling
    // controls are not subtracted.
    if (it != m_zOrder.end())
        for (++it; it != m_zOrder.end(); ++it)
            if (CWindow* above = Find(*it); above && (above->style & WS_VISIBLE))
                region.Subtract(Area(*above));
    return region;
}

void CWindowManager::InvalidateTree(CWindow* w, const RECT& clientRect, bool erase, bool behindParent)
{
    RECT part;
    if (!IntersectRect(&part, clientRect, ClientArea(*w)))
        return;
    // The old rectangle counts only while a paint is pending; otherwise it is a leftover and gets
    // replaced. The invalid flag is therefore set only after both tests that read it.
    w->invalidRect = w->invalid ? UnionRect(w->invalidRect, part) : part;
    // A window keeps its place in the line to paint; a child goes behind
    // its parent, whose paint would cover it.
    if (!w->invalid || behindParent)
        w->invalidSince = ++m_invalidations;
    w->invalid = true;
    // A pending erase request survives a later call that does not ask for one.
    w->erase = w->erase || erase;
    InvalidateChildren(w->handle, part);
    if (w->queue)
        w->queue->Wake();
}

void CWindowManager::InvalidateChildren(HWND hwnd, const RECT& rect)
{
    CWindow* w = Find(hwnd);
    if (!w)
        return;
    for (HWND h : w->children) {
        CWindow* c = Find(h);
        if (!c || !(c->style & WS_VISIBLE))
            continue;
        // Shifts the area into the child's coordinates: 0 to 100 becomes -30 to 70 for a child at
        // x = 30, and InvalidateTree clips it to the child.
        RECT childPart = rect;
        OffsetRect(&childPart, -c->rect.left, -c->rect.top);
        InvalidateTree(c, childPart, true, true);
    }
}

void CWindowManager::Invalidate(HWND hwnd, const RECT* rect, bool erase)
{
    CWindow* w = Find(hwnd);
    if (!w)
        return;
    InvalidateTree(w, rect ? *rect : ClientArea(*w), erase);
}

void CWindowManager::InvalidateScreen(const RECT& screenRect)
{
    // Only what a window shows there: a window hidden under a screen has
    // nothing to paint, and must not paint what the screen stands for.
    auto expose = [&](CWindow* w) {
        RECT shown;
        // Uses the bounding box of the visible region, so a partly covered window may be asked to
        // repaint somewhat more than it shows.
        if (!w || !IntersectRect(&shown, VisibleRegion(w->handle).Bounds(), screenRect))
            return;
        POINT origin = ClientOrigin(w->handle);
        OffsetRect(&shown, -origin.x, -origin.y);
        InvalidateTree(w, shown, true);
    };
    expose(Desktop());
    for (HWND h : m_zOrder)
        if (CWindow* m = Find(h); m && (m->style & WS_VISIBLE))
            expose(m);
}

HWND CWindowManager::NextToPaint(const CMessageQueue* queue, uint64_t* since)
{
    // The window that has waited longest: one asked to paint again as fast
    // as it paints (live waves under a dialog) must not keep the others
    // from painting. Children stand behind their parents (InvalidateTree).
    CWindow* first = nullptr;
    // The lambda gets itself as an argument so that it can recurse. A hidden window ends its
    // branch, but a window of another queue does not, as its children may belong to this one.
    auto visit = [&](auto&& self, CWindow* w) -> void {
        if (!w || (w->kind != CWindow::Kind::Desktop && !(w->style & WS_VISIBLE)))
            return;
        if (w->invalid && w->queue.get() == queue && (!first || w->invalidSince < first->invalidSince))
            first = w;
        for (HWND h : w->children)
            self(self, Find(h));
    };
    visit(visit, Desktop());
    for (HWND h : m_zOrder)
        visit(visit, Find(h));
    if (first) {
        if (since)
            *since = first->invalidSince;
        return first->handle;
    }
    // Invalid windows that are hidden need no paint: forget their areas.
    for (auto& [h, w] : m_windows)
        if (w->invalid && w->queue.get() == queue && !IsShown(h))
            w->invalid = false;
    return HWND_NULL;
}

HWND CWindowManager::HitChildren(CWindow* parent, int x, int y)
{
    POINT origin = ClientOrigin(parent->handle);
    // Walks backwards because the last child lies on top.
    for (auto it = parent->children.rbegin(); it != parent->children.rend(); ++it) {
        CWindow* c = Find(*it);
        if (!c || !(c->style & WS_VISIBLE))
            continue;
        RECT r = c->rect;
        OffsetRect(&r, origin.x, origin.y);
        if (PtInRect(r, x, y)) {
            // Looks deeper only inside the child's rectangle, so the part of a grandchild that
            // sticks out of it is not hit.
            HWND deeper = HitChildren(c, x, y);
            return deeper ? deeper : c->handle;
        }
    }
    return HWND_NULL;
}

HWND CWindowManager::HitTest(int x, int y)
{
    for (auto it = m_zOrder.rbegin(); it != m_zOrder.rend(); ++it) {
        CWindow* m = Find(*it);
        if (!m || !(m->style & WS_VISIBLE) || !PtInRect(m->rect, x, y))
            continue;
        HWND child = HitChildren(m, x, y);
        return child ? child : m->handle;
    }
    return HWND_DESKTOP;
}

std::shared_ptr<CMessageQueue> CWindowManager::QueueOfThisThread()
{
    std::thread::id me = std::this_thread::get_id();
    // The lookup inserts an empty entry on a thread's first call, which is then filled; later
    // calls get the same queue.
    auto& q = m_queues[me];
    if (!q)
        q = std::make_shared<CMessageQueue>(me);
    return q;
}

std::shared_ptr<CMessageQueue> CWindowManager::QueueOf(HWND hwnd)
{
    CWindow* w = Find(hwnd);
    return w ? w->queue : nullptr;
}

void CWindowManager::ShutdownQueues()
{
    // Windows share ownership of their queues, so a queue can outlive the clearing of this map;
    // shutting it down first tells whoever still holds it.
    for (auto& [id, q] : m_queues)
        q->Shutdown();
    m_queues.clear();
}
