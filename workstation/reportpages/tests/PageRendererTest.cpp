#include "workstation/report/CPdfDC.h"
#include "workstation/report/CRasterSurface.h"
#include "workstation/report/CReportDeviceBase.h"
#include "workstation/report/tests/ReportTestTools.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/reportpages/CPrintPages.h"
#include "workstation/reportpages/QuickPrint.h"
#include "workstation/reportpages/TurnedPageDC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>

namespace {

// A device that keeps what is drawn on it: texts with their places, lines
// and filled rectangles.
class RecordingDC : public CReportDeviceBase {
public:
    struct Text {
        int x = 0;
        int y = 0;
        std::string text;
        int escapement = 0;
    };
    std::vector<Text> texts;
    std::vector<std::pair<ReportPoint, ReportPoint>> lines;
    std::vector<std::vector<ReportPoint>> polylines;
    int fills = 0;
    int shapes = 0;

    ReportDeviceKind Kind() const override { return ReportDeviceKind::Pdf; }
    int GetDeviceCaps(int) const override { return 0; }
    ReportPoint MoveTo(int x, int y) override
    {
        const ReportPoint old = m_current;
        m_current = {x, y};
        return old;
    }
    bool LineTo(int x, int y) override
    {
        lines.push_back({m_current, {x, y}});
        m_current = {x, y};
        return true;
    }
    bool Polyline(const ReportPoint* p, int n) override
    {
        polylines.emplace_back(p, p + n);
        return true;
    }
    bool Rectangle(int, int, int, int) override { return ++shapes, true; }
    using CReportDC::Rectangle;
    bool Ellipse(int, int, int, int) override { return ++shapes, true; }
    using CReportDC::Ellipse;
    bool Arc(int, int, int, int, int, int, int, int) override { return ++shapes, true; }
    bool Polygon(const ReportPoint*, int) override { return ++shapes, true; }
    void FillSolidRect(const ReportRect&, uint32_t) override { ++fills; }
    bool TextOut(int x, int y, const std::string& text) override
    {
        texts.push_back({x, y, text, CurrentFont().escapement});
        return true;
    }
    int DrawText(const std::string& text, ReportRect& rect, int format) override
    {
        if (!(format & kDtCalcRect))
            texts.push_back({rect.left, rect.top, text, CurrentFont().escapement});
        return CReportDeviceBase::DrawText(text, rect, format);
    }
    using CReportDC::DrawText;
    int SaveDC() override { return 1; }
    bool RestoreDC(int) override { return true; }
    bool BeginPath() override { return true; }
    bool EndPath() override { return true; }
    bool FillPath() override { return true; }
    bool StrokePath() override { return true; }
    bool SelectClipPath() override { return true; }
    bool IntersectClipRect(const ReportRect&) override { return true; }
    bool DrawImage(const ReportRect&, const RgbImage&) override { return true; }

    int Count(const std::string& text) const
    {
        int n = 0;
        for (const Text& t : texts)
            n += t.text == text;
        return n;
    }
    const Text* Find(const std::string& text) const
    {
        for (const Text& t : texts)
            if (t.text == text)
                return &t;
        return nullptr;
    }
    bool Contains(const std::string& part) const
    {
        for (const Text& t : texts)
            if (t.text.find(part) != std::string::npos)
                return true;
        return false;
    }

protected:
    void PaintText(const PlacedText&) override {}
    void PaintTextBackground(double, double, double, double) override {}
};

constexpr double kQ = 118.2;

EcgPageData FlatData(int channels, int frames, int value = 2048)
{
    EcgPageData data;
    data.channels = channels;
    data.frames = frames;
    data.samples.assign(static_cast<size_t>(frames) * channels, static_cast<int16_t>(value));
    return data;
}

PrintContext Context(bool b5 = false)
{
    PrintContext context;
    context.settings.b5 = b5;
    return context;
}

} // namespace

TEST(PageLayout, FrameIsWholeSquaresCentredOnThePage)
{
    struct Case {
        int width;
        bool b5;
        int squares; // frame width in squares
    };
    // 59 squares cut to 57 (odd: as is); 54 (even) gives 55.
    const Case cases[] = {{7008, false, 57}, {static_cast<int>(54 * kQ + 10), false, 55}};
    for (const Case& c : cases) {
        CPrint<CReportDC> renderer(Context(c.b5));
        PageRegions regions {};
        const ReportRect page {0, 0, c.width, 4958};
        renderer.LayoutPage(10, regions, nullptr, page, 12, 0);
        const ReportRect& f = renderer.Frame();
        EXPECT_NEAR(f.Width(), c.squares * kQ, 1.0) << c.width;
        EXPECT_NEAR(f.left + f.right, c.width, 1) << c.width;
        EXPECT_EQ(f.top, 95 + 610);
        // Whole squares down to 80 units short of the last one.
        EXPECT_NEAR(f.bottom, 705 + std::trunc((4958 - 705) / kQ) * kQ - 80, 1.0);
    }
    // B5 paper: the centred margin plus 70 units, the same on both sides.
    CPrint<CReportDC> b5(Context(true));
    PageRegions regions {};
    b5.LayoutPage(10, regions, nullptr, {0, 0, 4308, 6075}, 12, 0);
    const int centred = std::abs(4308 / 2 - static_cast<int>(std::lround(18 * kQ + kQ / 2)));
    EXPECT_EQ(b5.Frame().left, centred + 70);
    EXPECT_EQ(4308 - b5.Frame().right, b5.Frame().left);
}

TEST(PageLayout, RowCellsPaceRowAndTemplateBoxKinds)
{
    CPrint<CReportDC> renderer;
    const ReportRect page {0, 0, 7008, 4958};
    PageRegions regions {};
    renderer.LayoutPage(0, regions, nullptr, page, 12, 2);
    for (int i = 3; i <= 15; ++i)
        EXPECT_GT(regions[static_cast<size_t>(i)].Height(), 0) << i;
    EXPECT_EQ(regions[16], ReportRect {});
    // Thirteen equal cells down the right column beside the wave area.
    EXPECT_EQ(regions[3].top, regions[0].top);
    EXPECT_EQ(regions[15].left, regions[0].right);
    EXPECT_EQ(regions[4].top - regions[3].top, regions[0].Height() / 13);
    // Kind 14 takes no pace row.
    PageRegions plain {};
    renderer.LayoutPage(14, plain, nullptr, page, 12, 2);
    EXPECT_GT(plain[14].Height(), 0);
    EXPECT_EQ(plain[15], ReportRect {});
    // Template-box kinds fill the rectangle's height; the others keep the
    // header band above the frame.
    const ReportRect box {100, 200, 6000, 4000};
    for (unsigned kind : {30u, 31u, 32u, 33u, 34u}) {
        PageRegions r {};
        renderer.LayoutPage(kind, r, nullptr, box, 12, 0);
        EXPECT_EQ(renderer.Frame().top, box.top) << kind;
        EXPECT_EQ(renderer.Frame().bottom, box.bottom) << kind;
    }
    PageRegions r {};
    renderer.LayoutPage(13, r, nullptr, box, 12, 0);
    EXPECT_EQ(renderer.Frame().top, box.top + 95 + 610);
    // A kind no page has: only the frame.
    PageRegions untouched {};
    untouched[0] = {1, 2, 3, 4};
    renderer.LayoutPage(99, untouched, nullptr, page, 12, 0);
    EXPECT_EQ(untouched[0], (ReportRect {1, 2, 3, 4}));
    EXPECT_GT(renderer.Frame().Width(), 0);
}

TEST(PageLayout, PlanningDrawsNothingAndGivesTheSameRegions)
{
    for (unsigned kind : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 17u}) {
        CPrint<CReportDC> renderer;
        PageRegions planned {}, drawn {};
        const ReportRect page {0, 0, 7008, 4958};
        renderer.LayoutPage(kind, planned, nullptr, page, 12, 2);
        RecordingDC dc;
        const ReportPen pen = dc.CurrentPen();
        renderer.LayoutPage(kind, drawn, &dc, page, 12, 2);
        EXPECT_EQ(planned, drawn) << kind;
        EXPECT_GT(dc.lines.size() + static_cast<size_t>(dc.shapes), 0u) << kind;
        EXPECT_EQ(dc.CurrentPen(), pen) << kind;
        // The regions a page draws in lie inside the page (the one-loop
        // VCG page's square needs a portrait page).
        EXPECT_GE(drawn[0].left, 0) << kind;
        EXPECT_LE(drawn[0].right, page.right) << kind;
        if (kind != 7)
            EXPECT_LE(drawn[0].bottom, page.bottom) << kind;
    }
}

TEST(PageGrid, DotsOnMillimetresAndHalfMillimetresAlongTheSquares)
{
    // A rectangle exactly one square each way: 5 x 5 crossings of the
    // millimetre lattice inside, plus the half millimetres along its
    // 5-mm lines, none on its right or bottom edge.
    CPrint<CReportDC> renderer;
    RecordingDC dc;
    renderer.DrawGrid(&dc, {0, 0, static_cast<int>(std::lround(kQ)), static_cast<int>(std::lround(kQ))});
    // i, j in 1..9: both even -> 4 x 4 = 16.
    EXPECT_EQ(dc.fills, 16);
    PrintContext lines;
    lines.settings.smallBk = false;
    CPrint<CReportDC> lined(lines);
    RecordingDC dc2;
    lined.DrawGrid(&dc2, {0, 0, 10 * 118, 5 * 118});
    EXPECT_EQ(dc2.fills, 0);
    EXPECT_EQ(dc2.lines.size(), 10u + 5u);
    EXPECT_EQ(dc2.lines.front().first, (ReportPoint {0, 1}));
}

namespace {

// The dot grid as it was first drawn, one filled square a dot: the
// reference the grid's rows must match.
void DotByDot(CReportDC& dc, const ReportRect& rect, int d)
{
    const int columns = static_cast<int>(std::lround(rect.Width() / kQ + 1)) * 10;
    const int rows = static_cast<int>(std::lround(rect.Height() / kQ + 1)) * 10;
    for (int i = 1; i < columns; ++i) {
        const int x = rect.left + static_cast<int>(std::lround(i * kQ / 10));
        if (x >= rect.right)
            break;
        for (int j = 1; j < rows; ++j) {
            const int y = rect.top + static_cast<int>(std::lround(j * kQ / 10));
            if (y >= rect.bottom)
                break;
            const bool heavy = i % 10 == 0 || j % 10 == 0;
            if (!heavy && (i % 2 != 0 || j % 2 != 0))
                continue;
            const int side = heavy ? d + 1 : d;
            dc.FillSolidRect({x, y, x + side, y + side}, 0);
        }
    }
}

RgbImage Raster(int width, int height, const std::function<void(CReportDC&)>& draw)
{
    CRasterSurface dc;
    EXPECT_TRUE(dc.Create(width, height));
    draw(dc);
    return dc.Snapshot();
}

} // namespace

TEST(PageGrid, RowsOfDotsLandWhereEachDotDid)
{
    // A wave area of a real page, off the page's corner; the grid drawn at
    // full resolution upright and turned onto a sheet, and into a PDF.
    const ReportRect area {117, 803, 117 + 4433, 803 + 2671};
    const int d = 2 + std::clamp(PrintContext().settings.bkNetIndex, 0, 3);
    CPrint<CReportDC> renderer;
    const RgbImage rows = Raster(4700, 3600, [&](CReportDC& dc) { renderer.DrawGrid(&dc, area); });
    const RgbImage dots = Raster(4700, 3600, [&](CReportDC& dc) { DotByDot(dc, area, d); });
    EXPECT_EQ(rows.pixels, dots.pixels);
    const RgbImage turnedRows = Raster(3600, 4700, [&](CReportDC& dc) {
        CTurnedPageDC turned(dc, 3600);
        renderer.DrawGrid(&turned, area);
    });
    const RgbImage turnedDots = Raster(3600, 4700, [&](CReportDC& dc) {
        CTurnedPageDC turned(dc, 3600);
        DotByDot(turned, area, d);
    });
    EXPECT_EQ(turnedRows.pixels, turnedDots.pixels);
    if (!ToolAvailable("pdftoppm"))
        return;
    TempFolder folder("gridrows");
    for (const bool turn : {false, true}) {
        const std::string pdf = folder.File(turn ? "turned.pdf" : "upright.pdf");
        CPdfDC dc;
        ASSERT_TRUE(dc.OpenFile(pdf));
        dc.BeginPage();
        if (turn) {
            CTurnedPageDC turned(dc, 4958);
            renderer.DrawGrid(&turned, area);
        } else {
            renderer.DrawGrid(&dc, area);
        }
        dc.EndPage();
        ASSERT_TRUE(dc.CloseFile());
        // At 600 dpi one device unit is one pixel: the PDF's dots are the
        // raster's, give or take the half unit the raster rounds.
        RgbImage rendering;
        ASSERT_TRUE(RenderPdfPage(pdf, 600, rendering));
        const RgbImage reference = Raster(rendering.width, rendering.height, [&](CReportDC& raster) {
            if (turn) {
                CTurnedPageDC turned(raster, 4958);
                DotByDot(turned, area, d);
            } else {
                DotByDot(raster, area, d);
            }
        });
        EXPECT_LT(DifferentShare(rendering, reference, 128), 0.004) << (turn ? "turned" : "upright");
        EXPECT_GT(InkIn(rendering, 0, 0, rendering.width, rendering.height), 40000);
    }
}

TEST(StripTips, LeadOffOncePerEpisodeAndNeverWithOverload)
{
    CPrint<CReportDC> renderer;
    RecordingDC dc;
    // Lead 0 (RA with LA gives lead I) off from frame 100 to 499 and again
    // from 900; lead 1 overloaded where lead 0 is also off.
    std::vector<uint16_t> off(2000, 0), over(2000, 0);
    for (int f = 100; f < 500; ++f)
        off[static_cast<size_t>(f)] = 1;
    for (int f = 900; f < 2000; ++f)
        off[static_cast<size_t>(f)] = 1;
    LeadFlags flags {};
    MapLeadOffWord(1, LeadOffLayout::Workstation, 12, flags);
    int lead = 0;
    while (lead < 18 && flags[static_cast<size_t>(lead)] == 0)
        ++lead;
    ASSERT_LT(lead, 18);
    TipState state;
    const ReportRect clamp {0, 0, 10000, 10000};
    for (int j = 0; j < 2000; ++j) {
        renderer.DrawLeadOffTip(&dc, off, state, j, 1, 50, 0, 500, clamp, "OFF", 80, lead, 1, j);
        renderer.DrawOverloadTip(&dc, off, state, j, 1, 50, 0, 500, clamp, "OVER", 80, lead, 1, j);
    }
    ASSERT_EQ(dc.Count("OFF"), 2);
    // At frame 100 (x = 100 / 200 squares) and 900, 1.5 lines above.
    EXPECT_EQ(dc.texts[0].x, static_cast<int>(std::lround(100 / 200.0 * kQ)));
    EXPECT_EQ(dc.texts[0].y, 500 - 120);
    EXPECT_EQ(dc.texts[1].x, static_cast<int>(std::lround(900 / 200.0 * kQ)));
    EXPECT_EQ(dc.Count("OVER"), 0);

    // Overload alone gets its tip; a second one within the text's width
    // does not.
    RecordingDC dc2;
    TipState s2;
    for (int f = 0; f < 2000; ++f)
        over[static_cast<size_t>(f)] = f >= 200 && f < 210 ? 0xFFFF : f >= 220 && f < 230 ? 0xFFFF : 0;
    for (int j = 0; j < 2000; ++j)
        renderer.DrawOverloadTip(&dc2, over, s2, j, 1, 100, 0, 500, clamp, "OVER", 80, lead, 1, j);
    EXPECT_EQ(dc2.Count("OVER"), 1);
}

TEST(StripAnnotations, RatesIntervalsAndLabels)
{
    CPrint<CReportDC> renderer;
    EcgPageData data = FlatData(12, 10000);
    data.hasBeatFile = true;
    for (int i = 0; i < 8; ++i)
        data.beats.push_back({400 + 800 * i, i == 3 ? 2 : i == 0 ? 2 : 1});
    RecordingDC dc;
    const ReportRect strip {0, 1000, static_cast<int>(50 * kQ), 3000};
    renderer.DrawPaceMarks(&dc, strip, data, 0, 1, 12, 0);
    EXPECT_EQ(dc.Count("75"), 7);
    EXPECT_EQ(dc.Count("800"), 7);
    // The ventricular beat 3 is labelled, the first beat of the window is not.
    ASSERT_EQ(dc.Count("V"), 1);
    EXPECT_EQ(dc.Find("V")->x, static_cast<int>(static_cast<int>((400 + 2400) / 10) * 5.91f));
    EXPECT_TRUE(dc.Find("bpm"));

    // Pace mode 4 writes no rates or labels; no beat file, no titles.
    RecordingDC dc4;
    renderer.DrawPaceMarks(&dc4, strip, data, 0, 1, 12, 4);
    EXPECT_TRUE(dc4.texts.empty());
    data.hasBeatFile = false;
    RecordingDC none;
    renderer.DrawPaceMarks(&none, strip, data, 0, 1, 12, 0);
    EXPECT_TRUE(none.texts.empty());
}

TEST(StripAnnotations, PaceTicksSpareTheFirstSevenAndAHalfMillimetres)
{
    PrintContext context;
    context.currentCase.CasePace = "1";
    CPrint<CReportDC> renderer(context);
    EcgPageData data = FlatData(12, 10000);
    data.pace.assign(10000, 0);
    data.pace[200] = 1;  // 5 mm in at 25 mm/s
    data.pace[2000] = 1; // 50 mm in
    const ReportRect strip {0, 0, static_cast<int>(50 * kQ), 12 * 200};
    for (int leads : {12, 15}) {
        RecordingDC dc;
        renderer.DrawPaceMarks(&dc, strip, data, 0, 1, leads, 2);
        // The baseline, then one tick (vertical).
        ASSERT_EQ(dc.lines.size(), 2u) << leads;
        const auto& tick = dc.lines[1];
        EXPECT_EQ(tick.first.x, tick.second.x);
        EXPECT_EQ(tick.first.x, static_cast<int>(200 * static_cast<double>(5.91f)) - 2);
        const int top = static_cast<int>(strip.bottom - strip.Height() / leads + kQ / 2);
        const int bottom = static_cast<int>(strip.bottom - kQ);
        // Half a square short of both ends with 12 leads, the whole strip above.
        EXPECT_EQ(tick.first.y, leads <= 12 ? static_cast<int>(top + kQ / 2) : top) << leads;
        EXPECT_EQ(tick.second.y, leads <= 12 ? static_cast<int>(bottom - kQ / 2) : bottom) << leads;
    }
    // A case not marked as paced: no row.
    CPrint<CReportDC> plain;
    RecordingDC dc;
    plain.DrawPaceMarks(&dc, strip, data, 0, 1, 12, 2);
    EXPECT_TRUE(dc.lines.empty());
}

TEST(PageHeaders, TimeAgeTitleAndCaseNumber)
{
    PrintContext context;
    context.currentCase.CheckTime = {2023, 7, 2, 4, 9, 5, 1, 0};
    context.currentCase.CaseName = "Ada";
    context.currentCase.CaseID = "0000042";
    context.currentCase.CaseAge = "45";
    context.currentCase.SampleFasion = "20";
    context.settings.useSelfTitle = true;
    context.settings.reportTitles[0] = "Clinic {LD}-lead";
    context.settings.reportTitles[11] = "Loops {LD}";
    struct Case {
        int order;
        int timeType;
        const char* text;
    };
    const Case times[] = {{0, 0, "Time:07/04/2023 09:05:01"},
                          {1, 0, "Time:04/07/2023 09:05:01"},
                          {2, 0, "Time:2023/07/04 09:05:01"},
                          {0, 1, "Time:07/04/2023"}};
    for (const Case& c : times) {
        PrintContext ctx = context;
        ctx.dateOrder = c.order;
        ctx.settings.printTimeType = c.timeType;
        CPrint<CReportDC> renderer(ctx);
        RecordingDC dc;
        PageRegions regions {};
        const ReportRect page {0, 0, 7008, 4958};
        renderer.LayoutPage(17, regions, nullptr, page, 15, 0);
        renderer.DrawEcgReportHeader(&dc, regions[22], page);
        EXPECT_TRUE(dc.Find(c.text)) << c.text;
        EXPECT_TRUE(dc.Find("Clinic 15-lead"));
        EXPECT_TRUE(dc.Find("Age:45Y"));
        EXPECT_TRUE(dc.Find("Case ID:0000042"));
    }
    // The module header of report 11 puts 3 in place of {LD}; without
    // PrintSN there is no case number; age 0 prints nothing.
    context.settings.printSN = false;
    context.currentCase.CaseAge = "0";
    CPrint<CReportDC> renderer(context);
    RecordingDC dc;
    renderer.DrawReportHeader(&dc, {0, 0, 4958, 7008}, "VCG", 11);
    EXPECT_TRUE(dc.Find("Loops 3"));
    EXPECT_FALSE(dc.Contains("0000042"));
    EXPECT_TRUE(dc.Find("Age:") || !dc.Contains("Age:0"));
    EXPECT_FALSE(dc.Contains("Age:0"));
    EXPECT_TRUE(dc.Find("Name:Ada"));
}

TEST(EcgPageModes, SingleLeadPageStopsWhereTheDataEnd)
{
    PrintContext context;
    context.settings.singlePara = false;
    CPrint<CReportDC> renderer(context);
    RecordingDC dc;
    const ReportRect page {0, 0, 7008, 4958};
    // Waves only (kind 11): a row is the frame's 57 squares, 11401 frames
    // at 25 mm/s; 2.5 rows of data give three rows.
    EcgPageData data = FlatData(12, 28500);
    EcgPageOptions options;
    options.pageMode = 0;
    options.singleLead = 1;
    const EcgPageLayout layout = renderer.DrawEcgPage(&dc, page, data, options);
    EXPECT_EQ(layout.kind, 11);
    ASSERT_EQ(layout.traces.size(), 3u);
    const int row = layout.traces[0].count;
    EXPECT_NEAR(row, 11400, 1);
    EXPECT_EQ(layout.traces[2].count, 28500 - 2 * row);
    // Row times from the recording's start.
    EXPECT_TRUE(dc.Find("00:00:00"));
    EXPECT_TRUE(dc.Find("00:00:11"));
    EXPECT_TRUE(dc.Find("00:00:22"));
    EXPECT_TRUE(dc.Find("II"));

    // Exactly one full row remaining is the last one as well.
    RecordingDC dc2;
    EcgPageData two = FlatData(12, 2 * row);
    EXPECT_EQ(renderer.DrawEcgPage(&dc2, page, two, options).traces.size(), 2u);
}

TEST(EcgPageModes, ColumnsCabreraAndBaseline)
{
    CPrint<CReportDC> renderer;
    const ReportRect page {0, 0, 7008, 4958};
    EcgPageData data = FlatData(12, 10000);
    // Lead 6 (V1) one millivolt (444.4 counts) high everywhere.
    for (int f = 0; f < data.frames; ++f)
        data.samples[static_cast<size_t>(f) * 12 + 6] = 2048 + 444;

    // Four columns of three rows, consecutive windows: I, aVR, V1, V4 in
    // the first row, each 300 frames (7.5 mm) after the previous one ends.
    EcgPageOptions options;
    options.waveStyle.COL = 4;
    options.waveStyle.ROW = 3;
    options.waveStyle.SAME = 0;
    RecordingDC dc;
    EcgPageLayout layout = renderer.DrawEcgPage(&dc, page, data, options);
    ASSERT_EQ(layout.traces.size(), 12u);
    const int n = layout.samplesPerRow, slice = n / 4;
    const int expectedRow0[4] = {0, 3, 6, 9};
    for (int k = 0; k < 4; ++k) {
        const EcgTraceInfo& t = layout.traces[static_cast<size_t>(k)];
        EXPECT_EQ(t.lead, expectedRow0[k]);
        EXPECT_EQ(t.firstFrame, k * slice + 300) << k;
        EXPECT_EQ(t.xIndex, k * slice + 300) << k;
    }
    // The same time in every column with the flag.
    options.waveStyle.SAME = 1;
    RecordingDC dcSame;
    layout = renderer.DrawEcgPage(&dcSame, page, data, options);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(layout.traces[static_cast<size_t>(k)].firstFrame, 300) << k;

    // One column with the Cabrera order: aVL first, -aVR third and inverted.
    EcgPageOptions cabrera;
    cabrera.waveStyle.CABRE = 1;
    RecordingDC dcCab;
    layout = renderer.DrawEcgPage(&dcCab, page, data, cabrera);
    EXPECT_EQ(layout.traces[0].name, "aVL");
    EXPECT_EQ(layout.traces[0].lead, 4);
    EXPECT_EQ(layout.traces[2].name, "-aVR");
    EXPECT_TRUE(layout.traces[2].inverted);
    // 2048 is on the baseline; V1's millivolt stands 10 mm (236 units) above.
    const auto& lines = dcCab.polylines;
    ASSERT_GE(lines.size(), 12u);
    const size_t first = lines.size() - 12;
    EXPECT_EQ(lines[first + 1][0].y, layout.traces[1].baseline);
    EXPECT_NEAR(lines[first + 6][0].y, layout.traces[6].baseline - 236.4, 1.0);
}

TEST(EcgPageModes, AmplitudeLabelsAndPacemakerPage)
{
    TempFolder folder("pmecgpage");
    const std::string caseFolder = folder.File("case");
    std::filesystem::create_directories(caseFolder);
    const CasePaths paths = MakeCasePaths(caseFolder);
    std::vector<int16_t> samples(12 * 5000, 2048);
    std::ofstream(paths.filtered[0], std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    // The pacing record: eight doubles from byte 64. Ratios no
    // classification gives (below 0, above 1), with no saved classes to
    // give them again, are printed as none, never as they stand.
    std::string record(128, '\0');
    const double damaged[8] = {-3.5, 0, 7.25, 0.5, 0, 0, 0, 0};
    std::memcpy(record.data() + 64, damaged, sizeof damaged);
    std::ofstream(paths.pacePm, std::ios::binary) << record;

    PrintContext context;
    context.caseFolder = caseFolder;
    context.currentCase.CaseID = "case";
    context.currentCase.CasePace = "1";
    CPrint<CReportDC> renderer(context);
    {
        RecordingDC none;
        renderer.PrintPmecgReport(&none, {0, 0, 4958, 7008}, 12);
        EXPECT_TRUE(none.Find("DD:  - --"));
        EXPECT_TRUE(none.Find("AOS:  - --"));
        EXPECT_TRUE(none.Find("VP:  - --"));
        EXPECT_FALSE(none.Find("AOS:  725.00%"));
    }
    const double values[8] = {0, 0, 0.725, 0.5, 0, 0, 0, 0};
    std::memcpy(record.data() + 64, values, sizeof values);
    std::ofstream(paths.pacePm, std::ios::binary) << record;
    RecordingDC dc;
    renderer.PrintPmecgReport(&dc, {0, 0, 4958, 7008}, 12);
    EXPECT_TRUE(dc.Find("DD:  0.00%"));
    EXPECT_TRUE(dc.Find("AP:  0.00%"));
    EXPECT_TRUE(dc.Find("AOS:  72.50%"));
    EXPECT_TRUE(dc.Find("VP:  50.00%"));
    // The pacemaker page has the data column: P in the cell after V6, and
    // amplitude labels; no normal ranges.
    EXPECT_TRUE(dc.Find("P"));
    EXPECT_EQ(dc.Count("PA :"), 12);
    EXPECT_EQ(dc.Count("-- "), 12 * 6);
    EXPECT_FALSE(dc.Contains("[60-100]"));

    // Amplitudes from 10 µV on are written in mV.
    EcgPageData data = FlatData(12, 5000);
    data.measures[0].m_nRAmp = 10;
    data.measures[0].m_nSAmp = -10;
    data.measures[0].m_nQAmp = 9;
    data.measures[0].m_nPAmp[1] = -1200;
    PrintContext withColumn;
    withColumn.settings.leadsData = true;
    CPrint<CReportDC> columns(withColumn);
    RecordingDC dc2;
    columns.DrawEcgPage(&dc2, {0, 0, 7008, 4958}, data, {});
    EXPECT_TRUE(dc2.Find("0.01mV"));
    EXPECT_TRUE(dc2.Find("-0.01mV"));
    EXPECT_TRUE(dc2.Find("-1.20mV"));
    EXPECT_EQ(dc2.Count("-- "), 12 * 6 - 3);
}

TEST(QuickPrintPages, TwelveLeadFromTheCaseFilesWithTheAdviceText)
{
    TempFolder folder("quickpages");
    const std::string caseFolder = folder.File("case");
    std::filesystem::create_directories(caseFolder);
    const CasePaths paths = MakeCasePaths(caseFolder);
    std::vector<int16_t> samples(12 * 20000, 2048);
    std::ofstream(paths.filtered[0], std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    std::ofstream(caseFolder + "/Ecg_advice.txt") << "Advice from the file";
    // The strip starts at the byte offset of ecgpos.kdx: frame 3000.
    const int32_t offset = 3000 * 24;
    std::ofstream(paths.ecgPos, std::ios::binary).write(reinterpret_cast<const char*>(&offset), 4);

    PrintContext context;
    context.caseFolder = caseFolder;
    context.currentCase.CaseID = "case";
    CPrint<CReportDC> renderer(context);
    RecordingDC dc;
    renderer.PrintEcgReport(&dc, {0, 0, 4958, 7008}, 12);
    EXPECT_EQ(dc.polylines.size(), 12u);
    EXPECT_TRUE(dc.Contains("00:03"));

    // The blank page and the slots drawn.
    RecordingDC blank;
    renderer.PrintTwaReport(&blank, {0, 0, 4958, 7008});
    EXPECT_TRUE(blank.texts.empty() && blank.lines.empty() && blank.fills == 0);
    for (int slot = 0; slot < kQuickPrintSlots; ++slot)
        EXPECT_EQ(QuickPrintSlotDrawn(slot), slot == 0 || slot == 9 || slot == 12 || slot == 13) << slot;
}

// A key the shipped language files lack leaves a blank label on the page
// (a Chinese table without its names), and a key that means something else
// there prints the wrong word.
TEST(PageTexts, EveryKeyThePageAsksForIsInBothLanguageFiles)
{
    TempFolder folder("pagetexts");
    const std::string caseFolder = folder.File("case");
    std::filesystem::create_directories(caseFolder);
    const CasePaths paths = MakeCasePaths(caseFolder);
    std::vector<int16_t> samples(12 * 10000, 2048);
    std::ofstream(paths.filtered[0], std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));

    std::set<std::string> keys;
    PrintContext context;
    context.caseFolder = caseFolder;
    context.currentCase.CaseID = "case";
    context.currentCase.CaseSex = "1";
    context.currentCase.CasePace = "1";
    context.settings.leadsData = true;
    context.text = [&keys](const std::string& key) {
        keys.insert(key);
        return key;
    };
    CPrint<CReportDC> renderer(context);
    RecordingDC ecg;
    renderer.PrintEcgReport(&ecg, {0, 0, 4958, 7008}, 12);
    RecordingDC pacemaker;
    renderer.PrintPmecgReport(&pacemaker, {0, 0, 4958, 7008}, 12);
    ASSERT_GT(keys.size(), 20u);

    const std::string saved = g_languageDir;
    g_languageDir = std::string(SOURCE_ROOT_DIR) + "/resources/Language";
    for (const char* name : {"English", "Chinese"}) {
        CLanguage language;
        ASSERT_GT(language.Load(name), 0) << name;
        for (const std::string& key : keys)
            EXPECT_FALSE(language.GetString(key).empty()) << name << " lacks " << key;
    }
    CLanguage chinese;
    ASSERT_GT(chinese.Load("Chinese"), 0);
    g_languageDir = saved;
    // The diagnosis heading is its own key: the warning caption's key says
    // "Warning" in the dialogs.
    EXPECT_EQ(keys.count("IDS_TXT_052"), 0u);
    EXPECT_EQ(chinese.GetString("IDS_TXT_REPORTDIAG"), "\xE8\xAF\x8A\xE6\x96\xAD:");
}

TEST(TurnedPage, PointsAndTextTurnAQuarterOntoTheSheet)
{
    RecordingDC sheet;
    CTurnedPageDC turned(sheet, 4958);
    turned.MoveTo(100, 200);
    turned.LineTo(300, 200);
    ASSERT_EQ(sheet.lines.size(), 1u);
    // The page's x runs down the sheet, its y from the sheet's right edge.
    EXPECT_EQ(sheet.lines[0].first, (ReportPoint {4958 - 200, 100}));
    EXPECT_EQ(sheet.lines[0].second, (ReportPoint {4958 - 200, 300}));
    turned.TextOut(10, 20, "I");
    ASSERT_EQ(sheet.texts.size(), 1u);
    EXPECT_EQ(sheet.texts[0].escapement, 2700);
    EXPECT_EQ(turned.SelectFont(ReportFont {}).escapement, 0);
    // Wrapped text keeps its lines in order down the page.
    ReportFont font;
    font.faceName = "Times";
    font.height = 80;
    turned.SelectFont(font);
    turned.DrawText("one two three four five six", ReportRect {0, 0, 400, 1000}, kDtWordBreak);
    ASSERT_GT(sheet.texts.size(), 2u);
    EXPECT_GT(sheet.texts[1].x, sheet.texts.back().x);
}

TEST(PageRendererFrame, WavePenSummaryAndTimePanelStep)
{
    const std::pair<int, std::pair<int, int>> pens[] = {{0, {1, 10}}, {2, {3, 15}}, {3, {4, 20}}, {7, {1, 10}}};
    for (const auto& [index, pen] : pens) {
        PrintContext context;
        context.settings.waveIndex = index;
        CPrint<CReportDC> renderer(context);
        EXPECT_EQ(renderer.WavePenWidth(), pen.first) << index;
        EXPECT_EQ(renderer.WaveBandWidth(), pen.second) << index;
    }

    TempFolder folder("printframe");
    const std::string caseFolder = folder.File("case");
    std::filesystem::create_directories(caseFolder);
    const CasePaths paths = MakeCasePaths(caseFolder);
    PrintContext context;
    context.caseFolder = caseFolder;
    context.currentCase.SampleFasion = "10";
    // A summary of 11 or 13 bytes is worked out for the renderer from the
    // samples (393,216 bytes of 12 leads: 16 s) and the file left as it is:
    // a renderer reads the case and writes none of its files.
    for (size_t length : {size_t {11}, size_t {13}}) {
        std::ofstream(paths.filtered[0], std::ios::binary) << std::string(393216, '\0');
        std::ofstream(paths.summary[0], std::ios::binary) << std::string(length, '\x01');
        CPrint<CReportDC> renderer(context);
        EXPECT_EQ(std::filesystem::file_size(paths.summary[0]), length);
        EXPECT_EQ(renderer.WilsonSummary().m_nSeconds, 16) << length;
        EXPECT_EQ(renderer.TimePanelStep(), 1);
    }
    // One byte less than 393,216 halves the time panel's points.
    std::ofstream(paths.filtered[0], std::ios::binary) << std::string(393215, '\0');
    EXPECT_EQ(CPrint<CReportDC>(context).TimePanelStep(), 2);
    // No samples: no summary built, a defined step.
    std::filesystem::remove(paths.filtered[0]);
    std::filesystem::remove(paths.summary[0]);
    CPrint<CReportDC> none(context);
    EXPECT_FALSE(std::filesystem::exists(paths.summary[0]));
    EXPECT_EQ(none.TimePanelStep(), 2);
    EXPECT_EQ(none.WilsonSummary().m_nSeconds, 0);
}

TEST(PageRendererFrame, DiagnosisTextFitsItsExactHeight)
{
    TempFolder folder("diagfit");
    CPdfDC dc;
    ASSERT_TRUE(dc.OpenFile(folder.File("fit.pdf")));
    dc.BeginPage();
    CPrint<CReportDC> renderer;
    ReportFont font;
    font.faceName = "Times";
    font.height = 80;
    dc.SelectFont(font);
    const int h = dc.GetTextMetrics().height;
    ReportRect one {0, 0, 3000, 1 << 20};
    dc.DrawText("Sinus rhythm", one, kDtCalcRect | kDtWordBreak | kDtNoPrefix | kDtEditControl);
    const int line = one.Height();
    ASSERT_GT(line, 0);
    // The text area is the box less h + 2u above and below (u = 25).
    auto box = [&](int lines) { return ReportRect {0, 0, 3000 + 25 + 125, lines * line + 2 * (h + 50)}; };
    const std::string twoLines = "Sinus rhythm\nNormal ECG";
    EXPECT_EQ(renderer.DiagnosisTextFits(&dc, box(2), twoLines, 0), 1);
    EXPECT_EQ(renderer.DiagnosisTextFits(&dc, box(2), twoLines + "\nThird line", 0), 0);
    dc.EndPage();
}
