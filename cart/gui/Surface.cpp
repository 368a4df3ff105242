/*
 * Fills and blends a pixel block and gathers its changes in one bounding rectangle, which
 * TakeDirty hands out and empties.
 */
#include "cart/gui/Surface.h"

#include "cart/gui/Region.h"

#include <algorithm>

// Negative sizes become 0; m_pixels relies on width and height being declared before it.
CSurface::CSurface(int width, int height)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_pixels(static_cast<size_t>(m_width) * m_height, 0)
{}

void CSurface::Fill(const RECT& r, gal_pixel p)
{
    p &= 0xFFFFFF;
    for (int y = r.top; y < r.bottom; ++y)
        std::fill(Line(y) + r.left, Line(y) + r.right, p);
}

void CSurface::Blend(int x, int y, gal_pixel c, unsigned coverage)
{
    if (coverage >= 255) {
        Put(x, y, c);
        return;
    }
    if (coverage == 0)
        return;
    uint32_t& d = Line(y)[x];
    unsigned a = coverage, na = 255 - coverage;
    // Adding 127 rounds to nearest: 200 over 100 at coverage 128 gives 38427 / 255 = 150.
    unsigned r = (((c >> 16) & 0xFF) * a + ((d >> 16) & 0xFF) * na + 127) / 255;
    unsigned g = (((c >> 8) & 0xFF) * a + ((d >> 8) & 0xFF) * na + 127) / 255;
    unsigned b = ((c & 0xFF) * a + (d & 0xFF) * na + 127) / 255;
    d = (r << 16) | (g << 8) | b;
}

void CSurface::MarkDirty(const RECT& r)
{
    RECT clipped;
    if (IntersectRect(&clipped, r, Bounds())) {
        // The mutex is recursive, so a writer that already holds it can call this.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_dirty = UnionRect(m_dirty, clipped);
    }
}

RECT CSurface::TakeDirty()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RECT d = m_dirty;
    m_dirty = RECT {0, 0, 0, 0};
    return d;
}
