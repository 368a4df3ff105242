// A block of 0x00RRGGBB pixels: the screen's shadow or a memory DC's
// picture. Writers hold Lock() and report what they changed with
// MarkDirty, so the display flushes only changed areas.
#pragma once

#include "cart/gui/GuiTypes.h"

#include <mutex>
#include <vector>

class CSurface {
public:
    CSurface(int width, int height);
    CSurface(const CSurface&) = delete;
    CSurface& operator=(const CSurface&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    RECT Bounds() const { return RECT {0, 0, m_width, m_height}; }
    uint32_t* Line(int y) { return m_pixels.data() + static_cast<size_t>(y) * m_width; }
    const uint32_t* Line(int y) const { return m_pixels.data() + static_cast<size_t>(y) * m_width; }

    // Callers keep inside Bounds(); these do not check.
    gal_pixel Get(int x, int y) const { return Line(y)[x]; }
    void Put(int x, int y, gal_pixel p) { Line(y)[x] = p & 0xFFFFFF; }
    void Fill(const RECT& r, gal_pixel p);
    // Mixes colour c over the pixel with coverage 0..255.
    void Blend(int x, int y, gal_pixel c, unsigned coverage);

    std::recursive_mutex& Mutex() { return m_mutex; }
    void MarkDirty(const RECT& r);
    // Results: the changed area since the last call (empty when none).
    RECT TakeDirty();

private:
    int m_width;
    int m_height;
    std::vector<uint32_t> m_pixels;
    std::recursive_mutex m_mutex;
    RECT m_dirty {0, 0, 0, 0};
};
