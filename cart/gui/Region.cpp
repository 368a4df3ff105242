/*
 * Does the rectangle arithmetic that clipping needs, and keeps a clip region as a plain list of
 * rectangles. The region's operations build on IntersectRect and UnionRect and store only
 * non-empty rectangles, which is why an empty list means an empty region. Cutting and shifting
 * keep the rectangles disjoint.
 */
#include "cart/gui/Region.h"

#include <algorithm>

bool IsRectEmpty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// out may be null when only the answer matters, and stays untouched on false. Edges that merely
// meet don't overlap: {0, 0, 10, 10} and {10, 0, 20, 10} give false.
bool IntersectRect(RECT* out, const RECT& a, const RECT& b)
{
    RECT r {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (IsRectEmpty(r))
        return false;
    if (out)
        *out = r;
    return true;
}

RECT UnionRect(const RECT& a, const RECT& b)
{
    if (IsRectEmpty(a))
        return b;
    if (IsRectEmpty(b))
        return a;
    return RECT {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom)};
}

bool PtInRect(const RECT& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

void OffsetRect(RECT* r, int dx, int dy)
{
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
}

void CRegion::Set(const RECT& r)
{
    m_rects.clear();
    if (!IsRectEmpty(r))
        m_rects.push_back(r);
}

void CRegion::Intersect(const RECT& r)
{
    std::vector<RECT> kept;
    for (const RECT& rect : m_rects) {
        RECT part;
        if (IntersectRect(&part, rect, r))
            kept.push_back(part);
    }
    m_rects.swap(kept);
}

// Taking {3, 4, 6, 8} out of {0, 0, 10, 10} leaves {0, 0, 10, 4}, {0, 8, 10, 10}, {0, 4, 3, 8} and
// {6, 4, 10, 8}. The side pieces span only the cut's height, so none overlap.
void CRegion::Subtract(const RECT& cut)
{
    std::vector<RECT> kept;
    for (const RECT& r : m_rects) {
        RECT c;
        if (!IntersectRect(&c, r, cut)) {
            kept.push_back(r);
            continue;
        }
        // Up to four pieces: above, below, left and right of the cut.
        if (c.top > r.top)
            kept.push_back({r.left, r.top, r.right, c.top});
        if (c.bottom < r.bottom)
            kept.push_back({r.left, c.bottom, r.right, r.bottom});
        if (c.left > r.left)
            kept.push_back({r.left, c.top, c.left, c.bottom});
        if (c.right < r.right)
            kept.push_back({c.right, c.top, r.right, c.bottom});
    }
    m_rects.swap(kept);
}

void CRegion::Offset(int dx, int dy)
{
    for (RECT& r : m_rects)
        OffsetRect(&r, dx, dy);
}

bool CRegion::Contains(int x, int y) const
{
    for (const RECT& r : m_rects)
        if (PtInRect(r, x, y))
            return true;
    return false;
}

RECT CRegion::Bounds() const
{
    // UnionRect skips this empty start, so the origin doesn't stretch the result.
    RECT b {0, 0, 0, 0};
    for (const RECT& r : m_rects)
        b = UnionRect(b, r);
    return b;
}
