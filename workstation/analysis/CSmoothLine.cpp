/*
 * Shades pixels by their distance from an ideal line. SmoothLineTo turns a segment into the first
 * octant, walks it with an integer error term and passes distances to Plot, which looks up a level
 * and blends the pen colour into the buffer or, for bold lines, the device. Each segment continues
 * from the start point, octant and offsets the last one left, so MoveTo must open every polyline.
 * Call SetDC before SetColor, which selects the pen only on a device already set, and ClearBuffer
 * before normal lines, as the buffer starts out black.
 */
#include "workstation/analysis/CSmoothLine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

std::atomic<int> g_bSmoothLine {1};

namespace {

// The level of a distance x from the line's centre: how much of a pixel
// disc of diameter 1 a half-plane at x - 0.5 from its centre leaves
// uncovered, in 255ths (single precision throughout).
int LevelRule(float x)
{
    // Beyond 1 the argument of acos below would drop under -1 and give NaN.
    if (x < 0.0f || x >= 1.0f)
        return 255;
    // For x = 0.5, b is 0 and theta is pi/2, so A is half of P / 4 and the level is 255 - 127 =
    // 128.
    const float b = 0.5f - x;
    const float theta = std::acos(2.0f * b);
    const float P = 3.14159f;
    const float A = (P - theta) / 4.0f + std::sin(theta) * b / 2.0f;
    return 255 - static_cast<int>(255.0f * A / (P / 4.0f));
}

// Steps x from 0 to 1 and notes where the level changes, so entry i is the distance at which level
// i begins. LevelOf returns the index itself as the level, so the entries must ascend without a
// gap.
std::array<float, CSmoothLine::kLevels> BuildLevelTable()
{
    std::array<float, CSmoothLine::kLevels> table {};
    int count = 0;
    int previous = -1;
    for (float x = 0.0f; x <= 1.0f && count < CSmoothLine::kLevels; x += 0.000005f) {
        const int level = LevelRule(x);
        if (count == 0 || level != previous)
            table[count++] = x;
        previous = level;
    }
    // The stored table has 0.00001 where the rule gives 0.000005.
    table[1] = 0.00001f;
    return table;
}

const std::array<float, CSmoothLine::kLevels>& Levels()
{
    static const std::array<float, CSmoothLine::kLevels> table = BuildLevelTable();
    return table;
}

int OctantOf(int dx, int dy)
{
    // Diagonals count as flat. In every octant ToFirstOctant then gives u >= v >= 0, which the
    // walk in SmoothLineTo relies on.
    if (std::abs(dx) >= std::abs(dy)) {
        if (dx >= 0)
            return dy >= 0 ? 0 : 1;
        return dy < 0 ? 4 : 5;
    }
    if (dx >= 0)
        return dy < 0 ? 2 : 7;
    return dy < 0 ? 3 : 6;
}

void ToFirstOctant(int octant, int p, int q, int& u, int& v)
{
    switch (octant) {
    case 0:
        u = p;
        v = q;
        break;
    case 1:
        u = p;
        v = -q;
        break;
    case 2:
        u = -q;
        v = p;
        break;
    case 3:
        u = -q;
        v = -p;
        break;
    case 4:
        u = -p;
        v = -q;
        break;
    case 5:
        u = -p;
        v = q;
        break;
    case 6:
        u = q;
        v = -p;
        break;
    default:
        u = q;
        v = p;
        break;
    }
}

void FromFirstOctant(int octant, int u, int v, int& p, int& q)
{
    // Exact inverse of ToFirstOctant, so the two switches must change together: (3, -10) lies in
    // octant 2 and becomes (10, 3) there; here it turns back into p = 3, q = -10.
    switch (octant) {
    case 0:
        p = u;
        q = v;
        break;
    case 1:
        p = u;
        q = -v;
        break;
    case 2:
        p = v;
        q = -u;
        break;
    case 3:
        p = -v;
        q = -u;
        break;
    case 4:
        p = -u;
        q = -v;
        break;
    case 5:
        p = -u;
        q = v;
        break;
    case 6:
        p = -v;
        q = u;
        break;
    default:
        p = v;
        q = u;
        break;
    }
}

} // namespace

const float* CSmoothLine::LevelTable()
{
    return Levels().data();
}

int CSmoothLine::LevelOf(float d)
{
    // Horizontal and vertical lines have two rows at distance 0.5; this band gives both the same
    // level in spite of rounding.
    if (d > 0.48f && d < 0.51f)
        return 128;
    const auto& t = Levels();
    if (d >= t[kLevels - 1])
        return kLevels - 1;
    int lo = 0;
    int hi = kLevels - 1; // t[lo] <= d < t[hi]
    while (hi - lo > 1) {
        const int midIndex = (lo + hi) / 2;
        if (t[midIndex] <= d) {
            lo = midIndex;
        } else {
            hi = midIndex;
        }
    }
    return lo;
}

CSmoothLine::CSmoothLine(int width, int height)
{
    // A width of 10 becomes 12. With 3 bytes per pixel, a multiple of 4 pixels also makes each row
    // a multiple of 4 bytes, as bitmap rows must be, without padding.
    m_nWidth = width > 0 ? (width + 3) / 4 * 4 : 0;
    m_nHeight = std::max(height, 0);
    m_nBufferSize = m_nWidth * m_nHeight * m_nBytesPerPixel;
    m_bits.resize(static_cast<size_t>(m_nBufferSize));
    m_bmih.biWidth = m_nWidth;
    m_bmih.biHeight = m_nHeight;
    m_bmih.biSizeImage = static_cast<uint32_t>(m_nBufferSize);
    Levels();
}

CSmoothLine::~CSmoothLine() = default;

void CSmoothLine::SetDC(CSmoothLineDevice* device)
{
    if (device == nullptr && m_messageSink)
        m_messageSink("Perhaps pDC is NULL!");
    m_pDC = device;
}

void CSmoothLine::ClearBuffer()
{
    std::fill(m_bits.begin(), m_bits.end(), 0xFF);
}

void CSmoothLine::SetColor(uint32_t colorRef)
{
    m_crColor = colorRef;
    m_nR = static_cast<int>(colorRef & 0xFF);
    m_nG = static_cast<int>((colorRef >> 8) & 0xFF);
    m_nB = static_cast<int>((colorRef >> 16) & 0xFF);
    if (m_pDC)
        m_pDC->SelectSolidPen(colorRef);
}

void CSmoothLine::MoveTo(int x, int y)
{
    if (g_bSmoothLine.load(std::memory_order_relaxed) != 1) {
        if (m_pDC)
            m_pDC->MoveTo(x, y);
        return;
    }
    m_nOffsetX = m_nOffsetY = 0;
    m_nPrevOctant = -10;
    m_ptStartX = x;
    m_ptStartY = y;
}

void CSmoothLine::MoveToBold(int x, int y)
{
    MoveTo(x, y);
}

void CSmoothLine::LineTo(int x, int y)
{
    if (g_bSmoothLine.load(std::memory_order_relaxed) != 1) {
        if (m_pDC)
            m_pDC->LineTo(x, y);
        return;
    }
    SmoothLineTo(x, y, false);
}

void CSmoothLine::LineToBold(int x, int y)
{
    if (g_bSmoothLine.load(std::memory_order_relaxed) != 1) {
        if (m_pDC)
            m_pDC->LineTo(x, y);
        return;
    }
    SmoothLineTo(x, y, true);
}

void CSmoothLine::SmoothLineTo(int x, int y, bool bold)
{
    x += m_nOffsetX;
    y += m_nOffsetY;
    m_ptEndX = x;
    m_ptEndY = y;
    // Also keeps len2 below from being zero.
    if (m_ptStartX == m_ptEndX && m_ptStartY == m_ptEndY)
        return;

    // Joint adjustment: shift the segment by a pixel where it turns, so
    // consecutive segments meet without a gap or a double pixel.
    if (m_join == 1 && m_nPrevOctant != -10) {
        const int dX = m_ptEndX - m_ptStartX;
        const int dY = m_ptEndY - m_ptStartY;
        int sx = 0;
        int sy = 0;
        // The second row of a line lies at v - 1, and its side depends on the octant. Octant 0
        // fills y and y - 1, octant 1 y and y + 1; shifting a following octant 1 segment by sy =
        // -1 puts it on y - 1 and y again. Start and end move together, so the direction stays,
        // and the offsets carry the shift on to later points.
        switch (m_nPrevOctant) {
        case 0:
        case 7:
            if (dX > 0) {
                if (dY < 0)
                    sy = -1;
            } else {
                sx = -1;
                if (dY <= 0)
                    sy = -1;
            }
            break;
        case 1:
        case 2:
            if (dX > 0) {
                if (dY >= 0)
                    sy = 1;
            } else {
                sx = -1;
                if (dY > 0)
                    sy = 1;
            }
            break;
        case 3:
        case 4:
            if (dX > 0) {
                sx = 1;
                if (dY > 0)
                    sy = 1;
            } else if (dY > 0) {
                sy = 1;
            }
            break;
        default:
            if (dX > 0) {
                sx = 1;
                if (dY <= 0)
                    sy = -1;
            } else if (dY <= 0) {
                sy = -1;
            }
            break;
        }
        m_ptStartX += sx;
        m_ptEndX += sx;
        m_nOffsetX += sx;
        m_ptStartY += sy;
        m_ptEndY += sy;
        m_nOffsetY += sy;
    }

    const int dx = m_ptEndX - m_ptStartX;
    const int dy = m_ptEndY - m_ptStartY;
    m_nOctant = OctantOf(dx, dy);
    m_nPrevOctant = m_nOctant;
    int a = 0;
    int b = 0;
    ToFirstOctant(m_nOctant, dx, dy, a, b);

    const float len2 = static_cast<float>(a) * a + static_cast<float>(b) * b;
    // k turns the integer error into a perpendicular distance and w is the step from one row to
    // the next. For a horizontal line e = 0.5 and w = -1: rows 0 and -1 get distance 0.5, row 1
    // gets 1.5 and stays unpainted.
    const float e = static_cast<float>(a) * a / len2 - 0.5f;
    const float k = 1.0f / (2.0f * std::sqrt(len2));
    const float w = -2.0f * a * k;

    Plot(0, 0, e, bold);
    Plot(0, 1, w - e, bold);
    Plot(0, -1, w + e, bold);

    int px = 0;
    int py = 0;
    // The sign of d decides whether the row advances, and t equals 2 * (a * py - b * px). With a =
    // 10, b = 3, d starts at 4: px = 1 stays on row 0 with t = -6, then d = -2 moves px = 2 to row
    // 1 with t = 8.
    int d = a - 2 * b;
    int t = 0;
    // Stops one short of the end, where the next segment starts; blending a pixel twice would
    // darken it.
    while (px < a - 1) {
        if (d < 0) {
            t = d + a;
            ++px;
            ++py;
            d += 2 * a - 2 * b;
        } else {
            t = d - a;
            ++px;
            d -= 2 * b;
        }
        const float D = t * k + e;
        Plot(px, py, D, bold);
        Plot(px, py - 1, D + w, bold);
        if (bold)
            Plot(px, py + 1, w - D, bold);
    }

    m_ptStartX = m_ptEndX;
    m_ptStartY = m_ptEndY;
}

void CSmoothLine::Plot(int u, int v, float distance, bool bold)
{
    const int level = LevelOf(std::fabs(distance));
    int p = 0;
    int q = 0;
    FromFirstOctant(m_nOctant, u, v, p, q);
    int x = m_ptStartX + p;
    int y = m_ptStartY + q;
    // Points outside the buffer run along its edge.
    if (x < 0)
        x = 0;
    if (x >= m_nWidth)
        x = m_nWidth - 1;
    // Row 0 is excluded because the buffer is bottom-up: at height 100, y = 1 is row 99, the top
    // one, while y = 0 would be row 100, past the end.
    if (y <= 0)
        y = 1;
    if (y >= m_nHeight)
        y = m_nHeight - 1;
    const float c = static_cast<float>(level) / 255.0f;
    if (bold) {
        if (!m_pDC)
            return;
        const uint32_t old = m_pDC->GetPixel(x, y);
        const int oldR = static_cast<int>(old & 0xFF);
        const int oldG = static_cast<int>((old >> 8) & 0xFF);
        const int oldB = static_cast<int>((old >> 16) & 0xFF);
        // Level 0 gives the pen colour and 255 the old one; black at level 128 over 200 gives 100.
        const int r = static_cast<int>((oldR - m_nR) * c + m_nR);
        const int g = static_cast<int>((oldG - m_nG) * c + m_nG);
        const int bl = static_cast<int>((oldB - m_nB) * c + m_nB);
        m_pDC->FillPixel(x, y, MakeColorRef(r, g, bl));
        return;
    }
    if (m_nWidth <= 0 || m_nHeight <= 1 || x < 0 || y < 1)
        return;
    const size_t offset = 3 * (static_cast<size_t>(m_nHeight - y) * m_nWidth + x);
    if (offset + 2 >= m_bits.size())
        return;
    uint8_t* px = &m_bits[offset];
    px[0] = static_cast<uint8_t>(px[0] * c + m_nB * (1.0f - c));
    px[1] = static_cast<uint8_t>(px[1] * c + m_nG * (1.0f - c));
    px[2] = static_cast<uint8_t>(px[2] * c + m_nR * (1.0f - c));
}
