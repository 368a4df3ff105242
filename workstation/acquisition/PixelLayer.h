#pragma once
// A plain 32-bit pixel picture (0x00RRGGBB) that the live painter draws into
// off the window thread; the window only copies it to the screen.

#include <cstdint>
#include <vector>

struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

constexpr uint32_t Rgb(int r, int g, int b)
{
    return (static_cast<uint32_t>(r & 0xFF) << 16) | (static_cast<uint32_t>(g & 0xFF) << 8) |
           static_cast<uint32_t>(b & 0xFF);
}

class CPixelLayer {
public:
    void Resize(int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const std::vector<uint32_t>& Pixels() const { return m_pixels; }
    std::vector<uint32_t>& Pixels() { return m_pixels; }

    uint32_t At(int x, int y) const;
    void Set(int x, int y, uint32_t color);
    // Everything is clipped to the picture.
    void Fill(const PixelRect& rect, uint32_t color);
    void HLine(int x0, int x1, int y, uint32_t color);
    void VLine(int x, int y0, int y1, uint32_t color);
    // From (x0, y0) to (x1, y1), both ends drawn.
    void Line(int x0, int y0, int x1, int y1, uint32_t color);
    // Copies the rectangle (x, y, w, h) of `source` to the same place here.
    void CopyFrom(const CPixelLayer& source, int x, int y, int w, int h);
    void CopyAll(const CPixelLayer& source);

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;
};
