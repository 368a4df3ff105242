/*
 * Checks that drawing stays inside its clip area by painting deliberately oversized shapes and
 * reading single pixels back. The window tests read the screen after drawing through a client or
 * paint context; the memory tests read the context itself. ProcessPendingMessages runs before the
 * drawing so that the windows' own first paint is over and cannot cover the result. One test also
 * compares a whole 64 by 48 picture with a stored one.
 */
#include "cart/gui/tests/GuiFixture.h"

#include "cart/gui/PngFile.h"

#include <vector>

namespace {

class DrawTest : public GuiFixture {
protected:
    gal_pixel Screen(int x, int y) { return GetPixel(HDC_SCREEN, x, y); }
};

TEST_F(DrawTest, WindowDrawingStaysOutOfWindowsAboveAndOutsideItself)
{
    HWND lower = MakeMainWindow(0, 0, 200, 200, PIXEL_black);
    HWND upper = MakeMainWindow(100, 100, 200, 200, PIXEL_blue);
    ProcessPendingMessages();
    EXPECT_EQ(Screen(150, 150), PIXEL_blue);

    // The clock thread draws into the lower window while the upper one
    // covers part of it.
    HDC hdc = GetClientDC(lower);
    SetBrushColor(hdc, PIXEL_red);
    // The box starts at -50 and ends far beyond the 200-pixel window, so only clipping keeps it
    // off the upper window and the desktop.
    FillBox(hdc, -50, -50, 1000, 1000);
    SetPenColor(hdc, PIXEL_green);
    MoveTo(hdc, 0, 0);
    // The line runs through (50, 50) and also through (150, 150), which lies under the upper
    // window and must stay blue.
    LineTo(hdc, 500, 500);
    ReleaseDC(hdc);
    EXPECT_EQ(Screen(50, 50), PIXEL_green);  // on the diagonal, inside
    EXPECT_EQ(Screen(60, 10), PIXEL_red);    // inside, uncovered
    EXPECT_EQ(Screen(150, 150), PIXEL_blue); // covered by the upper window
    EXPECT_EQ(Screen(250, 10), PIXEL_black); // outside both: desktop

    // Moving the upper window away uncovers the lower one, which repaints.
    DestroyMainWindow(upper);
    ProcessPendingMessages();
    EXPECT_EQ(Screen(150, 150), PIXEL_black); // the lower window's background
    EXPECT_EQ(Screen(250, 250), PIXEL_black); // the desktop
    DestroyMainWindow(lower);
}

TEST_F(DrawTest, PaintIsClippedToTheInvalidArea)
{
    HWND main = MakeMainWindow(0, 0, 100, 100, PIXEL_black);
    // Uses up the first paint; otherwise the whole window would still be invalid and BeginPaint
    // would not be limited to the small rectangle.
    ProcessPendingMessages();
    RECT part {10, 10, 20, 20};
    InvalidateRect(main, &part, FALSE);
    HDC hdc = BeginPaint(main);
    SetBrushColor(hdc, PIXEL_yellow);
    FillBox(hdc, 0, 0, 100, 100);
    EndPaint(main, hdc);
    EXPECT_EQ(Screen(15, 15), PIXEL_yellow);
    EXPECT_EQ(Screen(25, 25), PIXEL_black);
    DestroyMainWindow(main);
}

TEST_F(DrawTest, ControlsDrawOnlyInsideThemselves)
{
    HWND main = MakeMainWindow(0, 0, 300, 300, PIXEL_black);
    HWND label = CreateWindow(CTRL_STATIC, "", WS_VISIBLE, 1, 50, 50, 20, 20, main, 0);
    ProcessPendingMessages();
    HDC hdc = GetClientDC(label);
    SetBrushColor(hdc, PIXEL_magenta);
    FillBox(hdc, -100, -100, 500, 500);
    // In client coordinates: with the label at (50, 50) this excludes screen pixels 50 to 59. So
    // (55, 55) keeps the first fill, while (65, 65), client (15, 15), takes the second.
    RECT inner {0, 0, 10, 10};
    ExcludeClipRect(hdc, &inner);
    SetBrushColor(hdc, PIXEL_cyan);
    FillBox(hdc, 0, 0, 20, 20);
    ReleaseDC(hdc);
    EXPECT_EQ(Screen(55, 55), PIXEL_magenta); // excluded from the second fill
    EXPECT_EQ(Screen(65, 65), PIXEL_cyan);
    EXPECT_EQ(Screen(49, 49), PIXEL_black);
    EXPECT_EQ(Screen(70, 70), PIXEL_black);
    DestroyMainWindow(main);
}

// Lines, frames, boxes, clipping and a stretched picture in a memory DC,
// against a small reference image (the pixels matter here).
TEST_F(DrawTest, PrimitivesMatchTheReference)
{
    HDC mem = CreateMemDC(64, 48);
    ASSERT_NE(mem, HDC_INVALID);
    SetBrushColor(mem, PIXEL_black);
    FillBox(mem, 0, 0, 64, 48);
    SetPenColor(mem, PIXEL_lightgray);
    Rectangle(mem, 2, 2, 61, 45);
    SetPenColor(mem, PIXEL_yellow);
    MoveTo(mem, 4, 4);
    LineTo(mem, 59, 43);
    SetPenWidth(mem, 3);
    SetPenColor(mem, PIXEL_green);
    MoveTo(mem, 4, 40);
    LineTo(mem, 30, 40);
    SetPenWidth(mem, 1);
    RECT clip {10, 10, 30, 30};
    ClipRectIntersect(mem, &clip);
    SetBrushColor(mem, PIXEL_red);
    // Only the overlap with the clip turns red: x 10 to 29, y 10 to 19.
    FillBox(mem, 0, 0, 64, 20);
    // Lifts the clip. The picture from x 40 and the circle around x 48 lie right of it and would
    // not appear.
    SelectClipRect(mem, nullptr);
    BITMAP picture;
    ASSERT_EQ(LoadBitmapFromFile(mem, &picture, TEST_DATA_DIR "/rgb24.bmp"), ERR_BMP_OK);
    FillBoxWithBitmap(mem, 40, 8, 18, 12, &picture);
    UnloadBitmap(&picture);
    SetBrushColor(mem, PIXEL_blue);
    FillCircle(mem, 48, 32, 5);

    // The screen shows it through a copy.
    BitBlt(mem, 0, 0, 64, 48, HDC_SCREEN, 100, 100, 0);
    std::vector<uint32_t> got(64 * 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            got[static_cast<size_t>(y) * 64 + x] = GetPixel(mem, x, y);
    EXPECT_EQ(Screen(100 + 20, 100 + 15), got[15 * 64 + 20]);
    DeleteMemDC(mem);

    // Written before the comparison, whose ASSERT lines can end the test, so a failed run leaves
    // its picture to look at.
    WritePng(SnapshotPath("primitives.png"), 64, 48, got.data(), 64);
    int w = 0, h = 0;
    std::vector<uint32_t> reference;
    ASSERT_TRUE(ReadPng(TEST_DATA_DIR "/primitives.png", &w, &h, &reference));
    // The sizes must match before the loop below, which indexes reference by the length of got.
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    int differing = 0;
    for (size_t i = 0; i < got.size(); ++i)
        differing += got[i] != reference[i];
    EXPECT_EQ(differing, 0) << "compare " << SnapshotPath("primitives.png");
}

TEST_F(DrawTest, TextIsClippedToItsRectangle)
{
    HDC mem = CreateMemDC(100, 40);
    SetBrushColor(mem, PIXEL_black);
    FillBox(mem, 0, 0, 100, 40);
    SetTextColor(mem, PIXEL_lightwhite);
    SetBkMode(mem, BM_TRANSPARENT);
    RECT box {10, 10, 40, 30};
    DrawText(mem, "WWWWWWWWWWWW", -1, &box, DT_LEFT | DT_SINGLELINE);
    // Guards against passing with no text drawn, when the loop would find nothing to check.
    bool inside = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) {
            gal_pixel p = GetPixel(mem, x, y);
            if (p != PIXEL_black) {
                EXPECT_TRUE(PtInRect(box, x, y)) << x << "," << y;
                inside = true;
            }
        }
    EXPECT_TRUE(inside);
    // Only the measure, nothing drawn.
    RECT calc {0, 0, 1000, 0};
    int height = DrawText(mem, "one\ntwo", -1, &calc, DT_CALCRECT);
    EXPECT_EQ(height, 2 * GetFontHeight(mem));
    // The rectangle starts at top 0, so the measured bottom equals the height of the two lines.
    EXPECT_EQ(calc.bottom, height);
    DeleteMemDC(mem);
}

} // namespace
