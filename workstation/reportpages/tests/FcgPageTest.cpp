// The FCG report pages: page B's lead cells and pair caption, the lead
// cells without a first harmonic or without the parameter file, the phase
// panel's degree labels, page A's score cells and the axis value.
#include "workstation/reportpages/CPrintPages.h"
#include "workstation/reportpages/FcgBoxes.h"
#include "workstation/reportpages/FcgPrintInputs.h"
#include "workstation/reportpages/tests/RecordingDC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using box_test::RecordingDC;

constexpr double kPi = 3.14159265358979323846;
const char* const kLeadNames[12] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};

PrintContext Context()
{
    PrintContext context;
    context.text = [](const std::string& key) { return key == "IDS_TXT_026" ? std::string("deg") : key; };
    return context;
}

// Every lead a spectrum with its first harmonic at bin 6 and the five
// pair curves of 410 points.
FcgPrintInputs PageBInputs()
{
    FcgPrintInputs in;
    in.parameterFile = true;
    for (int l = 0; l < kFcgPrintLeads; ++l) {
        for (int b = 3; b < kFcgPrintBins; ++b)
            in.spectra[static_cast<size_t>(l)][static_cast<size_t>(b)] = b % 6 == 0 ? 2.0f / (b / 6) : 0.01f;
        in.peakValues[static_cast<size_t>(l)] = 2.0f;
    }
    in.phase.assign(410, 45.0f);
    in.logGain.assign(410, 5.0f);
    in.coherence.assign(410, 0.5f);
    in.crossCorrelation.assign(3000, 0.0f);
    in.crossCorrelation[1500] = 1.0f;
    in.impulseResponse.assign(287, 0.0f);
    in.impulseResponse[143] = 1.0f;
    return in;
}

std::unique_ptr<RecordingDC> DrawPage(bool pageB, const FcgPrintInputs& in)
{
    auto dc = std::make_unique<RecordingDC>();
    CPrint<CReportDC> print(Context());
    print.DrawFcgPage(dc.get(), ReportRect {0, 0, 4950, 7008}, pageB, in);
    return dc;
}

} // namespace

TEST(FcgPages, PageBListsTheLimbLeadsLeftAndTheChestLeadsRightFromTopToBottom)
{
    const auto page = DrawPage(true, PageBInputs());
    const RecordingDC& dc = *page;
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 6; ++row) {
            const auto* name = dc.FindText(kLeadNames[6 * column + row]);
            ASSERT_NE(name, nullptr) << kLeadNames[6 * column + row];
            EXPECT_EQ(dc.CountText(kLeadNames[6 * column + row]), 1);
            const auto* first = dc.FindText(kLeadNames[6 * column]);
            const auto* left = dc.FindText(kLeadNames[row]);
            EXPECT_EQ(name->x, first->x);
            if (column == 1) {
                EXPECT_GT(name->x, left->x);
                EXPECT_EQ(name->y, left->y);
            }
            if (row > 0)
                EXPECT_GT(name->y, dc.FindText(kLeadNames[6 * column + row - 1])->y);
        }
}

TEST(FcgPages, ThePairCaptionNamesTheEntriesAndRefusesOnesOutsideTheTables)
{
    const struct {
        int limb, chest;
        const char* caption;
    } cases[] = {{2, 8, "(II/V5)"}, {5, 11, "(-III/-V6)"}, {-1, 8, "(--/V5)"}, {2, 12, "(II/--)"}};
    for (const auto& c : cases) {
        FcgPrintInputs in = PageBInputs();
        in.limbIndex = c.limb;
        in.chestIndex = c.chest;
        EXPECT_EQ(DrawPage(true, in)->CountText(c.caption), 1) << c.caption;
    }
}

TEST(FcgPages, ALeadCellWithoutAFirstHarmonicShowsNoCurve)
{
    FcgPrintInputs in = PageBInputs();
    in.peakValues[3] = 0.0f; // aVR: the fundamental fell on no peak
    const auto page = DrawPage(true, in);
    const RecordingDC& dc = *page;
    EXPECT_EQ(dc.CountText("--"), 1);
    // Eleven cells with a curve of all 103 bins,
    // aVR a single dot; the pair panels add their own curves.
    int cellCurves = 0, dots = 0;
    for (const auto& p : dc.polylines) {
        cellCurves += p.size() == 103 ? 1 : 0;
        dots += p.size() == 2 && p[0] == p[1] ? 1 : 0;
    }
    EXPECT_EQ(cellCurves, 11);
    EXPECT_GE(dots, 1);
}

TEST(FcgPages, WithoutTheParameterFileTheCellsLabelTheirAxisZeroToFive)
{
    FcgPrintInputs in = PageBInputs();
    in.parameterFile = false;
    const auto page = DrawPage(true, in);
    const RecordingDC& dc = *page;
    EXPECT_EQ(dc.CountText("--"), 0);
    for (const char* label : {"1", "2", "3", "4"})
        EXPECT_GE(dc.CountText(label), 12) << label;
    // No curve anywhere but the impulse response's, which is always drawn.
    for (const auto& p : dc.polylines)
        EXPECT_TRUE(p.size() <= 2 || p.size() == 287) << p.size();
}

TEST(FcgPages, ThePhasePanelCarriesTheMinusSignOnItsZeroLine)
{
    const auto page = DrawPage(true, PageBInputs());
    const RecordingDC& dc = *page;
    for (const char* label : {"-0deg", "90deg", "-90deg", "180deg", "-180deg"})
        EXPECT_EQ(dc.CountText(label), 1) << label;
    EXPECT_EQ(dc.CountText("270deg"), 0);
    EXPECT_EQ(dc.CountText("0deg"), 0);
}

TEST(FcgPages, PageAFillsOneCellPerScorePointUpTo104)
{
    // Lead I stands in rows 0, 6 and 12 of the limb block: three bars.
    const auto cells = [](int score, bool scored) {
        FcgPrintInputs in;
        in.parameterFile = true;
        in.scores[0] = score;
        in.scored[0] = scored;
        return static_cast<int>(DrawPage(false, in)->rectangles.size());
    };
    const int none = cells(0, true);
    EXPECT_EQ(cells(100, true) - none, 300);
    EXPECT_EQ(cells(51, true) - none, 153);
    EXPECT_EQ(cells(150, true) - none, 312);
    EXPECT_EQ(cells(-20, true) - none, 0);
}

TEST(FcgPages, TheAxisValueHasTwoDecimalsAndTurnsIntoZeroTo360WithSetAxis)
{
    const struct {
        double degrees;
        bool setAxis;
        const char* text;
    } cases[] = {{-30.0, false, "-30.00"}, {-30.0, true, "330.00"}, {0.0, false, "0.00"},
                 {45.678, false, "45.68"}, {45.678, true, "45.68"}, {-179.994, true, "180.01"}};
    for (const auto& c : cases)
        EXPECT_EQ(CPrint<CReportDC>::FcgAxisText(c.degrees * kPi / 180.0, c.setAxis), c.text) << c.degrees;
}

TEST(FcgPages, TemplateBoxesGetWhatTheWindowHandsThemBitForBit)
{
    FcgPrintInputs in = PageBInputs();
    in.spectra[4][17] = 1.2345678e-7f; // a value no integer scaling would keep
    in.scores = {10, 20, 30, 40, 50, 51, 60, 70, 80, 90, 100, 0};
    in.scored.fill(true);
    in.scored[11] = false;
    in.axisAngle_rad = -30.0 * kPi / 180.0;
    in.limbIndex = 5;
    in.chestIndex = 11;
    const FcgPrintInputs back = FcgInputsFromBox(MakeFcgBoxParams(in));
    EXPECT_EQ(back.spectra, in.spectra);
    EXPECT_EQ(back.peakValues, in.peakValues);
    EXPECT_EQ(back.scores, in.scores);
    EXPECT_EQ(back.scored, in.scored);
    EXPECT_NEAR(back.axisAngle_rad, in.axisAngle_rad, 1e-4);
    EXPECT_EQ(back.phase, in.phase);
    EXPECT_EQ(back.logGain, in.logGain);
    EXPECT_EQ(back.coherence, in.coherence);
    EXPECT_EQ(back.crossCorrelation, in.crossCorrelation);
    EXPECT_EQ(back.impulseResponse, in.impulseResponse);
    EXPECT_TRUE(back.parameterFile);
    EXPECT_EQ(back.limbIndex, 5);
    EXPECT_EQ(back.chestIndex, 11);

    // Kind 16 captions the pair; a kind of another module draws nothing.
    RecordingDC dc;
    EXPECT_TRUE(DrawFcgBox(dc, ReportRect {0, 0, 1600, 300}, 16, MakeFcgBoxParams(in), Context()));
    EXPECT_EQ(dc.CountText("(-III/-V6)"), 1);
    EXPECT_FALSE(DrawFcgBox(dc, ReportRect {0, 0, 1600, 300}, 9, MakeFcgBoxParams(in), Context()));
}

// The marker right of a lead's score cells is filled dark grey when more
// than 50 cells are drawn, hollow otherwise.
TEST(FcgPages, TheScoreMarkerIsDarkAboveFiftyCells)
{
    const ReportBrush dark {false, Rgb(85, 85, 85)};
    struct Case {
        int score;
        bool dark;
    };
    const Case cases[] = {{0, false}, {50, false}, {51, true}, {100, true}, {150, true}};
    for (const Case& c : cases) {
        FcgPrintInputs in;
        in.parameterFile = true;
        in.scores.fill(0);
        in.scored.fill(false);
        in.scores[0] = c.score;
        in.scored[0] = true;
        const auto dc = DrawPage(false, in);
        in.scored[0] = false;
        const auto unscored = DrawPage(false, in);
        // Lead I stands in three rows: three markers, no other lead has one.
        std::vector<RecordingDC::Shape> markers;
        for (const RecordingDC::Shape& shape : dc->ellipses) {
            bool elsewhere = false;
            for (const RecordingDC::Shape& other : unscored->ellipses)
                elsewhere = elsewhere || other.rect == shape.rect;
            if (!elsewhere)
                markers.push_back(shape);
        }
        ASSERT_EQ(markers.size(), 3u) << c.score;
        for (const RecordingDC::Shape& marker : markers) {
            EXPECT_EQ(marker.brush == dark, c.dark) << c.score;
            EXPECT_EQ(marker.brush.hollow, !c.dark) << c.score;
        }
    }
}
