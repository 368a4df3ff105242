// The display-free picture device: the template engine's page drawn into
// picture files and compared with the PDF device's rendering of the same
// page, the file formats, and failures that must be reported.

#include "ReportTestTools.h"

#include "platform/AtomicFile.h"
#include "workstation/report/CDrawBox.h"
#include "workstation/report/CRasterSurface.h"
#include "workstation/report/CReportGenerator.h"
#include "workstation/report/PictureFile.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

class CrossRenderer : public IBoxContentRenderer {
public:
    void DrawBoxContent(int, CReportDC& dc, const ReportRect& box, CDrawBox&) override
    {
        dc.SelectPen({kPenSolid, 6, Rgb(0, 128, 0)});
        dc.MoveTo(box.left, box.top);
        dc.LineTo(box.right, box.bottom);
        dc.MoveTo(box.right, box.top);
        dc.LineTo(box.left, box.bottom);
    }
};

RgbImage Crop(const RgbImage& image, int width, int height)
{
    RgbImage out;
    out.width = width;
    out.height = height;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = image.pixels.data() + static_cast<size_t>(y) * image.width * 3;
        out.pixels.insert(out.pixels.end(), row, row + width * 3);
    }
    return out;
}

} // namespace

class RasterDeviceTest : public ::testing::Test {
protected:
    TempFolder folder {"raster"};
};

TEST_F(RasterDeviceTest, PageOfEveryElementMatchesThePdfRendering)
{
    if (!ToolAvailable("pdftoppm")) {
        GTEST_SKIP() << "pdftoppm (poppler-utils) is needed";
    }
    const std::string bitmap = folder.File("logo.bmp");
    ASSERT_TRUE(WriteTestBitmap(bitmap, 40, 20));
    CReportGenerator engine;
    CrossRenderer renderer;
    engine.SetBoxContentRenderer(&renderer);
    engine.SetImageSurfaceMaker(CRasterSurface::Maker());
    ASSERT_EQ(engine.LoadContainerLines(
                  {
                      "report_label:0.5,0.4,7.5,0.8,Name\\colon ,0,0,Arial,140,1,0,0,0,0,0,0",
                      "report_field:0.5,0.9,7.5,1.2,[%bold%]Field text,f,0,Times New Roman,120,0,0,0,0,255,1,0",
                      "report_line:0.5,1.3,7.5,1.3,,,0,0.02,0,0",
                      "report_ellipse:0.5,1.5,2.5,2.5,,e,0,1,0.02,0,0,1,65280",
                      "report_grid:3,1.5,7.5,3,,g,0,1,0.01,0,0,1,0.01,0,0,1,0.005,0,0,4,1#Arial#100#0#0#1#0#0#0#A#0|"
                      "0#Arial#100",
                      "report_box:0.5,3.2,3.5,5,,12,0,1,0.02,0,16711680,0,0",
                      "report_label:0.5,5.5,7.5,6.5,心电图 Report [%page%],t,0,宋体,160,0,0,0,0,0,1,134",
                      "report_picture:4,3.2,7,4.7,,,0,0,0,0,0," + bitmap,
                  },
                  kTemplateBody),
              1);
    engine.FillGridRows("g", {"one|1", "[%separator%]", "two|[%bold%]2", "three|3"});
    engine.SetObjectValue(0, "Zhang San", 0);
    ASSERT_EQ(engine.Paginate(), 1);
    engine.SetSmallImages(false); // a fifth of the page units: 120 pixels an inch
    const std::string png = folder.File("page.png");
    const std::string pdf = folder.File("page.pdf");
    ASSERT_EQ(engine.DrawPage(nullptr, 1, kOutputImage, png), 1);
    ASSERT_EQ(engine.DrawPage(nullptr, 1, kOutputPdf, pdf), 1);
    RgbImage picture;
    ASSERT_TRUE(LoadPictureFile(png, picture));
    EXPECT_EQ(picture.width, 990);
    EXPECT_EQ(picture.height, 1401);
    RgbImage rendering;
    ASSERT_TRUE(RenderPdfPage(pdf, 120, rendering));
    const int width = std::min(picture.width, rendering.width);
    const int height = std::min(picture.height, rendering.height);
    EXPECT_LT(DifferentShare(Crop(picture, width, height), Crop(rendering, width, height), 96), 0.01);
    // Region by region: the same ink in each element's rectangle (label,
    // grid, ellipse, box, Chinese label, line).
    const int regions[][4] = {{60, 48, 900, 96},   {360, 180, 900, 360}, {60, 180, 300, 300},
                              {60, 384, 420, 600}, {60, 660, 900, 780},  {60, 150, 900, 160}};
    for (const auto& r : regions) {
        const int a = InkIn(picture, r[0], r[1], r[2], r[3]);
        const int b = InkIn(rendering, r[0], r[1], r[2], r[3]);
        EXPECT_NEAR(a, b, std::max(40, b / 4)) << r[0] << "," << r[1];
    }
}

TEST_F(RasterDeviceTest, ExtensionsChooseTheFormatAndFilesReadBack)
{
    CRasterSurface dc;
    ASSERT_TRUE(dc.Create(64, 32));
    dc.SelectPen({kPenSolid, 2, Rgb(255, 0, 0)});
    dc.MoveTo(0, 0);
    dc.LineTo(63, 31);
    dc.FillSolidRect({40, 2, 60, 12}, Rgb(0, 0, 255));
    const std::pair<std::string, std::string> cases[] = {
        {"a.JPG", "\xFF\xD8"}, {"b.jpeg", "\xFF\xD8"}, {"c.Png", "\x89PNG"},    {"d.bmp", "BM"},
        {"e.TIFF", "II*"},     {"f.gif", "GIF89a"},    {"g.bmp.png", "\x89PNG"}};
    for (const auto& [name, magic] : cases) {
        const std::string path = folder.File(name);
        ASSERT_TRUE(dc.SaveImage(path, 100)) << name;
        std::string data;
        ASSERT_EQ(ReadWholeFile(path, data), FileReadResult::Ok) << name;
        EXPECT_EQ(data.substr(0, magic.size()), magic) << name;
    }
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
