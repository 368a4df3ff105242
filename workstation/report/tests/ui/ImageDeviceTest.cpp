// The picture device: pages drawn by the template engine into picture
// files, compared with the PDF device's rendering of the same page.

#include "../ReportTestTools.h"

#include "platform/AtomicFile.h"
#include "workstation/report/CDrawBox.h"
#include "workstation/report/CReportGenerator.h"
#include "workstation/report/PictureFile.h"
#include "workstation/report/ui/CImageDC.h"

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

// A template of every element, the grid with rows; the picture has the
// proportions of its rectangle, so it fills it on every device.
void LoadEveryElement(CReportGenerator& engine, IBoxContentRenderer& renderer, const std::string& picture)
{
    engine.SetBoxContentRenderer(&renderer);
    engine.SetImageSurfaceMaker(CImageDC::Maker());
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
                      "report_picture:4,3.2,7,4.7,,,0,0,0,0,0," + picture,
                  },
                  kTemplateBody),
              1);
    engine.FillGridRows("g", {"one|1", "[%separator%]", "two|[%bold%]2", "three|3"});
    engine.SetObjectValue(0, "Zhang San", 0);
    ASSERT_EQ(engine.Paginate(), 1);
}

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

void SaveArtifact(const std::string& source, const std::string& name)
{
    const std::string folder = std::string(PROGRAM_DIR) + "/../test-artifacts";
    std::filesystem::create_directories(folder);
    std::error_code ec;
    std::filesystem::copy_file(source, folder + "/" + name, std::filesystem::copy_options::overwrite_existing, ec);
}

} // namespace

class ImageDeviceTest : public ::testing::Test {
protected:
    TempFolder folder {"image"};
};

TEST_F(ImageDeviceTest, PageMatchesThePdfRendering)
{
    if (!ToolAvailable("pdftoppm")) {
        GTEST_SKIP() << "pdftoppm (poppler-utils) is needed";
    }
    CReportGenerator engine;
    CrossRenderer renderer;
    const std::string bitmap = folder.File("logo.bmp");
    ASSERT_TRUE(WriteTestBitmap(bitmap, 40, 20));
    LoadEveryElement(engine, renderer, bitmap);
    engine.SetSmallImages(false); // a fifth of the page units: 120 pixels an inch
    const std::string png = folder.File("page.png");
    const std::string pdf = folder.File("page.pdf");
    ASSERT_EQ(engine.DrawPage(nullptr, 1, kOutputImage, png), 1);
    ASSERT_EQ(engine.DrawPage(nullptr, 1, kOutputPdf, pdf), 1);
    SaveArtifact(png, "report-elements-image.png");
    RgbImage picture;
    ASSERT_TRUE(LoadPictureFile(png, picture));
    EXPECT_EQ(picture.width, 990);
    EXPECT_EQ(picture.height, 1401);
    RgbImage rendering;
    ASSERT_TRUE(RenderPdfPage(pdf, 120, rendering));
    const int width = std::min(picture.width, rendering.width);
    const int height = std::min(picture.height, rendering.height);
    // Shapes land on the same pixels; glyphs of the two font renderers
    // differ at their edges only.
    EXPECT_LT(DifferentShare(Crop(picture, width, height), Crop(rendering, width, height), 96), 0.01);
    // Region by region: the same ink in each element's rectangle.
    const int regions[][4] = {{60, 48, 900, 96},   {360, 180, 900, 360}, {60, 180, 300, 300},
                              {60, 384, 420, 600}, {60, 660, 900, 780},  {60, 150, 900, 160}};
    for (const auto& r : regions) {
        const int a = InkIn(picture, r[0], r[1], r[2], r[3]);
        const int b = InkIn(rendering, r[0], r[1], r[2], r[3]);
        EXPECT_NEAR(a, b, std::max(40, b / 4)) << r[0] << "," << r[1];
    }
}

TEST_F(ImageDeviceTest, ExtensionsChooseTheFormatInAnyCase)
{
    CImageDC dc;
    ASSERT_TRUE(dc.Create(64, 32));
    dc.SelectPen({kPenSolid, 2, 0});
    dc.MoveTo(0, 0);
    dc.LineTo(63, 31);
    const std::pair<std::string, std::string> cases[] = {
        {"a.JPG", "\xFF\xD8"}, {"b.jpeg", "\xFF\xD8"}, {"c.Png", "\x89PNG"},    {"d.bmp", "BM"},
        {"e.TIFF", "II"},      {"f.gif", "GIF8"},      {"g.bmp.png", "\x89PNG"}};
    for (const auto& [name, magic] : cases) {
        const std::string path = folder.File(name);
        ASSERT_TRUE(dc.SaveImage(path, 100)) << name;
        std::string data;
        ASSERT_EQ(ReadWholeFile(path, data), FileReadResult::Ok) << name;
        EXPECT_EQ(data.substr(0, magic.size()), magic) << name;
    }
    // A folder name holding ".jp" no longer decides the format.
    std::filesystem::create_directories(folder.File("x.jpg"));
    ASSERT_TRUE(dc.SaveImage(folder.File("x.jpg/page.png"), 100));
    std::string data;
    ASSERT_EQ(ReadWholeFile(folder.File("x.jpg/page.png"), data), FileReadResult::Ok);
    EXPECT_EQ(data.substr(0, 4), "\x89PNG");
    EXPECT_FALSE(dc.SaveImage(folder.File("page.txt"), 100));
    EXPECT_FALSE(dc.SaveImage(folder.File("page"), 100));
}

TEST_F(ImageDeviceTest, EncoderFailureIsReportedAndLongPathsAreKept)
{
    // Writing into a folder that does not exist was reported as success.
    CImageDC dc;
    ASSERT_TRUE(dc.Create(16, 16));
    EXPECT_FALSE(dc.SaveImage(folder.File("no/such/folder/page.png"), 100));
    // A path longer than 255 characters was cut before writing.
    std::string deep = folder.Path();
    while (deep.size() < 300) {
        deep += "/" + std::string(40, 'd');
    }
    std::filesystem::create_directories(deep);
    const std::string path = deep + "/page.png";
    ASSERT_GT(path.size(), 255u);
    EXPECT_TRUE(dc.SaveImage(path, 100));
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(ImageDeviceTest, FreshBitmapIsWhiteAndSizesFollowThePaper)
{
    CImageDC dc;
    EXPECT_FALSE(dc.Create(0, 10));
    ASSERT_TRUE(dc.Create(20, 10));
    dc.SetMapMode(kMapIsotropic);
    const RgbImage white = dc.Snapshot();
    EXPECT_EQ(InkIn(white, 0, 0, 20, 10, 255), 0);

    CReportGenerator engine;
    engine.SetImageSurfaceMaker(CImageDC::Maker());
    ASSERT_EQ(engine.LoadContainerLines({"report_line:0.5,1,7.5,1,,,0,0.01,0,0"}, kTemplateBody), 1);
    engine.Paginate();
    engine.SetPaperType(1);
    for (const auto& [small, size] :
         std::vector<std::pair<bool, std::pair<int, int>>> {{true, {3504, 2475}}, {false, {1401, 990}}}) {
        engine.SetSmallImages(small);
        const std::string path = folder.File(small ? "small.png" : "large.png");
        ASSERT_EQ(engine.DrawPage(nullptr, 1, kOutputImage, path), 1);
        RgbImage image;
        ASSERT_TRUE(LoadPictureFile(path, image));
        EXPECT_EQ(image.width, size.first);
        EXPECT_EQ(image.height, size.second);
    }
}
