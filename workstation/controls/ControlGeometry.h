#pragma once

// Geometry of the resizable dialog's anchored controls, the list header's
// sort arrow and the list's cell hit test. Integer pixels throughout.

#include <array>
#include <optional>
#include <vector>

struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const PixelRect&) const = default;
};

struct PixelPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PixelPoint&) const = default;
};

// An anchor point as percent of the client width and height; (-1, -1) for
// none (a bottom-right anchor of none means the top-left one).
struct AnchorPoint {
    int x = 0;
    int y = 0;
    bool operator==(const AnchorPoint&) const = default;
};
inline constexpr AnchorPoint kAnchorTopLeft {0, 0};
inline constexpr AnchorPoint kAnchorTopRight {100, 0};
inline constexpr AnchorPoint kAnchorBottomLeft {0, 100};
inline constexpr AnchorPoint kAnchorBottomRight {100, 100};
inline constexpr AnchorPoint kAnchorCentre {50, 50};
inline constexpr AnchorPoint kNoAnchor {-1, -1};

struct ControlAnchor {
    AnchorPoint topLeft;
    AnchorPoint bottomRight;
    PixelPoint topLeftMargin;
    PixelPoint bottomRightMargin;
};

// Results: the anchor of a control at `rect` in a client area of the size
// given; margins keep the control's distance to its anchor points.
ControlAnchor MakeControlAnchor(int clientWidth, int clientHeight, const PixelRect& rect, AnchorPoint topLeft,
                                AnchorPoint bottomRight);
// Results: the control's rectangle for a client area of the size given.
PixelRect ArrangeAnchoredRect(const ControlAnchor& anchor, int clientWidth, int clientHeight);

// Results: the corners of the header's sort arrow in a column's text
// rectangle (right end, pointing up when ascending); none when the rectangle
// is too narrow (width <= 3 * height / 4).
std::optional<std::array<PixelPoint, 3>> SortArrowTriangle(const PixelRect& textRect, bool ascending);

// Results: the column whose span [left, left + width] holds x, counting the
// columns' widths from rowLeft; -1 when none does.
int ColumnAtX(const std::vector<int>& columnWidths, int rowLeft, int x);

// What a list's cell takes beside its text; a narrower cell cuts its text
// short with an ellipsis.
constexpr int kListCellMargins_px = 10;

// Results: the columns' widths for a table `width` pixels wide, each as
// `wanted` and at least `least`: what the least widths raise the row by is
// taken back from the columns with the most to spare. The row stays wider
// than `width` only where the least widths alone are.
std::vector<int> FitColumnWidths(const std::vector<int>& wanted, const std::vector<int>& least, int width);
