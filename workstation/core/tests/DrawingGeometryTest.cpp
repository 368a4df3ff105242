/*
 * Checks drawing calculations that need no window: grid paper lines, the loop arrow, the dial
 * pointer, scroll bar positions and the screen size class. Results are whole pixels, so the
 * expected values pin down rounding and clamping as well as the formulas. For the grid, two
 * helpers reduce the line lists to offsets from the paper's left or top edge.
 */
#include "workstation/core/DrawingGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Keeps the order of the list, so a comparison also checks that lines run from left to right. A
// segment of zero length counts as neither vertical nor horizontal.
std::vector<int> VerticalOffsets(const std::vector<LineSegment>& lines, int left)
{
    std::vector<int> xs;
    for (const auto& line : lines) {
        if (line.x1 == line.x2 && line.y1 != line.y2)
            xs.push_back(line.x1 - left);
    }
    return xs;
}

std::vector<int> HorizontalOffsets(const std::vector<LineSegment>& lines, int top)
{
    std::vector<int> ys;
    for (const auto& line : lines) {
        if (line.y1 == line.y2 && line.x1 != line.x2)
            ys.push_back(line.y1 - top);
    }
    return ys;
}

} // namespace

TEST(DrawingGeometry, GridPaperOf100By40)
{
    const auto grid = MakeGridPaperLines(10, 5, 100, 40);
    std::vector<int> fine;
    // Fine lines come every 4 pixels, but each multiple of 20 belongs to the bold lines and is
    // left out here: 24 positions less 4 make 20 fine lines.
    for (int x = 4; x <= 96; x += 4) {
        if (x % 20 != 0)
            fine.push_back(x);
    }
    EXPECT_EQ(VerticalOffsets(grid.fine, 10), fine);
    EXPECT_EQ(HorizontalOffsets(grid.fine, 5), (std::vector<int> {4, 8, 12, 16, 24, 28, 32, 36}));
    EXPECT_EQ(VerticalOffsets(grid.bold, 10), (std::vector<int> {0, 20, 40, 60, 80, 100}));
    EXPECT_EQ(HorizontalOffsets(grid.bold, 5), (std::vector<int> {0, 20, 40}));
    // Lines run to the far edges.
    EXPECT_EQ(grid.bold.front(), (LineSegment {10, 5, 10, 45}));
    // The far corner is 10 + 100 = 110 across and 5 + 40 = 45 down. The bold list holds its
    // vertical lines first, so its last entry is the bottom edge.
    EXPECT_EQ(grid.bold.back(), (LineSegment {10, 45, 110, 45}));
}

TEST(DrawingGeometry, LoopArrow)
{
    // The two points are only about 0.42 apart, too close to give a direction, so a dot is
    // returned.
    const auto dot = MakeLoopArrow(3.7f, 2.2f, 4.0f, 2.5f);
    EXPECT_TRUE(dot.dot);
    EXPECT_EQ(dot.segments[0], (LineSegment {3, 2, 4, 3}));

    // The arrow has a fixed length: its segments end 2, 4 and 5 units from the start, however far
    // away the target is.
    const auto left = MakeLoopArrow(0, 0, -10, 0);
    ASSERT_FALSE(left.dot);
    EXPECT_EQ(left.segments[0], (LineSegment {0, 0, -2, 0}));
    EXPECT_EQ(left.segments[1], (LineSegment {-2, 0, -4, 0}));
    EXPECT_EQ(left.segments[2], (LineSegment {-4, 0, -5, 0}));

    const auto diagonal = MakeLoopArrow(0, 0, 30, 40); // unit step (0.6, 0.8)
    // Two unit steps give (1.2, 1.6), rounded to (1, 2); four give (2.4, 3.2), so (2, 3); five
    // give (3, 4).
    EXPECT_EQ(diagonal.segments[0], (LineSegment {0, 0, 1, 2}));
    EXPECT_EQ(diagonal.segments[2], (LineSegment {2, 3, 3, 4}));
}

TEST(DrawingGeometry, DialPointerTriangle)
{
    const auto corners = MakeDialPointerTriangle(100, 100, 0.0, 10);
    EXPECT_EQ(corners[0], (IntPoint {110, 100}));
    EXPECT_EQ(corners[1], (IntPoint {90, 100}));
    EXPECT_EQ(corners[2], (IntPoint {80, 100})); // the tip, two radii out
    // At angle 0 the tip points left; a quarter turn brings it up, to negative y, as y grows
    // downwards on the screen.
    const auto up = MakeDialPointerTriangle(0, 0, std::acos(-1.0) / 2, 10);
    EXPECT_EQ(up[2], (IntPoint {0, -20}));
}

TEST(DrawingGeometry, ScrollCodes)
{
    struct Case {
        int code;
        bool horizontal;
        bool handled;
        int pos;
    };
    const Case cases[] = {
        {kScrollLineUp, false, true, 9},      {kScrollLineDown, false, true, 11},
        {kScrollPageUp, false, true, 0},      {kScrollPageDown, false, true, 30},
        {kScrollThumbTrack, false, true, 77}, {kScrollThumbPosition, true, true, 77},
        {kScrollTop, true, true, 0},          {kScrollBottom, true, true, 81},
        {kScrollTop, false, false, 10},       {kScrollBottom, false, false, 10},
        {kScrollEnd, true, false, 10},        {kScrollEnd, false, false, 10},
    };
    for (const auto& c : cases) {
        // Each case starts afresh at position 10 in the range 0 to 100 with a page of 20. The
        // highest position is 100 - 20 + 1 = 81, and page up stops at 0 instead of -10. Top and
        // bottom are handled for the horizontal bar only.
        ScrollState state {0, 100, 20, 10, 77};
        EXPECT_EQ(ApplyScrollCode(state, c.horizontal, c.code), c.handled) << c.code;
        EXPECT_EQ(state.pos, c.pos) << c.code;
    }
    ScrollState nearEnd {0, 100, 20, 80, 0};
    ApplyScrollCode(nearEnd, false, kScrollPageDown);
    EXPECT_EQ(nearEnd.pos, 81);
}

TEST(DrawingGeometry, ScreenSizeClass)
{
    EXPECT_EQ(ScreenSizeClass(1280, 1024), 4);
    EXPECT_EQ(ScreenSizeClass(1280, 960), 3);
    EXPECT_EQ(ScreenSizeClass(1152, 864), 2);
    EXPECT_EQ(ScreenSizeClass(1024, 768), 1);
    // A size not listed falls back to class 1, so a higher class does not mean a larger screen.
    EXPECT_EQ(ScreenSizeClass(1920, 1080), 1);
}
