// The picture device: pages drawn by the template engine into picture
// files, compared with the PDF device's rendering of the same page.

#include "../PictureDeviceChecks.h"

#include "workstation/report/ui/CImageDC.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// The copy reports its error into ec, which is not looked at, so a failed copy leaves the test's
// result alone. A folder that cannot be created still throws.
void SaveArtifact(const std::string& source, const std::string& name)
{
    const std::string folder = std::string(PROGRAM_DIR) + "/../test-artifacts";
    std::filesystem::create_directories(folder);
    std::error_code ec;
    std::filesystem::copy_file(source, folder + "/" + name, std::filesystem::copy_options::overwrite_existing, ec);
}

} // namespace

// googletest builds a new fixture object for each test, so each one writes into a TempFolder of
// its own.
class ImageDeviceTest : public ::testing::Test {
protected:
    TempFolder folder {"image"};
};

TEST_F(ImageDeviceTest, PageMatchesThePdfRendering)
{
    // The PDF can only be compared once it is turned into pixels, so a machine without the tool
    // skips the test instead of failing it.
    if (!ToolAvailable("pdftoppm")) {
        GTEST_SKIP() << "pdftoppm (poppler-utils) is needed";
    }
    // A fatal assertion inside a helper only leaves the helper. Without this wrapper the test
    // would go on to compare files that were perhaps not written.
    ASSERT_NO_FATAL_FAILURE(DrawEveryElementPage(folder, CImageDC::Maker()));
    SaveArtifact(folder.File("page.png"), "report-elements-image.png");
    ExpectPictureMatchesPdf(folder);
}

TEST_F(ImageDeviceTest, ExtensionsChooseTheFormatInAnyCase)
{
    CImageDC dc;
    ASSERT_TRUE(dc.Create(64, 32));
    dc.SelectPen({kPenSolid, 2, 0});
    dc.MoveTo(0, 0);
    dc.LineTo(63, 31);
    // Each file name is paired with the first bytes its format must start with. "g.bmp.png" shows
    // that the last extension decides.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.JPG", "\xFF\xD8"}, {"b.jpeg", "\xFF\xD8"}, {"c.Png", "\x89PNG"},    {"d.bmp", "BM"},
        {"e.TIFF", "II"},      {"f.gif", "GIF8"},      {"g.bmp.png", "\x89PNG"}};
    ASSERT_NO_FATAL_FAILURE(ExpectFormatsByExtension(dc, folder, cases));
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
    // Each round adds 41 characters in a folder name of 40, so the whole path grows past 300 while
    // no single name gets near the usual limit of 255.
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
    // A refused size leaves the device without a bitmap, so the same object can still be created
    // with a valid size on the next line.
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
    // The picture expected for true is the larger one: 3504 by 2475 against 1401 by 990, about two
    // and a half times as long on each side.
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
