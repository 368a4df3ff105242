/*
 * Draws into a row-by-row pixel array where (x, y) lies at y * width + x. Set and Fill do the
 * clipping for the drawing methods: lines with a slope go through Set pixel by pixel, straight
 * ones through Fill as rectangles one pixel thick. The copy methods clip against both pictures.
 */
#include "workstation/acquisition/PixelLayer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Drops the old picture: all pixels become 0, and a negative size counts as 0.
void CPixelLayer::Resize(int width, int height)
{
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    m_pixels.assign(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), 0);
}

// Outside the picture the result is 0, the same as for a black pixel.
uint32_t CPixelLayer::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
}

void CPixelLayer::Set(int x, int y, uint32_t color)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)] = color;
}

void CPixelLayer::Fill(const PixelRect& rect, uint32_t color)
{
    const int x0 = std::max(0, rect.left), x1 = std::min(m_width, rect.right);
    const int y0 = std::max(0, rect.top), y1 = std::min(m_height, rect.bottom);
    for (int y = y0; y < y1; ++y) {
        uint32_t* row = &m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width)];
        // A reversed rectangle, say left 30 and right 10, gives x1 below x0; the max makes that an
        // empty range instead of a backward one.
        std::fill(row + x0, row + std::max(x0, x1), color);
    }
}

void CPixelLayer::HLine(int x0, int x1, int y, uint32_t color)
{
    // Fill leaves out right and bottom, hence the + 1: x from 5 to 2 fills columns 2 to 5.
    Fill({std::min(x0, x1), y, std::max(x0, x1) + 1, y + 1}, color);
}

void CPixelLayer::VLine(int x, int y0, int y1, uint32_t color)
{
    Fill({x, std::min(y0, y1), x + 1, std::max(y0, y1) + 1}, color);
}

void CPixelLayer::Line(int x0, int y0, int x1, int y1, uint32_t color)
{
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    // Bresenham's error term, with dy kept negative. From (0, 0) to (3, 1) it starts at 2 and sets
    // (0, 0), (1, 0), (2, 1), (3, 1).
    int err = dx + dy;
    // Points far outside the picture are clipped pixel by pixel; the waves
    // are short segments, so the loop stays short too.
    for (int guard = 0; guard < 100000; ++guard) {
        Set(x0, y0, color);
        if (x0 == x1 && y0 == y1)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void CPixelLayer::CopyFrom(const CPixelLayer& source, int x, int y, int w, int h)
{
    const int x0 = std::max({0, x}), x1 = std::min({m_width, source.m_width, x + w});
    const int y0 = std::max({0, y}), y1 = std::min({m_height, source.m_height, y + h});
    // A negative width would turn into a huge byte count in the cast below.
    if (x1 <= x0)
        return;
    for (int row = y0; row < y1; ++row) {
        std::memcpy(
            &m_pixels[static_cast<size_t>(row) * static_cast<size_t>(m_width) + static_cast<size_t>(x0)],
            &source.m_pixels[static_cast<size_t>(row) * static_cast<size_t>(source.m_width) + static_cast<size_t>(x0)],
            static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
    }
}

// The size here never changes. With unequal sizes only the shared top-left part is copied and the
// remaining pixels stay.
void CPixelLayer::CopyAll(const CPixelLayer& source)
{
    if (source.m_width == m_width && source.m_height == m_height)
        m_pixels = source.m_pixels;
    else
        CopyFrom(source, 0, 0, m_width, m_height);
}
