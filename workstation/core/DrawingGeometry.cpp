/*
 * Computes line coordinates, scroll positions and a screen class as plain numbers, without drawing
 * anything. The functions share no state and do not call one another; ApplyScrollCode alone
 * changes its argument, the others return new values. Rounding differs by shape: the triangle's
 * corners are truncated, the arrow's segment ends go through RoundToInt.
 */
#include "workstation/core/DrawingGeometry.h"

#include "workstation/core/NumberUtils.h"

#include <algorithm>
#include <cmath>

GridPaperLines MakeGridPaperLines(int left, int top, int width, int height)
{
    GridPaperLines lines;
    const int right = left + width;
    const int bottom = top + height;
    // The count is width / 4 + 1, so both edges get a line when the width divides evenly. At width
    // 40, i runs from 0 to 10 and skips 0, 5 and 10, where the bold lines at 0, 20 and 40 fall.
    // The 5 is kGridBold_px / kGridFine_px and must change with them.
    for (int i = 0; i < (width + kGridFine_px) / kGridFine_px; ++i) {
        if (i % 5 != 0)
            lines.fine.push_back({left + kGridFine_px * i, top, left + kGridFine_px * i, bottom});
    }
    for (int j = 0; j < (height + kGridFine_px) / kGridFine_px; ++j) {
        if (j % 5 != 0)
            lines.fine.push_back({left, top + kGridFine_px * j, right, top + kGridFine_px * j});
    }
    for (int i = 0; i < (width + kGridBold_px) / kGridBold_px; ++i)
        lines.bold.push_back({left + kGridBold_px * i, top, left + kGridBold_px * i, bottom});
    for (int j = 0; j < (height + kGridBold_px) / kGridBold_px; ++j)
        lines.bold.push_back({left, top + kGridBold_px * j, right, top + kGridBold_px * j});
    return lines;
}

std::array<IntPoint, 3> MakeDialPointerTriangle(int centreX, int centreY, double angle_rad, int radius)
{
    const double r = radius;
    const double pi = std::acos(-1.0);
    auto corner = [&](double a, double scale) {
        return IntPoint {static_cast<int>(centreX + scale * r * std::cos(a)),
                         static_cast<int>(centreY + scale * r * std::sin(a))};
    };
    return {corner(-angle_rad, 1.0), corner(pi - angle_rad, 1.0), corner(angle_rad + pi, 2.0)};
}

LoopArrow MakeLoopArrow(float x1, float y1, float x2, float y2)
{
    LoopArrow arrow;
    const double dx = static_cast<double>(x2) - x1;
    const double dy = static_cast<double>(y2) - y1;
    const double d = std::sqrt(dx * dx + dy * dy);
    const double length = d >= 1.0 ? d : 1.0;
    if (length < 2.0) {
        arrow.dot = true;
        const int x = static_cast<int>(x1);
        const int y = static_cast<int>(y1);
        // A dot is stored as a one-pixel diagonal in the first segment; the other two stay zero,
        // so test dot before drawing them.
        arrow.segments[0] = {x, y, x + 1, y + 1};
        return arrow;
    }
    double ux = std::fabs(dx) / length;
    double uy = std::fabs(dy) / length;
    if (!(x1 < x2))
        ux = -ux;
    if (!(y1 < y2))
        uy = -uy;
    // Distances from point 1 at which the segments meet. From (0, 0) to (3, 4) the unit step is
    // (0.6, 0.8) and the ends are (1, 2), (2, 3) and (3, 4). The mark is 5 long whatever the
    // distance, so it passes point 2 when the points are closer.
    const double steps[4] = {0.0, 2.0, 4.0, 5.0};
    for (int k = 0; k < 3; ++k) {
        arrow.segments[k] = {RoundToInt(x1 + steps[k] * ux), RoundToInt(y1 + steps[k] * uy),
                             RoundToInt(x1 + steps[k + 1] * ux), RoundToInt(y1 + steps[k + 1] * uy)};
    }
    return arrow;
}

bool ApplyScrollCode(ScrollState& state, bool horizontal, int code)
{
    // max is inclusive: with max 99 and page 10 the last position is 90, showing 90 to 99.
    const int highest = state.max + 1 - state.page;
    switch (code) {
    case kScrollLineUp:
        state.pos = std::max(state.min, state.pos - 1);
        return true;
    case kScrollLineDown:
        state.pos = std::min(highest, state.pos + 1);
        return true;
    case kScrollPageUp:
        state.pos = std::max(state.min, state.pos - state.page);
        return true;
    case kScrollPageDown:
        state.pos = std::min(highest, state.pos + state.page);
        return true;
    case kScrollThumbPosition:
    case kScrollThumbTrack:
        // Taken without clamping, so the caller must fill trackPos before the call.
        state.pos = state.trackPos;
        return true;
    case kScrollTop:
        if (!horizontal)
            return false;
        state.pos = state.min;
        return true;
    case kScrollBottom:
        if (!horizontal)
            return false;
        state.pos = highest;
        return true;
    default:
        return false;
    }
}

int ScreenSizeClass(int width, int height)
{
    switch (width) {
    case 1024:
        return 1;
    case 1152:
        return 2;
    case 1280:
        // Height matters at this width alone: 1280 by 1024 is class 4.
        return height == 960 ? 3 : 4;
    default:
        return 1;
    }
}
