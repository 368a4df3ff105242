#pragma once

// Where the VCG window's loop pane puts its texts, from their sizes in the
// fonts it draws them in, so that at every size the window allows each
// text lies whole inside its quadrant (the overview) or its pane (a plane
// page), clear of the other texts, the axis letters, the axes and the
// frame lines. The pane measures and draws; this places.
//
// A plane of the overview, inside its quadrant less 3 pixels (clear of the
// frame line and of the pressed look's lines):
// 1. The quadrant values III (left) and IV (right) stand at the top, on one
//    row when both fit with room between them, else III above IV.
// 2. The title stands at the bottom left, I (right) on its row when both
//    fit, else above it; II (left) on I's row when both fit, else above.
// 3. The axes take the room between: where the plain geometry fits (the
//    plane the quadrant inset by a twelfth of its width, the axes' ends a
//    tenth of its height in) as it draws them, shortened where it does
//    not; they cross half way down the vertical axis.
// 4. The horizontal axis' letter stands above its arrow's tip, the
//    vertical one's right of its arrow; the orientation picture in the top
//    left corner below the values, clear of both axes, at most 51 x 69.

struct VcgRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int Right() const { return x + width; } // first column past it
    int Bottom() const { return y + height; }
    bool Empty() const { return width <= 0 || height <= 0; }
    bool Contains(const VcgRect& r) const
    {
        return r.x >= x && r.y >= y && r.Right() <= Right() && r.Bottom() <= Bottom();
    }
    bool Intersects(const VcgRect& r) const
    {
        return !Empty() && !r.Empty() && r.x < Right() && x < r.Right() && r.y < Bottom() && y < r.Bottom();
    }
    bool operator==(const VcgRect&) const = default;
};

struct VcgSize {
    int width = 0;
    int height = 0;
};

// The sizes of a plane's texts in the fonts they are drawn in.
struct VcgPlaneTexts {
    VcgSize values[4]; // the quadrant values "I: ..." to "IV: ..."
    VcgSize title;
    VcgSize across; // the horizontal lead's letter
    VcgSize down;   // the vertical lead's letter
};

struct VcgOverviewPlane {
    VcgRect inside; // the quadrant less 3 pixels: where everything stays
    VcgRect values[4];
    VcgRect title;
    VcgRect across;
    VcgRect down;
    VcgRect picture;
    // The axes: the horizontal one from (left, centreY) to its arrow's tip
    // at (right, centreY), the vertical one from (centreX, top) to its tip
    // at (centreX, bottom); the loops start from where they cross.
    int centreX = 0;
    int centreY = 0;
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    // Every text and the picture lie inside, clear of each other and of
    // the axes and their arrows.
    bool clear = false;
};

// Results: the plane's layout in the quadrant (client pixels, the frame
// line on its outer pixels).
VcgOverviewPlane LayoutOverviewPlane(const VcgRect& quadrant, const VcgPlaneTexts& texts);

// The rectangles of a plane's axes and their arrows (for clearance tests).
void VcgAxisRects(const VcgOverviewPlane& plane, VcgRect rects[4]);

// A plane page: its letters where the plain geometry puts them on the
// plane's rectangle, the title at its bottom left, moved left and then up
// to keep clear of the vertical axis' letter.
struct VcgPlanePage {
    VcgRect across;
    VcgRect down;
    VcgRect title;
};
VcgPlanePage LayoutPlanePage(const VcgRect& plane, const VcgSize& across, const VcgSize& down, const VcgSize& title);
