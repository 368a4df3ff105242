/*
 * Sets ellipse outlines and hatched triangles as single bits of the shared print bitmap.
 * DrawEllipseArc steps through one quadrant, and its points pass through mirroring and RotatePoint
 * to Plot, which alone maps page coordinates to bitmap bits. Rings and discs are repeated
 * outlines, while hatching goes to Plot directly. The raster order and line length come from
 * g_drawbmp, so the bitmap must be set up before anything is drawn.
 */
#include "cart/printer/StMapDrawing.h"

#include "cart/printer/PrintBitmap.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

void Plot(int x, int y)
{
    // Raster order 0 keeps x first and mirrors y against the line width in dots; the other order
    // swaps the two arguments without mirroring.
    if (g_drawbmp.rasterorder == 0)
        SetBitmapBit(x, g_drawbmp.bytesperline * 8 - y);
    else
        SetBitmapBit(y, x);
}

void PlotTurned(int cx, int cy, int dx, int dy, double angle)
{
    int point[2];
    RotatePoint(point, cx + dx, cy + dy, cx, cy, angle);
    Plot(point[0], point[1]);
}

void PlotQuadrants(int cx, int cy, int x, int y, int mode, double angle)
{
    // A mode outside 1 to 5 draws the whole ellipse, just as mode 1 does.
    const bool all = mode == 1 || mode < 1 || mode > 5;
    if (all || mode == 2)
        PlotTurned(cx, cy, x, -y, angle);
    if (all || mode == 3)
        PlotTurned(cx, cy, -x, -y, angle);
    if (all || mode == 4)
        PlotTurned(cx, cy, -x, y, angle);
    if (all || mode == 5)
        PlotTurned(cx, cy, x, y, angle);
}

} // namespace

void RotatePoint(int* out, int x, int y, int cx, int cy, double angle)
{
    // The early return hands integer points back exactly, without the truncation at the end of the
    // turned path.
    if (std::fabs(angle) < 0.01) {
        out[0] = x;
        out[1] = y;
        return;
    }
    const double a = angle * kPi / 180.0;
    const double dx = x - cx;
    const double dy = y - cy;
    // The y distance is multiplied by 4 before turning and the result divided by 4 again. With the
    // centre at (1060, 278), the point 960 to the right turned by 90 degrees lands 960 / 4 = 240
    // below it, at y = 518.
    out[0] = static_cast<int>(cx + dx * std::cos(a) - 4 * dy * std::sin(a));
    out[1] = static_cast<int>(cy + (4 * dy * std::cos(a) + dx * std::sin(a)) / 4);
}

void DrawEllipseArc(int cx, int cy, int rx, int ry, int mode, double angle)
{
    if (rx <= 0 || ry <= 0)
        return;
    // 64 bits are needed: half axes of 954 and 246 give rx2 * ry2 of about 5.5e10, beyond a 32-bit
    // int.
    const long long rx2 = static_cast<long long>(rx) * rx;
    const long long ry2 = static_cast<long long>(ry) * ry;
    long long x = 0;
    long long y = ry;
    long long d1 = ry2 - rx2 * ry + rx2 / 4;
    long long dx = 2 * ry2 * x;
    long long dy = 2 * rx2 * y;
    // While the outline is flatter than 45 degrees, x advances on each step and the sign of d1
    // decides whether y drops too. dx and dy hold the two slope terms, so they must be updated
    // before d1 uses them.
    while (dx < dy) {
        PlotQuadrants(cx, cy, static_cast<int>(x), static_cast<int>(y), mode, angle);
        if (d1 < 0) {
            ++x;
            dx += 2 * ry2;
            d1 += dx + ry2;
        } else {
            ++x;
            --y;
            dx += 2 * ry2;
            dy -= 2 * rx2;
            d1 += dx - dy + ry2;
        }
    }
    long long d2 = static_cast<long long>(ry2 * (x + 0.5) * (x + 0.5) + rx2 * (y - 1) * (y - 1) - rx2 * ry2);
    // On the steep part y drops on each step instead, and x advances only when d2 is not positive.
    // The loop includes y = 0, which closes the outline at the x axis.
    while (y >= 0) {
        PlotQuadrants(cx, cy, static_cast<int>(x), static_cast<int>(y), mode, angle);
        if (d2 > 0) {
            --y;
            dy -= 2 * rx2;
            d2 += rx2 - dy;
        } else {
            --y;
            ++x;
            dx += 2 * ry2;
            dy -= 2 * rx2;
            d2 += dx - dy + rx2;
        }
    }
}

void DrawEllipseRing(int cx, int cy, int r, int ry, int mode, double angle)
{
    for (int rx : {r - 6, r - 4, r - 2})
        DrawEllipseArc(cx, cy, rx, ry, mode, angle);
}

void FillEllipse(int cx, int cy, int rx, int n, int mode, double angle)
{
    for (int ry = 1; ry <= n; ++ry)
        DrawEllipseArc(cx, cy, rx, ry, mode, angle);
}

void HatchUnderPolyline(const int (*points)[2], int base, int level)
{
    // The area is the fan of triangles (base, level), point i, point i + 1;
    // each row that is a multiple of 8 is filled between its crossings.
    for (int i = 0; i < 5; ++i) {
        const double corners[3][2] = {{static_cast<double>(base), static_cast<double>(level)},
                                      {static_cast<double>(points[i][0]), static_cast<double>(points[i][1])},
                                      {static_cast<double>(points[i + 1][0]), static_cast<double>(points[i + 1][1])}};
        const int top = static_cast<int>(std::min({corners[0][1], corners[1][1], corners[2][1]}));
        const int bottom = static_cast<int>(std::max({corners[0][1], corners[1][1], corners[2][1]}));
        // Rounds up to the first hatch row inside the triangle: top = 278 gives 285 / 8 * 8 = 280.
        // Rows above 0 are skipped.
        for (int y = std::max(0, (top + 7) / 8 * 8); y <= bottom; y += 8) {
            double low = 1e9;
            double high = -1e9;
            for (int e = 0; e < 3; ++e) {
                const double* a = corners[e];
                const double* b = corners[(e + 1) % 3];
                if ((y < a[1] && y < b[1]) || (y > a[1] && y > b[1]))
                    continue;
                // A level edge lying on the row adds both its ends; the interpolation below would
                // divide by zero for it.
                if (a[1] == b[1]) {
                    low = std::min({low, a[0], b[0]});
                    high = std::max({high, a[0], b[0]});
                    continue;
                }
                const double x = a[0] + (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]);
                low = std::min(low, x);
                high = std::max(high, x);
            }
            for (int x = static_cast<int>(low); low <= high && x <= static_cast<int>(high); ++x)
                Plot(x, y);
        }
    }
}
