// The values the module pages print, each against the numbers worked out
// by hand from the page rules: the LF/HF pie and bars, the RR scatter, the
// HRV parameter table, the HRT table, the QT table's grey cell and the ST
// page's beat pointer.
#include "workstation/modules/variability/CCalcHRV.h"
#include "workstation/reportpages/CPrintPages.h"
#include "workstation/reportpages/tests/RecordingDC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using box_test::RecordingDC;

PrintContext Context()
{
    PrintContext context;
    context.text = [](const std::string&) { return std::string(); };
    return context;
}

// Every text drawn at (x, y).
std::vector<std::string> TextsAt(const RecordingDC& dc, int x, int y)
{
    std::vector<std::string> out;
    for (const RecordingDC::Text& t : dc.texts)
        if (t.x == x && t.y == y)
            out.push_back(t.text);
    return out;
}

bool HasRectangle(const RecordingDC& dc, const ReportRect& r)
{
    return std::find(dc.rectangles.begin(), dc.rectangles.end(), r) != dc.rectangles.end();
}

} // namespace

// A square box of 1000 units at scale 1: side 800, the plot square
// (100, 100)-(900, 900) with C = (100, 900). lf 500, hf 300: step
// trunc(500 / 100 + 40) x 100 / 10 = 450, labels 450 .. 4500 every 80
// units on both axes; the point's box ends at (100 + trunc(80 / 450 x
// 500), 900 - trunc(80 / 450 x 300)) = (188, 847), 24 units a side.
TEST(HrvPages, LfHfPieStepLabelsLegendAndPoint)
{
    CPrint<CReportDC> print(Context());
    struct Case {
        double lf, hf;
        int step;
    };
    const Case cases[] = {{500, 300, 450}, {300, 500, 450}, {0, 0, 400}, {6000, 10, 1000}};
    for (const Case& c : cases) {
        RecordingDC dc;
        print.DrawLfHfPie(&dc, ReportRect {0, 0, 1000, 1000}, c.lf, c.hf, c.hf > 0 ? c.lf / c.hf : 0, 1);
        for (int i = 1; i <= 10; ++i) {
            const std::string label = std::to_string(i * c.step);
            EXPECT_EQ(TextsAt(dc, 100 + i * 80, 925), std::vector<std::string> {label}) << "LF axis " << i;
            EXPECT_EQ(TextsAt(dc, 95, 900 - i * 80), std::vector<std::string> {label}) << "HF axis " << i;
        }
    }
    RecordingDC dc;
    print.DrawLfHfPie(&dc, ReportRect {0, 0, 1000, 1000}, 500, 300, 500.0 / 300, 1);
    // Legend boxes: from T + H / 30 = 33, H / 20 = 50 high, 10 apart.
    EXPECT_TRUE(HasRectangle(dc, {900, 33, 966, 83}));
    EXPECT_TRUE(HasRectangle(dc, {900, 93, 966, 143}));
    EXPECT_TRUE(HasRectangle(dc, {900, 153, 966, 203}));
    ASSERT_FALSE(dc.ellipses.empty());
    EXPECT_EQ(dc.ellipses.back().rect, (ReportRect {164, 823, 188, 847}));
}

// Bars in a box of 1000 at scale 1: step trunc(500 / 100 + 5) x 100 / 10 =
// 100, ticks dy = (1000 - 25 / 5) / 10 = 99 apart; the working height is
// 900, so LF 500 reaches 1000 - 450 and HF 300 reaches 1000 - 270.
TEST(HrvPages, LfHfBarsStepAndHeights)
{
    CPrint<CReportDC> print(Context());
    RecordingDC dc;
    print.DrawLfHfBars(&dc, ReportRect {0, 0, 1000, 1000}, 500, 300, 1);
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(TextsAt(dc, 50, 1000 - i * 99), std::vector<std::string> {std::to_string(i * 100)}) << i;
    EXPECT_TRUE(HasRectangle(dc, {250, 550, 416, 1000})) << "LF bar";
    EXPECT_TRUE(HasRectangle(dc, {571, 730, 737, 1000})) << "HF bar";
    RecordingDC none;
    print.DrawLfHfBars(&none, ReportRect {0, 0, 1000, 1000}, 0, 0, 1);
    EXPECT_EQ(TextsAt(none, 50, 1000 - 99), std::vector<std::string> {"50"});
}

// RR scatter in a box of 1000 x 1000: 2 ms a unit each way, so the pair
// (800, 1000) is the dot at (400, 1000 - 500); (1000, 2100) lies above the
// box and is left out.
TEST(HrvPages, RrScatterPlacesPairsAndSkipsThoseOutside)
{
    CPrint<CReportDC> print(Context());
    RecordingDC dc;
    print.DrawRrScatter(&dc, ReportRect {0, 0, 1000, 1000}, {800, 1000, 2100}, true, 1);
    std::vector<ReportPoint> dots;
    for (const auto& [from, to] : dc.lines)
        if (to.x == from.x + 1 && to.y == from.y)
            dots.push_back(from);
    EXPECT_EQ(dots, (std::vector<ReportPoint> {{400, 500}}));
}

// The parameter tables print two decimals: pNN50 12.345 as "12.35%", LF/HF
// 1.5 as "1.50", each on its row (the first row two row heights down).
TEST(HrvPages, ParameterTablesTwoDecimals)
{
    CPrint<CReportDC> print(Context());
    double params[kHrvParamCount] = {};
    params[kHrvPNN50] = 12.345;
    params[kHrvLF] = 300;
    params[kHrvHF] = 200;
    params[kHrvLFHF] = 1.5;
    RecordingDC dc;
    const ReportRect r1 {0, 0, 1100, 1100}, r2 {2000, 0, 3100, 1100};
    print.DrawHrvParamTables(&dc, r1, r2, params, 0, 0.0);
    // dy = 1100 / 11 = 100; LF/HF is row 7 of the first table, pNN50 row 4
    // of the second; values at the middle of each table.
    EXPECT_EQ(TextsAt(dc, 550, (7 + 2) * 100), std::vector<std::string> {"1.50"});
    EXPECT_EQ(TextsAt(dc, 2550, (4 + 2) * 100), std::vector<std::string> {"12.35%"});
}

// The HRT table: beats, normal beats, events, ventricular beats and age on
// lines 1 to 5; an age of digits and a unit counts its digits, an empty one
// 0.
TEST(HrtPages, TableLinesEventsVentricularAndAge)
{
    struct Case {
        const char* age;
        const char* shown;
    };
    // An age not entered is no age of 0 (the page read "Age: 0").
    for (const Case& c : {Case {"45Y", ": 45"}, Case {"", ": --"}}) {
        PrintContext context = Context();
        context.currentCase.CaseAge = c.age;
        CPrint<CReportDC> print(context);
        PageRegions regions {};
        regions[2] = ReportRect {0, 0, 1000, 1000};
        regions[3] = ReportRect {0, 1000, 1000, 2000};
        RecordingDC dc;
        print.DrawHrtTablePage(&dc, regions, 7);
        // x = 1000 / 5, lines 1000 / 5 apart from 30.
        const auto line = [&](int i) {
            const std::vector<std::string> at = TextsAt(dc, 200, 30 + i * 200);
            return at.empty() ? std::string() : at[0];
        };
        EXPECT_NE(line(2).find("Event"), std::string::npos) << line(2);
        EXPECT_TRUE(line(2).ends_with(": 7")) << line(2);
        EXPECT_NE(line(3).find("Ventricular"), std::string::npos) << line(3);
        EXPECT_TRUE(line(4).ends_with(c.shown)) << line(4);
    }
}

// The QT table fills the cells holding the largest QT grey and frames those
// holding the smallest; a value equal to both bounds is filled grey.
TEST(QtPages, TheMaximumCellIsGrey)
{
    const ReportBrush grey {false, Rgb(180, 180, 180)};
    constexpr int kLeads = 2;
    const uint32_t marks[5 * 72] = {};
    const auto greyCells = [&](const std::vector<int16_t>& qt, double qtMax, double qtMin) {
        const std::vector<int16_t> qtm(qt.size(), 300);
        double results[10] = {qtMax, qtMin};
        CPrint<CReportDC> print(Context());
        RecordingDC dc;
        print.DrawQtdPage(&dc, ReportRect {0, 0, 4950, 7008}, kLeads, 0, "/nonexistent/case/ecg.kdx",
                          "/nonexistent/case/qrs.kdx", 10.0f, 1, marks, results, qt.data(), qtm.data(), "",
                          ReportRect {}, 0);
        return static_cast<int>(std::count(dc.rectangleBrushes.begin(), dc.rectangleBrushes.end(), grey));
    };
    const int none = greyCells(std::vector<int16_t>(5 * kLeads, -1), 420, 380);
    // Beat-major, lead-minor: two cells at the maximum, one at the minimum.
    EXPECT_EQ(greyCells({400, 420, 410, 380, 420, 400, 405, 410, 415, 400}, 420, 380) - none, 2);
    EXPECT_EQ(greyCells(std::vector<int16_t>(5 * kLeads, 400), 400, 400) - none, 5 * kLeads);
}

// The ST page's pointer: 25 quarter millimetres wide (5.91 units each at
// scale 1: 147), 27 x 5.91 x 1.15 = 183 tall, its left edge at
// trunc(x - 5.91 x 5 x 25 / 8 + 0.5) and its tip at 5/8 of the width, at
// the foot; its top 1/300 of the rectangle down.
TEST(StlePages, BeatPointerSizeAndTip)
{
    CPrint<CReportDC> print(Context());
    RecordingDC dc;
    print.DrawBeatPointer(&dc, ReportRect {0, 0, 3000, 3000}, 500);
    ASSERT_EQ(dc.polygons.size(), 1u);
    const std::vector<ReportPoint>& shape = dc.polygons[0];
    int left = shape[0].x, right = shape[0].x, top = shape[0].y, bottom = shape[0].y;
    for (const ReportPoint& p : shape) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    EXPECT_EQ(left, 408 + 147 / 4);
    EXPECT_EQ(right, 408 + 147);
    EXPECT_EQ(top, 10);
    EXPECT_EQ(bottom, 10 + 183);
    EXPECT_NE(std::find(shape.begin(), shape.end(), ReportPoint {408 + 147 * 5 / 8, 193}), shape.end()) << "the tip";
}
