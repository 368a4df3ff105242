/*
 * Works out pixel positions for anchored controls and lists without touching a window.
 * MakeControlAnchor stores a control's distances from percentage points of the client area, and
 * ArrangeAnchoredRect adds them to the same points at a new size. Both must round alike, so that
 * the original size gives back the original rectangle.
 */
#include "workstation/controls/ControlGeometry.h"

#include <algorithm>

ControlAnchor MakeControlAnchor(int clientWidth, int clientHeight, const PixelRect& rect, AnchorPoint topLeft,
                                AnchorPoint bottomRight)
{
    if (bottomRight == kNoAnchor)
        bottomRight = topLeft;
    ControlAnchor anchor;
    anchor.topLeft = topLeft;
    anchor.bottomRight = bottomRight;
    anchor.topLeftMargin = {rect.left - clientWidth * topLeft.x / 100, rect.top - clientHeight * topLeft.y / 100};
    // A right edge at 390 in a client width of 400, anchored at 100 percent, gives a margin of
    // -10; at width 600 it lands on 590.
    anchor.bottomRightMargin = {rect.right - clientWidth * bottomRight.x / 100,
                                rect.bottom - clientHeight * bottomRight.y / 100};
    return anchor;
}

PixelRect ArrangeAnchoredRect(const ControlAnchor& anchor, int clientWidth, int clientHeight)
{
    return {clientWidth * anchor.topLeft.x / 100 + anchor.topLeftMargin.x,
            clientHeight * anchor.topLeft.y / 100 + anchor.topLeftMargin.y,
            clientWidth * anchor.bottomRight.x / 100 + anchor.bottomRightMargin.x,
            clientHeight * anchor.bottomRight.y / 100 + anchor.bottomRightMargin.y};
}

std::optional<std::array<PixelPoint, 3>> SortArrowTriangle(const PixelRect& textRect, bool ascending)
{
    const int q = textRect.Height() / 4;
    const int w = 2 * q;
    // A height below 4 makes q zero, which also means no arrow.
    if (textRect.Width() <= 3 * q || q <= 0)
        return std::nullopt;
    // For a rectangle from (0, 0) to (100, 16), q is 4 and the arrow spans x 90 to 98 and y 4 to
    // 12.
    PixelRect r {textRect.left + q / 2, textRect.top + q, textRect.right - q / 2, textRect.bottom - q};
    r.left = r.right - w;
    const int middle = (r.left + r.right) / 2;
    if (ascending)
        return std::array<PixelPoint, 3> {{{r.left, r.bottom}, {middle, r.top}, {r.right, r.bottom}}};
    return std::array<PixelPoint, 3> {{{r.left, r.top}, {middle, r.bottom}, {r.right, r.top}}};
}

int ColumnAtX(const std::vector<int>& columnWidths, int rowLeft, int x)
{
    int left = rowLeft;
    for (size_t column = 0; column < columnWidths.size(); ++column) {
        // Both ends count, so a shared border belongs to the left column: with widths 50 and 50
        // from 0, x = 50 is column 0.
        if (x >= left && x <= left + columnWidths[column])
            return static_cast<int>(column);
        left += columnWidths[column];
    }
    return -1;
}

std::vector<int> FitColumnWidths(const std::vector<int>& wanted, const std::vector<int>& least, int width)
{
    std::vector<int> widths(wanted.size());
    int total = 0;
    for (size_t c = 0; c < wanted.size(); ++c) {
        widths[c] = std::max(wanted[c], c < least.size() ? least[c] : 0);
        total += widths[c];
    }
    // Takes one pixel per round from the column with the most room, the leftmost on a tie. Wanted
    // {100, 50} with least {40, 50} and width 120 ends as {70, 50}.
    while (total > width) {
        size_t widest = widths.size();
        int spare = 0;
        for (size_t c = 0; c < widths.size(); ++c) {
            const int room = widths[c] - (c < least.size() ? least[c] : 0);
            if (room > spare) {
                spare = room;
                widest = c;
            }
        }
        // No column has room left; without this stop the index below would lie past the end.
        if (widest == widths.size())
            break;
        --widths[widest];
        --total;
    }
    return widths;
}
