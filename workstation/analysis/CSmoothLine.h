// The smooth-line painter of the wave views: ECG traces as anti-aliased
// polylines. The normal style draws a line two pixel rows wide into a
// 24-bit bottom-up pixel buffer of its own, which the owning view blits
// over its picture (white pixels leave the picture unchanged); the bold
// style draws three rows wide directly on the device, blending each pixel
// with what is there. With g_bSmoothLine at 0 every move and line goes to
// the device unchanged.
//
// The painter knows the device only through CSmoothLineDevice, so it
// holds no window-system object; the view's adapter owns the pen and
// restores the device at the end of each paint.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// 1 (the default): all painters draw smooth lines. Set from the settings
// value "Smooth" at start-up and when the settings dialog closes with OK.
extern std::atomic<int> g_bSmoothLine;

// A colour reference: red in the low byte, then green, then blue.
inline constexpr uint32_t MakeColorRef(int r, int g, int b)
{
    return static_cast<uint32_t>(r & 0xFF) | (static_cast<uint32_t>(g & 0xFF) << 8) |
           (static_cast<uint32_t>(b & 0xFF) << 16);
}

// The drawing target of the bold and plain styles.
class CSmoothLineDevice {
public:
    virtual ~CSmoothLineDevice() = default;
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    // Selects a solid pen one pixel wide in the colour for MoveTo/LineTo.
    virtual void SelectSolidPen(uint32_t colorRef) = 0;
    virtual uint32_t GetPixel(int x, int y) = 0;
    // Fills the 1 x 1 rectangle at (x, y).
    virtual void FillPixel(int x, int y, uint32_t colorRef) = 0;
};

// The 40-byte device-independent bitmap header describing the buffer.
struct SmoothLineBitmapHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0; // positive: rows stored bottom-up
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 24;
    uint32_t biCompression = 0; // uncompressed
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

class CSmoothLine {
public:
    static constexpr int kLevels = 256;

    // Width and height in pixels (the owner's client size); the width is
    // rounded up to a multiple of 4.
    CSmoothLine(int width, int height);
    virtual ~CSmoothLine();
    CSmoothLine(const CSmoothLine&) = delete;
    CSmoothLine& operator=(const CSmoothLine&) = delete;

    // Where the painter reports "Perhaps pDC is NULL!" (a message box in
    // the workstation).
    void SetMessageSink(std::function<void(const std::string&)> sink) { m_messageSink = std::move(sink); }

    void SetDC(CSmoothLineDevice* device);
    void ClearBuffer();
    void SetColor(uint32_t colorRef);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void MoveToBold(int x, int y);
    void LineToBold(int x, int y);

    // The level of a distance: 0 paints the full colour, 255 nothing.
    static int LevelOf(float distance);
    // The table of 256 distances the levels step at.
    static const float* LevelTable();

    int m_join = 1;
    SmoothLineBitmapHeader m_bmih;
    std::vector<uint8_t> m_bits; // blue, green, red per pixel, rows bottom-up
    int m_nB = 0;
    int m_nG = 0;
    int m_nR = 0;
    uint32_t m_crColor = 0;
    int m_nOffsetY = 0;
    int m_nOffsetX = 0;
    int m_nPrevOctant = -10;
    int m_ptStartX = 0, m_ptStartY = 0;
    int m_ptEndX = 0, m_ptEndY = 0;
    int m_nOctant = 0;
    CSmoothLineDevice* m_pDC = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nBytesPerPixel = 3;
    int m_nBufferSize = 0;

private:
    void SmoothLineTo(int x, int y, bool bold);
    void Plot(int u, int v, float distance, bool bold);

    std::function<void(const std::string&)> m_messageSink;
};
