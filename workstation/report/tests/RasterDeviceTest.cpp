// The display-free picture device: the template engine's page drawn into
// picture files and compared with the PDF device's rendering of the same
// page, the file formats, and failures that must be reported.

#include "PictureDeviceChecks.h"

#include "workstation/report/CRasterSurface.h"

#include <filesystem>
#include <gtest/gtest.h>

class RasterDeviceTest : public ::testing::Test {
protected:
    TempFolder folder {"raster"};
};

TEST_F(RasterDeviceTest, PageOfEveryElementMatchesThePdfRendering)
{
    if (!ToolAvailable("pdftoppm")) {
        GTEST_SKIP() << "pdftoppm (poppler-utils) is needed";
    }
    ASSERT_NO_FATAL_FAILURE(DrawEveryElementPage(folder, CRasterSurface::Maker()));
    ExpectPictureMatchesPdf(folder);
}

TEST_F(RasterDeviceTest, ExtensionsChooseTheFormatAndFilesReadBack)
{
    CRasterSurface dc;
    ASSERT_TRUE(dc.Create(64, 32));
    dc.SelectPen({kPenSolid, 2, Rgb(255, 0, 0)});
    dc.MoveTo(0, 0);
    dc.LineTo(63, 31);
    dc.FillSolidRect({40, 2, 60, 12}, Rgb(0, 0, 255));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.JPG", "\xFF\xD8"}, {"b.jpeg", "\xFF\xD8"}, {"c.Png", "\x89PNG"},    {"d.bmp", "BM"},
        {"e.TIFF", "II*"},     {"f.gif", "GIF89a"},    {"g.bmp.png", "\x89PNG"}};
    ASSERT_NO_FATAL_FAILURE(ExpectFormatsByExtension(dc, folder, cases));
    // PNG and BMP come back pixel for pixel, JPEG close to it.
    const RgbImage drawn = dc.Snapshot();
    for (const char* name : {"c.Png", "d.bmp", "a.JPG"}) {
        RgbImage back;
        ASSERT_TRUE(LoadPictureFile(folder.File(name), back)) << name;
        ASSERT_EQ(back.width, 64);
        ASSERT_EQ(back.height, 32);
        EXPECT_LE(DifferentShare(back, drawn, name[0] == 'a' ? 64 : 0), 0.01) << name;
    }
    EXPECT_FALSE(dc.SaveImage(folder.File("page.txt"), 100));
    EXPECT_FALSE(dc.SaveImage(folder.File("page"), 100));
    // A write that fails is reported, and leaves nothing behind.
    EXPECT_FALSE(dc.SaveImage(folder.File("no/such/folder/page.png"), 100));
    EXPECT_FALSE(std::filesystem::exists(folder.File("no")));
}

TEST_F(RasterDeviceTest, SizesClipDashesAndText)
{
    CRasterSurface dc;
    EXPECT_FALSE(dc.Create(0, 10));
    EXPECT_FALSE(dc.Create(20001, 10));
    ASSERT_TRUE(dc.Create(600, 300));
    EXPECT_EQ(InkIn(dc.Snapshot(), 0, 0, 600, 300, 255), 0);
    // Page units onto half the pixels.
    dc.SetMapMode(kMapIsotropic);
    dc.SetWindowExt(1200, 600);
    dc.SetViewportExt(600, 300);
    EXPECT_EQ(dc.GetDeviceCaps(kHorzRes), 1200);

    dc.SaveDC();
    dc.IntersectClipRect({0, 0, 600, 600});
    dc.SelectPen({kPenSolid, 2, 0});
    dc.MoveTo(0, 40);
    dc.LineTo(1200, 40); // only its left half survives the clip
    dc.RestoreDC(-1);
    dc.SelectPen({kPenDash, 2, 0});
    dc.MoveTo(0, 100);
    dc.LineTo(1200, 100);
    dc.SelectStockObject(kBlackBrush);
    dc.SelectPen({kPenNull, 0, 0});
    dc.Ellipse(100, 300, 300, 500);
    dc.SetTextColor(0);
    dc.SetBkMode(kTransparent);
    dc.SelectFont({"Arial", 100, 400});
    dc.TextOut(700, 300, "HR 75");
    const RgbImage image = dc.Snapshot();
    EXPECT_GT(InkIn(image, 0, 18, 300, 22), 250);
    EXPECT_EQ(InkIn(image, 300, 18, 600, 22), 0);
    const int dashed = InkIn(image, 0, 48, 600, 52);
    EXPECT_GT(dashed, 300);
    EXPECT_LT(dashed, 1000); // gaps in it
    // A filled disc of radius 50 pixels.
    EXPECT_NEAR(InkIn(image, 50, 150, 150, 250, 128), 3.1416 * 50 * 50, 300);
    EXPECT_GT(InkIn(image, 350, 150, 600, 210), 200);
}
