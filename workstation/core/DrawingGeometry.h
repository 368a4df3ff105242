#pragma once

// The geometry behind the shared drawing and window utilities: which lines
// make the ECG grid paper, the dial pointer and the loop direction mark,
// how a scroll code moves a scroll bar, and the screen-size class. The wx
// layer (ui/DrawingUtils.h) only draws what these give.

#include <array>
#include <vector>

struct LineSegment {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    bool operator==(const LineSegment&) const = default;
};

struct GridPaperLines {
    std::vector<LineSegment> fine; // drawn first, RGB (255, 224, 223)
    std::vector<LineSegment> bold; // drawn over them, RGB (240, 143, 143)
};

// Pixel spacing of the grid paper: small and large squares.
inline constexpr int kGridFine_px = 4;
inline constexpr int kGridBold_px = 20;

// Results: the lines of grid paper over the rectangle: fine lines every 4
// pixels without every fifth, bold lines every 20 pixels, each from the
// left or top edge to the right or bottom edge (left + width, top + height).
GridPaperLines MakeGridPaperLines(int left, int top, int width, int height);

struct IntPoint {
    int x = 0;
    int y = 0;
    bool operator==(const IntPoint&) const = default;
};

// Results: the corners of the dial pointer's triangle for a pointer at
// `angle_rad` with the circle radius `radius`: two corners on the circle at
// right angles to the pointer, the tip two radii out, truncated toward zero.
std::array<IntPoint, 3> MakeDialPointerTriangle(int centreX, int centreY, double angle_rad, int radius);

// The direction mark of a vector loop from point 1 to point 2: a dot when
// the points are less than 2 pixels apart, otherwise three segments of
// lengths 2, 2 and 1 along the way (drawn with the first, second and third
// pen), ends rounded half away from zero.
struct LoopArrow {
    bool dot = false;
    LineSegment segments[3];
};
LoopArrow MakeLoopArrow(float x1, float y1, float x2, float y2);

// A scroll bar's state as the scroll functions see it.
struct ScrollState {
    int min = 0;
    int max = 0;
    int page = 0;
    int pos = 0;
    int trackPos = 0;
};

// Scroll codes.
enum ScrollCode : int {
    kScrollLineUp = 0,
    kScrollLineDown = 1,
    kScrollPageUp = 2,
    kScrollPageDown = 3,
    kScrollThumbPosition = 4,
    kScrollThumbTrack = 5,
    kScrollTop = 6,    // horizontal bar: the left end
    kScrollBottom = 7, // horizontal bar: the right end
    kScrollEnd = 8,
};

// Applies a scroll code to the state. The highest position is max + 1 -
// page. Codes 6 and 7 act on the horizontal bar only; codes above 7 change
// nothing. Results: true when the code was handled (the position written).
bool ApplyScrollCode(ScrollState& state, bool horizontal, int code);

// Results: the screen-size class of a display mode: 1024 wide 1, 1152 wide
// 2, 1280 wide 3 at 960 high and 4 otherwise, every other width 1.
int ScreenSizeClass(int width, int height);
