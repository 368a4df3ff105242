// Where the VCG loop pane puts its texts. Text sizes are about what the
// window's fonts give (8-point values about 60 x 13, the bold title 80 x 15
// in English, 36 x 15 in Chinese), and the quadrants those of the overview
// at the workstation's smallest window (93 x 209), at 800 x 600 (93 x 254),
// at 1024 x 768 (205 x 337) and at 1280 x 1000 (333 x 453).
//
// What went wrong before: in narrow quadrants the values III and IV (and II
// and I) ran into each other and over the divider into the next quadrant,
// the titles sat on the frame lines and "Horizontal" was cut off at the
// bottom; on a plane page "Right sagittal" covered the "Y" of its axis.
#include "workstation/modules/vector/VcgPaneLayout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

VcgPlaneTexts Texts(int valueWidth, int valueHeight, int titleWidth, int titleHeight)
{
    VcgPlaneTexts t;
    // I to IV: "I: 96.91%", "II: 0.46%", "III: 12.27%", "IV: 64.14%".
    const int widths[4] = {valueWidth, valueWidth - 8, valueWidth + 4, valueWidth + 2};
    for (int i = 0; i < 4; ++i)
        t.values[i] = {widths[i], valueHeight};
    t.title = {titleWidth, titleHeight};
    t.across = {8, valueHeight};
    t.down = {8, valueHeight};
    return t;
}

struct Sizes {
    const char* name;
    VcgPlaneTexts texts;
};

const Sizes kSizes[] = {
    {"English 8 pt", Texts(56, 13, 80, 15)},
    {"Chinese 8 pt", Texts(56, 13, 36, 15)},
    {"English 9 pt", Texts(62, 15, 84, 17)},
};

const VcgRect kQuadrants[] = {{5, 5, 93, 209}, {100, 5, 93, 254}, {5, 174, 205, 337}, {341, 5, 333, 453}};

// Independently of the layout's own verdict: every text and the picture
// inside the quadrant, off its frame line and the pressed look's lines (2
// pixels in), clear of one another and of the axes as they are drawn.
TEST(VcgPaneLayout, EveryTextStandsWholeInsideItsQuadrantClearOfTheOthers)
{
    for (const Sizes& sizes : kSizes)
        for (const VcgRect& q : kQuadrants) {
            SCOPED_TRACE(std::string(sizes.name) + " in " + std::to_string(q.width) + "x" + std::to_string(q.height));
            const VcgOverviewPlane p = LayoutOverviewPlane(q, sizes.texts);
            EXPECT_TRUE(p.clear);
            const VcgRect inside {q.x + 2, q.y + 2, q.width - 4, q.height - 4};
            const VcgRect items[] = {p.values[0], p.values[1], p.values[2], p.values[3],
                                     p.title,     p.across,    p.down,      p.picture};
            // The axes: the lines and the arrows' spans.
            const VcgRect axes[] = {{p.left, p.centreY, p.right - p.left + 1, 1},
                                    {p.right - 8, p.centreY - 4, 9, 9},
                                    {p.centreX, p.top, 1, p.bottom - p.top + 1},
                                    {p.centreX - 4, p.bottom - 8, 9, 9}};
            for (size_t i = 0; i < std::size(items); ++i) {
                EXPECT_TRUE(inside.Contains(items[i])) << i;
                for (size_t j = i + 1; j < std::size(items); ++j)
                    EXPECT_FALSE(items[i].Intersects(items[j])) << i << " over " << j;
                for (const VcgRect& axis : axes)
                    EXPECT_FALSE(items[i].Intersects(axis)) << i;
            }
            for (const VcgRect& axis : axes)
                EXPECT_TRUE(inside.Contains(axis));
            // The values lie on their sides of the vertical axis' line: I
            // and IV right, II and III left; III and IV above the crossing,
            // I and II below it.
            EXPECT_LT(p.values[1].x, p.centreX);
            EXPECT_LT(p.values[2].x, p.centreX);
            EXPECT_GT(p.values[0].Right(), p.centreX);
            EXPECT_GT(p.values[3].Right(), p.centreX);
            EXPECT_LT(p.values[2].Bottom(), p.centreY);
            EXPECT_LT(p.values[3].Bottom(), p.centreY);
            EXPECT_GT(p.values[0].y, p.centreY);
            EXPECT_GT(p.values[1].y, p.centreY);
            EXPECT_GE(p.picture.width, 30);
            EXPECT_EQ(p.picture.height, p.picture.width * 69 / 51);
        }
}

// The workstation's smallest overview, English: III and IV, II and I do
// not fit side by side in 87 pixels, and neither does I beside the title,
// so they stack. By hand: inside (8, 8)-(95, 211); III at the top left,
// IV right-aligned on the next row; the title at the bottom left, I
// right-aligned on the row above it, II on the row above that.
TEST(VcgPaneLayout, ANarrowQuadrantStacksTheValues)
{
    const VcgOverviewPlane p = LayoutOverviewPlane({5, 5, 93, 209}, Texts(56, 13, 80, 15));
    EXPECT_EQ(p.values[2], (VcgRect {8, 8, 60, 13}));
    EXPECT_EQ(p.values[3], (VcgRect {95 - 58, 22, 58, 13}));
    EXPECT_EQ(p.title, (VcgRect {8, 211 - 15, 80, 15}));
    EXPECT_EQ(p.values[0], (VcgRect {95 - 56, 196 - 1 - 13, 56, 13}));
    EXPECT_EQ(p.values[1], (VcgRect {8, 182 - 1 - 13, 48, 13}));
    // The vertical axis runs from 3 pixels below IV to 3 above II.
    EXPECT_EQ(p.top, 35 + 3);
    EXPECT_EQ(p.bottom, 168 - 3 - 1);
}

// A wide quadrant keeps the values two to a row, I on the title's row, and
// the axes where the plain geometry puts them: the plane inset by 333 / 12
// = 27, its ends 399 / 10 = 39 further in.
TEST(VcgPaneLayout, AWideQuadrantKeepsTheValuesTwoToARowAndThePlainAxes)
{
    const VcgOverviewPlane p = LayoutOverviewPlane({341, 5, 333, 453}, Texts(56, 13, 80, 15));
    EXPECT_EQ(p.values[2].y, p.values[3].y);
    EXPECT_EQ(p.values[3].Right(), 341 + 333 - 3);
    EXPECT_EQ(p.values[0].Bottom(), p.title.Bottom());
    EXPECT_EQ(p.values[1].Bottom(), p.title.y - 1);
    EXPECT_EQ(p.top, 5 + 27 + 39);
    EXPECT_EQ(p.bottom, 5 + 27 + 399 - 1 - 39);
    EXPECT_EQ(p.left, 341 + 27 + 39);
    EXPECT_EQ(p.right, 341 + 27 + 279 - 1 - 39);
    EXPECT_EQ(p.centreX, 341 + 27 + 279 / 2);
}

// A plane page 188 pixels wide (the workstation's smallest): the title at
// (5 + 1 + 4, 425 - 14 - 18) would cover the vertical axis' letter at
// (99 + 3, 425 - 14 - 16); there is no room left of it, so it goes above.
// In a wide page it stays where it was.
TEST(VcgPaneLayout, APlanePageTitleKeepsClearOfTheVerticalAxisLetter)
{
    const VcgPlanePage narrow = LayoutPlanePage({5, 5, 188, 421}, {8, 16}, {8, 16}, {95, 16});
    EXPECT_EQ(narrow.down, (VcgRect {102, 395, 8, 16}));
    EXPECT_EQ(narrow.title, (VcgRect {10, 395 - 2 - 16, 95, 16}));
    EXPECT_FALSE(narrow.title.Intersects(narrow.down));

    const VcgPlanePage wide = LayoutPlanePage({5, 5, 412, 676}, {8, 16}, {8, 16}, {95, 16});
    EXPECT_EQ(wide.title, (VcgRect {5 + 4 + 4, 680 - 22 - 18, 95, 16}));
    EXPECT_FALSE(wide.title.Intersects(wide.down));
}

} // namespace
