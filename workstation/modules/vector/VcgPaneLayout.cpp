/*
 * Places texts, axes and a picture in integer pixels from text sizes given by the caller.
 * LayoutOverviewPlane works from the outside in: the value rows and title first, then the axes in
 * the room left between them, then the letters and picture that depend on the axes. It ends by
 * testing for overlaps and reports the outcome in clear without moving anything. LayoutPlanePage
 * places only two letters and a title, and shifts the title when it comes too near the lower
 * letter.
 */
#include "workstation/modules/vector/VcgPaneLayout.h"

#include <algorithm>

namespace {

constexpr int kInset_px = 3;   // from the quadrant's frame line
constexpr int kRowGap_px = 1;  // between rows of text
constexpr int kSideGap_px = 6; // between a left and a right text on a row
constexpr int kBandGap_px = 3; // between the rows and the axes
constexpr int kPictureWidth_px = 51;
constexpr int kPictureHeight_px = 69;

VcgRect At(int x, int y, const VcgSize& size)
{
    return {x, y, size.width, size.height};
}

bool FitOneRow(const VcgSize& a, const VcgSize& b, int width)
{
    return a.width + kSideGap_px + b.width <= width;
}

} // namespace

// right and bottom are the last pixels of the axes, hence the + 1 in the lengths. The 9 by 9 boxes
// at the arrows end on those same pixels.
void VcgAxisRects(const VcgOverviewPlane& p, VcgRect rects[4])
{
    rects[0] = {p.left, p.centreY, p.right - p.left + 1, 1};
    rects[1] = {p.right - 8, p.centreY - 4, 9, 9};
    rects[2] = {p.centreX, p.top, 1, p.bottom - p.top + 1};
    rects[3] = {p.centreX - 4, p.bottom - 8, 9, 9};
}

VcgOverviewPlane LayoutOverviewPlane(const VcgRect& quadrant, const VcgPlaneTexts& t)
{
    VcgOverviewPlane p;
    const VcgRect a {quadrant.x + kInset_px, quadrant.y + kInset_px, std::max(0, quadrant.width - 2 * kInset_px),
                     std::max(0, quadrant.height - 2 * kInset_px)};
    p.inside = a;
    const VcgSize& one = t.values[0];
    const VcgSize& two = t.values[1];
    const VcgSize& three = t.values[2];
    const VcgSize& four = t.values[3];

    // 1. III and IV at the top.
    p.values[2] = At(a.x, a.y, three);
    p.values[3] = FitOneRow(three, four, a.width) ? At(a.Right() - four.width, a.y, four)
                                                  : At(a.Right() - four.width, a.y + three.height + kRowGap_px, four);
    const int topBand = std::max(p.values[2].Bottom(), p.values[3].Bottom());

    // 2. The title at the bottom left, I and II above or beside it.
    p.title = At(a.x, a.Bottom() - t.title.height, t.title);
    int rowBottom = a.Bottom(); // the bottom of the row I stands on
    if (!FitOneRow(t.title, one, a.width))
        rowBottom = p.title.y - kRowGap_px;
    p.values[0] = At(a.Right() - one.width, rowBottom - one.height, one);
    const int rowTop = rowBottom == a.Bottom() ? std::min(p.title.y, p.values[0].y) : p.values[0].y;
    p.values[1] = rowBottom != a.Bottom() && FitOneRow(two, one, a.width)
                      ? At(a.x, rowBottom - two.height, two)
                      : At(a.x, rowTop - kRowGap_px - two.height, two);
    const int bottomBand = std::min({p.title.y, p.values[0].y, p.values[1].y});

    // 3. The axes between the rows.
    const int roomTop = topBand + kBandGap_px, roomBottom = bottomBand - kBandGap_px - 1;
    // The width sets the inset in both directions. A quadrant 240 by 240 at x = 0 gives inset 20
    // and d 20, so the horizontal axis runs from 40 to 199.
    const int inset = quadrant.width / 12;
    const int planeX = quadrant.x + inset, planeY = quadrant.y + inset;
    const int planeW = std::max(0, quadrant.width - 2 * inset), planeH = std::max(0, quadrant.height - 2 * inset);
    const int d = planeH / 10;
    p.centreX = planeX + planeW / 2;
    p.left = std::max(planeX + d, a.x);
    p.right = std::min(planeX + planeW - 1 - d, a.Right() - 1);
    p.top = std::max(planeY + d, roomTop);
    // The outer max keeps bottom from passing above top when the texts leave no room; the axis
    // then shrinks to one pixel.
    p.bottom = std::max(p.top, std::min(planeY + planeH - 1 - d, roomBottom));
    p.centreY = (p.top + p.bottom) / 2;

    // 4. The letters at the arrows, the picture in the corner.
    p.across = At(p.right + 1 - t.across.width, p.centreY - 5 - t.across.height, t.across);
    p.down = At(p.centreX + 5, p.bottom + 1 - t.down.height, t.down);
    int pictureWidth = std::min(kPictureWidth_px, p.centreX - 2 - a.x);
    const int pictureRoom = p.centreY - 2 - roomTop;
    // Width 51 needs height 69; with room for only 46 it shrinks to 46 * 51 / 69 = 34, whose
    // height is again 46.
    if (pictureWidth * kPictureHeight_px / kPictureWidth_px > pictureRoom)
        pictureWidth = pictureRoom * kPictureWidth_px / kPictureHeight_px;
    // With no room above the axis the width computed so far can be negative.
    pictureWidth = std::max(0, pictureWidth);
    p.picture = {a.x, roomTop, pictureWidth, pictureWidth * kPictureHeight_px / kPictureWidth_px};

    // Clear: everything inside, nothing over anything else.
    const VcgRect* items[] = {&p.values[0], &p.values[1], &p.values[2], &p.values[3],
                              &p.title,     &p.across,    &p.down,      &p.picture};
    VcgRect axes[4];
    VcgAxisRects(p, axes);
    p.clear = p.picture.width >= 24;
    for (const VcgRect* item : items) {
        p.clear = p.clear && a.Contains(*item);
        // Comparing addresses skips the item itself, which would otherwise count as an overlap.
        for (const VcgRect* other : items)
            p.clear = p.clear && (other == item || !item->Intersects(*other));
        for (const VcgRect& axis : axes)
            p.clear = p.clear && !item->Intersects(axis);
    }
    return p;
}

VcgPlanePage LayoutPlanePage(const VcgRect& r, const VcgSize& across, const VcgSize& down, const VcgSize& title)
{
    const int right = r.Right() - 1, b = r.Bottom() - 1;
    const int w = r.width, h = r.height;
    const int cx = r.x + w / 2, cy = r.y + h / 2;
    VcgPlanePage page;
    page.across = At(right - w / 30 - 8, cy - h / 30 - 8, across);
    page.down = At(cx + w / 50, b - h / 30 - 16, down);
    page.title = At(r.x + w / 100 + 4, b - h / 30 - 18, title);
    // Clear of the letter by 4 pixels: to the left while the pane's edge
    // allows, else up above the letter.
    const VcgRect clearance {page.down.x - 4, page.down.y - 2, page.down.width + 8, page.down.height + 4};
    if (page.title.Intersects(clearance)) {
        // With the pane at x = 0 and the clearance at 96, a title 60 wide moves to 36. One 95 wide
        // is held at 4, would end at 99, and so goes above the letter instead.
        const int left = std::max(r.x + 4, clearance.x - title.width);
        if (left + title.width <= clearance.x)
            page.title.x = left;
        else
            page.title.y = clearance.y - title.height;
    }
    return page;
}
