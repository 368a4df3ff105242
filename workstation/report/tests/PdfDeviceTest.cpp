// The PDF device: elements drawn into PDF files, checked with qpdf, read
// back with pdftoppm and pdftotext, and the lead traces read back by the
// PDF library's trace reader.

#include "ReportTestTools.h"

#include "pdfsift/PdfSift.h"
#include "platform/AtomicFile.h"
#include "workstation/core/PackedDib.h"
#include "workstation/report/CDrawBox.h"
#include "workstation/report/CPdfDC.h"
#include "workstation/report/CReportGenerator.h"
#include "workstation/report/PictureFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Draws a diagonal cross into every box, standing in for the page renderer.
class CrossRenderer : public IBoxContentRenderer {
public:
    // Records the kind of each box in call order. Comparing the list with {12} therefore checks
    // the number of calls as well as the value passed on.
    void DrawBoxContent(int kind, CReportDC& dc, const ReportRect& box, CDrawBox&) override
    {
        kinds.push_back(kind);
        dc.SelectPen({kPenSolid, 6, Rgb(0, 128, 0)});
        dc.MoveTo(box.left, box.top);
        dc.LineTo(box.right, box.bottom);
        dc.MoveTo(box.right, box.top);
        dc.LineTo(box.left, box.bottom);
    }
    std::vector<int> kinds;
};

// One paper line and seven elements, with positions in inches. The tests below rely on these
// numbers: the object count, the pixels sampled and the stored reference all change with them.
std::vector<std::string> TemplateOfEveryElement(const std::string& picturePath)
{
    std::string picture = picturePath;
    // The template format writes a colon as an escape.
    for (size_t pos = picture.find(':'); pos != std::string::npos; pos = picture.find(':', pos)) {
        // The replacement holds no colon, so searching on from the same position ends. C:/a.bmp
        // becomes C\colon/a.bmp.
        picture.replace(pos, 1, "\\colon");
    }
    return {
        "paper:210,297",
        "report_label:0.5,0.4,7.5,0.8,Name\\colon ,0,0,Arial,140,1,0,0,0,0,0,0",
        "report_field:0.5,0.9,7.5,1.2,[%bold%]Field text,f,0,Times New Roman,120,0,0,0,0,255,1,0",
        "report_line:0.5,1.3,7.5,1.3,,,0,0.02,0,0",
        "report_ellipse:0.5,1.5,2.5,2.5,,e,0,1,0.02,0,0,1,65280",
        "report_grid:3,1.5,7.5,3,,g,0,1,0.01,0,0,1,0.01,0,0,1,0.005,0,0,4,1#Arial#100#0#0#1#0#0#0#A#0|0#Arial#100",
        "report_box:0.5,3.2,3.5,5,,12,0,1,0.02,0,16711680,0,0",
        "report_picture:4,3.2,7,5,,,0,1,0.01,0,0," + picture,
    };
}

std::string ReferencePath(const std::string& name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

// Compares a rendering with its stored reference; with
// CORVELLA_UPDATE_REFERENCES set the reference is written instead.
void ExpectLikeReference(const RgbImage& rendering, const std::string& name, double allowedShare)
{
    const std::string path = ReferencePath(name);
    // In this mode the function returns before comparing, so a run with the variable set checks
    // nothing against the references.
    if (std::getenv("CORVELLA_UPDATE_REFERENCES")) {
        std::ofstream ppm(path, std::ios::binary);
        // A binary PPM: a text header, one line end, then three bytes for each pixel without
        // padding.
        ppm << "P6\n" << rendering.width << " " << rendering.height << "\n255\n";
        ppm.write(reinterpret_cast<const char*>(rendering.pixels.data()),
                  static_cast<std::streamsize>(rendering.pixels.size()));
        return;
    }
    std::string data;
    ASSERT_EQ(ReadWholeFile(path, data), FileReadResult::Ok) << path;
    int width = 0, height = 0, maxValue = 0, consumed = 0;
    // %n stores the characters read so far and does not count as a converted field, hence 3 and
    // not 4. For the header "P6\n248 351\n255\n" consumed is 14; the one line end after it is
    // skipped, so pixels start at byte 15.
    ASSERT_EQ(std::sscanf(data.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &consumed), 3);
    RgbImage reference;
    reference.width = width;
    reference.height = height;
    reference.pixels.assign(data.begin() + consumed + 1, data.end());
    EXPECT_LE(DifferentShare(rendering, reference, 64), allowedShare) << name;
}

} // namespace

class PdfDeviceTest : public ::testing::Test {
protected:
    // Skipping in SetUp keeps the test body from running, so the tests below may use the three
    // tools without asking again.
    void SetUp() override
    {
        if (!ToolAvailable("qpdf") || !ToolAvailable("pdftoppm") || !ToolAvailable("pdftotext")) {
            GTEST_SKIP() << "qpdf and poppler-utils are needed (scripts/setup installs them)";
        }
    }
    // googletest builds a new fixture for each test, so the tests do not share files in this
    // folder.
    TempFolder folder {"pdf"};
};

// Takes one template through the whole path of loading, filling, paginating and drawing, then
// checks the PDF twice: against a stored picture, and by sampling places whose colour follows from
// the template.
TEST_F(PdfDeviceTest, TemplateOfEveryElementLikeItsReference)
{
    const std::string bitmap = folder.File("logo.bmp");
    ASSERT_TRUE(WriteTestBitmap(bitmap, 40, 20));
    CReportGenerator engine;
    CrossRenderer renderer;
    // The engine gets the address of a local object, which has to outlive the drawing below.
    engine.SetBoxContentRenderer(&renderer);
    ASSERT_EQ(engine.LoadContainerLines(TemplateOfEveryElement(bitmap), kTemplateBody), 1);
    // Seven, because the paper line sets the sheet and is not counted as an object.
    ASSERT_EQ(engine.GetObjectsCount(0), 7);
    engine.FillGridRows("g", {"one|1", "[%separator%]", "two|[%bold%]2", "three|3"});
    engine.SetObjectValue(0, "Zhang San", 0);
    ASSERT_EQ(engine.Paginate(), 1);
    const std::string pdf = folder.File("elements.pdf");
    ASSERT_EQ(engine.DrawPage(nullptr, 1, kOutputPdf, pdf), 1);
    EXPECT_EQ(CheckedPdfPageCount(pdf), 1);
    EXPECT_EQ(renderer.kinds, std::vector<int> {12});

    RgbImage page;
    ASSERT_TRUE(RenderPdfPage(pdf, 30, page));
    ExpectLikeReference(page, "elements-pdf-30dpi.ppm", 0.01);
    // Element by element at 30 dots an inch: the ellipse filled green, the
    // picture red then blue, the box's border blue and its cross green.
    const auto pixel = [&](double xInch, double yInch) {
        // Turns inches into a pixel at 30 dots an inch, three bytes a pixel. The ellipse point
        // (1.5, 2.0) is column 45, row 60, the centre of its 0.5 to 2.5 by 1.5 to 2.5 inch box.
        const uint8_t* p =
            &page.pixels[(static_cast<size_t>(yInch * 30) * page.width + static_cast<size_t>(xInch * 30)) * 3];
        return Rgb(p[0], p[1], p[2]);
    };
    EXPECT_EQ(pixel(1.5, 2.0), Rgb(0, 255, 0));
    // 1.3 inches is row 39, so the strip from 38 to 40 surrounds the line; columns 15 to 225 are
    // its ends at 0.5 and 7.5 inches.
    EXPECT_GT(InkIn(page, 15, 38, 225, 40), 150); // the line at 1.3 inch
    EXPECT_GT(InkIn(page, 15, 12, 100, 24), 20);  // label text
    const uint32_t left = pixel(4.5, 4.9);
    const uint32_t right = pixel(6.5, 4.9);
    // Red is the low byte of a colour and blue the third. A bound of 200 instead of equality
    // leaves room for changes from scaling the picture.
    EXPECT_GT(left & 0xFF, 200u);
    EXPECT_GT((right >> 16) & 0xFF, 200u);
}

// Extraction works when the PDF can turn its glyphs back into characters, which a look at the
// rendered page would not show.
TEST_F(PdfDeviceTest, ChineseTextIsFoundByTextExtraction)
{
    const std::string pdf = folder.File("chinese.pdf");
    CPdfDC dc;
    ASSERT_TRUE(dc.OpenFile(pdf));
    dc.BeginPage();
    ReportFont font;
    font.faceName = "宋体";
    font.height = 100;
    dc.SelectFont(font);
    dc.TextOut(600, 600, "心电图报告 ECG 12");
    ReportFont helvetica;
    helvetica.faceName = "Arial";
    helvetica.height = 100;
    dc.SelectFont(helvetica);
    ReportRect rect {600, 900, 4000, 1400};
    // Chinese text is drawn here with a Latin face selected, so it must stay readable without a
    // Chinese font being chosen. The expected 90 is nine tenths of the font height of 100.
    EXPECT_EQ(dc.DrawText("姓名: Zhang San", rect, 0), 90);
    dc.EndPage();
    ASSERT_TRUE(dc.CloseFile());
    EXPECT_EQ(CheckedPdfPageCount(pdf), 1);
    const std::string textFile = folder.File("chinese.txt");
    // The output is asked for in UTF-8 so that it can be compared with the literals below byte by
    // byte.
    ASSERT_EQ(RunTool({"pdftotext", "-enc", "UTF-8", pdf, textFile}), 0);
    std::string text;
    ASSERT_EQ(ReadWholeFile(textFile, text), FileReadResult::Ok);
    EXPECT_NE(text.find("心电图报告"), std::string::npos) << text;
    EXPECT_NE(text.find("ECG 12"), std::string::npos) << text;
    EXPECT_NE(text.find("姓名"), std::string::npos) << text;
    EXPECT_NE(text.find("Zhang San"), std::string::npos) << text;
}

TEST_F(PdfDeviceTest, ArcsAtTheFourQuadrants)
{
    // Each arc runs counter-clockwise through one quadrant of its circle;
    // the rendering must show ink in that quadrant only.
    struct Case {
        int startDx, startDy, endDx, endDy; // directions from the centre (device y down)
        int quadrantX, quadrantY;           // +1/-1: the quadrant that must be inked
    };
    // Device y grows downwards, so a negative dy points up: {0, -100} is the 90 degree direction.
    const Case cases[] = {
        {100, 0, 0, -100, +1, -1},  // 0 to 90: upper right
        {0, -100, -100, 0, -1, -1}, // 90 to 180: upper left
        {-100, 0, 0, 100, -1, +1},  // 180 to 270: lower left
        {0, 100, 100, 0, +1, +1},   // 270 to 360: lower right
    };
    const std::string pdf = folder.File("arcs.pdf");
    CPdfDC dc;
    ASSERT_TRUE(dc.OpenFile(pdf));
    dc.BeginPage();
    dc.SelectPen({kPenSolid, 20, 0});
    for (int i = 0; i < 4; ++i) {
        // The four centres form a square, i % 2 giving the column and i / 2 the row. With a radius
        // of 600 and centres 1500 apart, the circles do not touch.
        const int cx = 1200 + 1500 * (i % 2);
        const int cy = 1200 + 1500 * (i / 2);
        const Case& c = cases[i];
        EXPECT_TRUE(
            dc.Arc(cx - 600, cy - 600, cx + 600, cy + 600, cx + c.startDx, cy + c.startDy, cx + c.endDx, cy + c.endDy));
    }
    // Left and right are equal, so the ellipse has no width and the arc must be refused.
    EXPECT_FALSE(dc.Arc(0, 0, 0, 100, 0, 0, 1, 1));
    dc.EndPage();
    ASSERT_TRUE(dc.CloseFile());
    EXPECT_EQ(CheckedPdfPageCount(pdf), 1);
    RgbImage page;
    ASSERT_TRUE(RenderPdfPage(pdf, 60, page)); // 10 units a pixel
    for (int i = 0; i < 4; ++i) {
        const int cx = (1200 + 1500 * (i % 2)) / 10;
        const int cy = (1200 + 1500 * (i / 2)) / 10;
        for (int qx : {-1, 1}) {
            for (int qy : {-1, 1}) {
                // Each window starts 5 pixels away from the axes, where the arc's ends and pen
                // width would spill into the next quadrant, and reaches 70 pixels out, past the
                // radius of 60 but short of the neighbouring circle.
                const int left = qx > 0 ? cx + 5 : cx - 70;
                const int top = qy > 0 ? cy + 5 : cy - 70;
                const int ink = InkIn(page, left, top, left + 65, top + 65);
                if (qx == cases[i].quadrantX && qy == cases[i].quadrantY) {
                    EXPECT_GT(ink, 50) << "arc " << i;
                } else {
                    EXPECT_EQ(ink, 0) << "arc " << i << " quadrant " << qx << "," << qy;
                }
            }
        }
    }
    // The point lies 2 left and 1 up, so the angle is 180 - 26.57 = 153.43 degrees.
    EXPECT_NEAR(CPdfDC::Direction(0, 0, -2, -1), 153.43, 0.01);
    // A pie slice (missing from PDF pages before) fills its quadrant.
    CPdfDC pie;
    const std::string piePdf = folder.File("pie.pdf");
    ASSERT_TRUE(pie.OpenFile(piePdf));
    pie.BeginPage();
    pie.SelectBrush({false, Rgb(0, 0, 255)});
    // The slice runs from the right end (1800, 1200) to the top (1200, 600) around the centre
    // (1200, 1200), which is the upper right quarter.
    EXPECT_TRUE(pie.Pie(600, 600, 1800, 1800, 1800, 1200, 1200, 600));
    pie.EndPage();
    ASSERT_TRUE(pie.CloseFile());
    RgbImage slice;
    ASSERT_TRUE(RenderPdfPage(piePdf, 60, slice));
    // The window is 50 by 50 pixels, 2500 in all. The slice's curved edge cuts off its outer
    // corner, so the bound is 2000.
    EXPECT_GT(InkIn(slice, 125, 65, 175, 115), 2000);
    EXPECT_EQ(InkIn(slice, 65, 65, 115, 115), 0);
    EXPECT_EQ(InkIn(slice, 125, 125, 175, 175), 0);
    EXPECT_EQ(CPdfDC::Direction(0, 0, 0, -5), 90);
    EXPECT_EQ(CPdfDC::Direction(0, 0, 0, 5), 270);
}

TEST_F(PdfDeviceTest, TracesReadBackByThePdfLibrary)
{
    // Twelve synthetic traces, each drawn right after its lead name, time
    // running along the page's y: the PDF library's reader must give every
    // point back.
    const std::string pdf = folder.File("traces.pdf");
    CPdfDC dc;
    ASSERT_TRUE(dc.OpenFile(pdf));
    dc.BeginPage();
    std::vector<std::vector<ReportPoint>> traces;
    for (int lead = 0; lead < 12; ++lead) {
        std::vector<ReportPoint> points;
        for (int t = 0; t < 400; ++t) {
            // The remainder moves by +37 or -83 from one sample to the next, so no two
            // neighbouring points share an x that could hide a lost point. It stays within 0 to
            // 119, and the leads are 350 units apart, so the traces do not overlap.
            points.push_back({400 + lead * 350 + ((t * 37 + lead * 11) % 120), 400 + t * 15});
        }
        dc.TextOut(400 + lead * 350, 200, "L" + std::to_string(lead + 1));
        dc.SelectPen({kPenSolid, 3, 0});
        ASSERT_TRUE(dc.Polyline(points.data(), static_cast<int>(points.size())));
        traces.push_back(points);
    }
    dc.TextOut(400, 6900, "end");
    dc.EndPage();
    ASSERT_TRUE(dc.CloseFile());
    EXPECT_EQ(CheckedPdfPageCount(pdf), 1);

    std::vector<PdfTrace> curves;
    // The size checks must stay ASSERTs, because the loops after them index both lists by the same
    // numbers.
    ASSERT_EQ(ExportEcgDataFormPDF(pdf, folder.Path(), curves), 0u);
    ASSERT_EQ(curves.size(), 12u);
    for (size_t lead = 0; lead < 12; ++lead) {
        ASSERT_EQ(curves[lead].size(), traces[lead].size()) << lead;
        for (size_t i = 0; i < traces[lead].size(); ++i) {
            // The reader gives time first: its first value is the device y and its second the
            // device x. Asking for equality means that writing to PDF coordinates and reading back
            // may not shift a point by even one unit.
            EXPECT_EQ(curves[lead][i].first, traces[lead][i].y);
            EXPECT_EQ(curves[lead][i].second, traces[lead][i].x);
        }
    }
}

// Uses the same read-back as the twelve traces, now with the pen state changing around the names,
// and then searches the page's drawing commands themselves.
TEST_F(PdfDeviceTest, PenChangesBetweenNameAndTraceAddNoPoints)
{
    // Dashed and solid pens chosen between a lead name and its trace: the
    // way back to a solid pen must leave nothing a trace reader takes for a
    // point, and dashes must still be drawn where asked for.
    const std::string pdf = folder.File("pens.pdf");
    CPdfDC dc;
    ASSERT_TRUE(dc.OpenFile(pdf));
    dc.BeginPage();
    const ReportPen pens[] = {{kPenDash, 1, 0}, {kPenDot, 2, Rgb(0, 0, 255)}, {kPenSolid, 3, 0}};
    for (int i = 0; i < 3; ++i) {
        dc.SelectPen(pens[i]);
        dc.MoveTo(100, 300 + i * 40);
        dc.LineTo(4000, 300 + i * 40);
    }
    // Brings the solid pen back in a second way, by restoring a saved state instead of selecting
    // it; -1 means the state saved last.
    dc.SaveDC();
    dc.SelectPen(pens[0]);
    dc.RestoreDC(-1);
    std::vector<std::vector<ReportPoint>> traces;
    for (int lead = 0; lead < 6; ++lead) {
        dc.SelectPen(pens[lead % 3]);
        dc.TextOut(400 + lead * 600, 200, "L" + std::to_string(lead + 1));
        // Over the six leads this pairs the name's pen with the trace's as dash to dot, dot to
        // solid, solid to dash, dash to solid, dot to solid and solid to solid.
        dc.SelectPen(lead % 2 ? ReportPen {kPenSolid, 2, 0} : pens[(lead + 1) % 3]);
        std::vector<ReportPoint> points;
        for (int t = 0; t < 50; ++t) {
            points.push_back({400 + lead * 600 + (t * 7) % 90, 400 + t * 20});
        }
        ASSERT_TRUE(dc.Polyline(points.data(), static_cast<int>(points.size())));
        traces.push_back(points);
    }
    dc.TextOut(400, 6900, "end");
    dc.EndPage();
    ASSERT_TRUE(dc.CloseFile());
    EXPECT_EQ(CheckedPdfPageCount(pdf), 1);

    std::vector<PdfTrace> curves;
    ASSERT_EQ(ExportEcgDataFormPDF(pdf, folder.Path(), curves), 0u);
    ASSERT_EQ(curves.size(), traces.size());
    for (size_t lead = 0; lead < traces.size(); ++lead) {
        ASSERT_EQ(curves[lead].size(), traces[lead].size()) << lead;
        for (size_t i = 0; i < traces[lead].size(); ++i) {
            EXPECT_EQ(curves[lead][i].first, traces[lead][i].y) << lead;
            EXPECT_EQ(curves[lead][i].second, traces[lead][i].x) << lead;
        }
    }
    if (ToolAvailable("qpdf")) {
        const std::string plain = folder.File("pens-plain.pdf");
        // qpdf's qdf form leaves the page's commands uncompressed, so they can be searched as
        // plain text.
        ASSERT_EQ(RunTool({"qpdf", "--qdf", "--object-streams=disable", pdf, plain}), 0);
        std::string content;
        ASSERT_EQ(ReadWholeFile(plain, content), FileReadResult::Ok);
        // "[] 0 d" is the PDF command that resets the dash pattern to a solid line. It must be
        // absent, while both dash patterns below must be present, so leaving out dashes altogether
        // would not pass.
        EXPECT_EQ(content.find("[] 0 d"), std::string::npos);
        EXPECT_NE(content.find("[50 25 ] 0 d"), std::string::npos);
        EXPECT_NE(content.find("[25 25 ] 0 d"), std::string::npos);
    }
}

// A failed open must leave the device usable: line and rectangle calls report false, text and page
// calls return, and the missing folder is not created as a side effect.
TEST_F(PdfDeviceTest, UnwritableFileFailsAndDrawingDoesNoHarm)
{
    CPdfDC dc;
    EXPECT_FALSE(dc.OpenFile(folder.File("missing/folder/report.pdf")));
    dc.BeginPage();
    dc.MoveTo(0, 0);
    EXPECT_FALSE(dc.LineTo(100, 100));
    EXPECT_FALSE(dc.Rectangle(0, 0, 10, 10));
    dc.TextOut(0, 0, "x");
    dc.EndPage();
    EXPECT_FALSE(dc.CloseFile());
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));

    CReportGenerator engine;
    // The template loads and paginates first, so the 0 from DrawPage comes from the unwritable
    // path and not from the template.
    ASSERT_EQ(engine.LoadContainerLines({"report_line:0.5,1,7.5,1,,,0,0.01,0,0"}, kTemplateBody), 1);
    engine.Paginate();
    EXPECT_EQ(engine.DrawPage(nullptr, 1, kOutputPdf, folder.File("missing/x.pdf")), 0);
    // A page outside every template still gives a PDF with one empty page.
    EXPECT_EQ(engine.DrawPage(nullptr, 7, kOutputPdf, folder.File("empty.pdf")), 1);
    EXPECT_EQ(CheckedPdfPageCount(folder.File("empty.pdf")), 1);
}

TEST_F(PdfDeviceTest, PaperSizes)
{
    // Pairs of type and size in points: 0 and 1 are A4 upright and turned, 2 and 3 are B5
    // likewise. The unknown types 7 and -1 must fall back to upright A4.
    const std::pair<int, std::pair<float, float>> sizes[] = {{0, {595, 842}}, {1, {842, 595}}, {2, {517, 729}},
                                                             {3, {729, 517}}, {7, {595, 842}}, {-1, {595, 842}}};
    for (const auto& [type, size] : sizes) {
        CPdfDC dc;
        // No file is opened here, so the size has to be known from SetPaperSize alone.
        dc.SetPaperSize(type);
        EXPECT_EQ(dc.PageWidth(), size.first) << type;
        EXPECT_EQ(dc.PageHeight(), size.second) << type;
    }
}

TEST_F(PdfDeviceTest, TurnedTextAndMeasuring)
{
    const std::string pdf = folder.File("turned.pdf");
    CPdfDC dc;
    ASSERT_TRUE(dc.OpenFile(pdf));
    dc.BeginPage();
    ReportFont font;
    font.faceName = "Arial";
    font.height = 150;
    // Escapement counts tenths of a degree counter-clockwise, so 900 is a quarter turn.
    font.escapement = 900;
    dc.SelectFont(font);
    dc.SetTextAlign(kTaBaseline);
    EXPECT_TRUE(dc.TextOut(3000, 3000, "HHHHHHHHHH"));
    EXPECT_FALSE(dc.TextOut(3000, 3000, ""));
    font.escapement = 0;
    font.height = 75;
    dc.SelectFont(font);
    // Default 8.1-point Helvetica is 67.5 units: DrawText returns 67.
    ReportRect rect {600, 600, 3000, 667};
    EXPECT_EQ(dc.DrawText("one\ntwo", rect, kDtCalcRect), 67);
    // The result is 802: the bottom of 667 passed in plus 135, which is two lines of 67.5 units.
    // The return value stays at one line's height.
    EXPECT_EQ(rect.bottom, 600 + 67 + 135);
    EXPECT_EQ(dc.GetTextExtent(""), (ReportSize {0, 0}));
    dc.EndPage();
    ASSERT_TRUE(dc.CloseFile());
    RgbImage page;
    ASSERT_TRUE(RenderPdfPage(pdf, 60, page)); // 10 units a pixel
    // Turned 90 degrees counter-clockwise about (3000, 3000): the text runs
    // upwards from the point, not to its right.
    EXPECT_GT(InkIn(page, 285, 200, 302, 298), 100);
    // The text's origin is pixel (300, 300). This window lies to its right, where the text would
    // run if it were not turned.
    EXPECT_EQ(InkIn(page, 305, 280, 400, 310), 0);
}

TEST_F(PdfDeviceTest, MoveThenTextKeepsTheText)
{
    // A move with no line after it must not leave an open path that swallows
    // the text drawn next.
    const std::string pdf = folder.File("move.pdf");
    CPdfDC dc;
    ASSERT_TRUE(dc.OpenFile(pdf));
    dc.BeginPage();
    // This position is not used by a line. The second move and line further down check that
    // drawing lines still works after the text.
    dc.MoveTo(100, 100);
    dc.TextOut(600, 600, "Kept");
    dc.MoveTo(600, 1200);
    dc.LineTo(3000, 1200);
    dc.EndPage();
    ASSERT_TRUE(dc.CloseFile());
    EXPECT_EQ(CheckedPdfPageCount(pdf), 1);
    ASSERT_EQ(RunTool({"pdftotext", pdf, folder.File("move.txt")}), 0);
    std::string text;
    ASSERT_EQ(ReadWholeFile(folder.File("move.txt"), text), FileReadResult::Ok);
    EXPECT_NE(text.find("Kept"), std::string::npos);
    RgbImage page;
    ASSERT_TRUE(RenderPdfPage(pdf, 60, page));
    // The line from 600 to 3000 at y 1200 covers columns 60 to 300 around row 120, so about 240
    // inked columns are possible and 200 are asked for.
    EXPECT_GT(InkIn(page, 60, 118, 300, 122), 200);
}
