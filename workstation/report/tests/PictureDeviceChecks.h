#pragma once

// Checks both picture devices go through: the template engine's page of
// every element drawn into a picture and compared with the PDF device's
// rendering of the same page, and the file format chosen by the extension.

#include "ReportTestTools.h"

#include "platform/AtomicFile.h"
#include "workstation/report/CDrawBox.h"
#include "workstation/report/CImageSurface.h"
#include "workstation/report/CReportGenerator.h"
#include "workstation/report/PictureFile.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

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

// Draws a template of every element, the grid with rows, into page.png of
// the folder through the surfaces of `maker` and into page.pdf. The
// picture element has the proportions of its rectangle, so it fills it on
// every device.
inline void DrawEveryElementPage(const TempFolder& folder, const ImageSurfaceMaker& maker)
{
    const std::string bitmap = folder.File("logo.bmp");
    ASSERT_TRUE(WriteTestBitmap(bitmap, 40, 20));
    CReportGenerator engine;
    CrossRenderer renderer;
    engine.SetBoxContentRenderer(&renderer);
    engine.SetImageSurfaceMaker(maker);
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
    ASSERT_EQ(engine.DrawPage(nullptr, 1, kOutputImage, folder.File("page.png")), 1);
    ASSERT_EQ(engine.DrawPage(nullptr, 1, kOutputPdf, folder.File("page.pdf")), 1);
}

inline RgbImage Crop(const RgbImage& image, int width, int height)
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

// page.png of the folder against pdftoppm's rendering of page.pdf.
inline void ExpectPictureMatchesPdf(const TempFolder& folder)
{
    RgbImage picture;
    ASSERT_TRUE(LoadPictureFile(folder.File("page.png"), picture));
    EXPECT_EQ(picture.width, 990);
    EXPECT_EQ(picture.height, 1401);
    RgbImage rendering;
    ASSERT_TRUE(RenderPdfPage(folder.File("page.pdf"), 120, rendering));
    const int width = std::min(picture.width, rendering.width);
    const int height = std::min(picture.height, rendering.height);
    // Shapes land on the same pixels; glyphs of the two font renderers
    // differ at their edges only.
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

// Saves the picture under each file name of the folder and checks that
// the file starts with the magic bytes of its case.
inline void ExpectFormatsByExtension(CImageSurface& dc, const TempFolder& folder,
                                     const std::vector<std::pair<std::string, std::string>>& cases)
{
    for (const auto& [name, magic] : cases) {
        const std::string path = folder.File(name);
        ASSERT_TRUE(dc.SaveImage(path, 100)) << name;
        std::string data;
        ASSERT_EQ(ReadWholeFile(path, data), FileReadResult::Ok) << name;
        EXPECT_EQ(data.substr(0, magic.size()), magic) << name;
    }
}
