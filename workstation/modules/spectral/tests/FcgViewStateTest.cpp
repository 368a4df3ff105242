// What the FCG window does without a window: zoom steps, the dragged
// fundamental, the lead popups, the score bars, the view parameters taken
// back from FcgParam.kdx, and the conclusion kept after the findings table.
#include "workstation/modules/spectral/CCalcFcg.h"
#include "workstation/modules/spectral/FcgPages.h"
#include "workstation/modules/spectral/FcgViewState.h"

#include "workstation/analysis/tests/support/TestFiles.h"
#include "workstation/core/CLanguage.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kLeads = 12;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 12-lead recording of 16384 samples whose leads repeat at bin 6
// (1.46 Hz) with five harmonics, each lead with its own amplitude.
class FcgViewCase : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_paths = MakeCasePaths(m_folder.Path());
        std::vector<int16_t> samples(16384 * kLeads);
        for (int k = 0; k < 16384; ++k)
            for (int l = 0; l < kLeads; ++l) {
                double v = 0;
                for (int h = 1; h <= 5; ++h)
                    v += ((300.0 + 20 * l) / h) * std::sin(2.0 * kPi * 6 * h * (k + 29 * l) / 4096.0);
                samples[static_cast<size_t>(k) * kLeads + l] = static_cast<int16_t>(2048 + std::lround(v));
            }
        testfiles::WriteSamples(m_paths.raw[kWilsonLeads], samples);
    }

    TempFolder m_folder;
    CasePaths m_paths;
};

} // namespace

TEST(FcgViewState, ZoomStopsOnceTheScalePassesItsBounds)
{
    // From 10, 1.2^26 = 114.5 is the first power above 100: the scale
    // stops at 1144.7 however often the user clicks.
    double scale = 10.0;
    for (int i = 0; i < 60; ++i)
        scale = fcg_view::ZoomIn(scale);
    EXPECT_NEAR(scale, 10.0 * std::pow(1.2, 26), 1e-6);
    EXPECT_LT(scale, 1200.0);
    // Down from 10 it stops at 10 / 1.2^26 = 0.087, the first value below 0.1.
    scale = 10.0;
    for (int i = 0; i < 60; ++i)
        scale = fcg_view::ZoomOut(scale);
    EXPECT_NEAR(scale, 10.0 / std::pow(1.2, 26), 1e-9);
    EXPECT_GT(scale, 0.08);
}

TEST(FcgViewState, TheBinUnderTheDraggedMarker)
{
    const struct {
        int x;
        int bin;
    } cases[] = {{99, -1}, {100, 0}, {106, 0}, {107, 1}, {137, 6}, {221, 19}, {222, 20}, {228, 21}, {725, 103}};
    // 625 pixels over 103 bins: bin b starts at 100 + ceil(625 b / 103).
    for (const auto& c : cases)
        EXPECT_EQ(fcg_view::BinAt(c.x, 100, 625), c.bin) << c.x;
    EXPECT_EQ(fcg_view::BinAt(300, 100, 0), -1);
}

TEST(FcgViewState, LeadPopupCommandsNameLeadAndSign)
{
    const struct {
        int command;
        bool ok;
        int item, lead;
        bool inverted, limb;
    } cases[] = {
        {243, false, 0, 0, false, true},  {244, true, 0, 0, false, true},  {247, true, 3, 1, true, true},
        {255, true, 11, 5, true, true},   {256, true, 0, 6, false, false}, {265, true, 9, 10, true, false},
        {267, true, 11, 11, true, false}, {268, false, 0, 0, false, true},
    };
    for (const auto& c : cases) {
        fcg_view::LeadChoice choice;
        ASSERT_EQ(fcg_view::ChooseLead(c.command, choice), c.ok) << c.command;
        if (!c.ok)
            continue;
        EXPECT_EQ(choice.item, c.item) << c.command;
        EXPECT_EQ(choice.lead, c.lead) << c.command;
        EXPECT_EQ(choice.inverted, c.inverted) << c.command;
        EXPECT_EQ(choice.limb, c.limb) << c.command;
    }
}

TEST(FcgViewState, ScoreBarsLightTheColumnsBelowTheScoresShare)
{
    // Drawn columns 0, 4, ... 444 (112 of them); lit while i < score x 4.16.
    const struct {
        int score, lit;
    } cases[] = {{0, 0}, {1, 2}, {50, 52}, {51, 54}, {100, 104}, {107, 112}, {250, 112}, {-5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(fcg_view::LitColumns(c.score), c.lit) << c.score;
}

TEST_F(FcgViewCase, ChoosingAnInvertedLeadNegatesItsSpectrumOnlyWhenTheSignChanges)
{
    CCalcFcg calc(kLeads, m_paths);
    calc.Analyse();
    ASSERT_TRUE(calc.LoadSpectra());
    // The first harmonic (6 cycles in 4096 samples) lies in bin 24 of the
    // 16384-point spectrum.
    const float re = calc.m_fSpecRe[1][24], im = calc.m_fSpecIm[1][24];
    ASSERT_GT(std::hypot(re, im), 1.0f);

    fcg_view::LeadChoice minusII;
    ASSERT_TRUE(fcg_view::ChooseLead(247, minusII));
    EXPECT_TRUE(fcg_view::ApplyLeadChoice(calc, minusII));
    EXPECT_EQ(calc.m_nLeadB, 1);
    EXPECT_TRUE(calc.m_bInverted[1]);
    EXPECT_FLOAT_EQ(calc.m_fSpecRe[1][24], -re);
    EXPECT_FLOAT_EQ(calc.m_fSpecIm[1][24], -im);
    // The same item again: no sign change, nothing read again.
    EXPECT_FALSE(fcg_view::ApplyLeadChoice(calc, minusII));
    EXPECT_FLOAT_EQ(calc.m_fSpecRe[1][24], -re);

    // A new lead of the pair is transformed when it is chosen.
    CCalcFcg pairOnly(kLeads, m_paths);
    pairOnly.Analyse();
    ASSERT_TRUE(pairOnly.LoadPairSpectra());
    ASSERT_EQ(pairOnly.m_fSpecRe[8][24], 0.0f);
    fcg_view::LeadChoice v3;
    ASSERT_TRUE(fcg_view::ChooseLead(260, v3));
    EXPECT_TRUE(fcg_view::ApplyLeadChoice(pairOnly, v3));
    EXPECT_EQ(pairOnly.m_nLeadA, 8);
    EXPECT_EQ(pairOnly.m_nLeadB, 1);
    EXPECT_FLOAT_EQ(pairOnly.m_fSpecRe[8][24], calc.m_fSpecRe[8][24]);
}

// A lead chosen after the load read the recording by its path again, so
// an analysis put in place since (another recording under the name) came
// into the curves beside the load's fundamental and scores.
TEST_F(FcgViewCase, ALeadChosenLaterTakesTheRecordingTheLoadRead)
{
    CCalcFcg loaded(kLeads, m_paths);
    loaded.Analyse();
    ASSERT_TRUE(loaded.LoadSpectra());
    ASSERT_GT(std::hypot(loaded.m_fSpecRe[8][24], loaded.m_fSpecIm[8][24]), 1.0f);

    CCalcFcg calc(kLeads, m_paths);
    calc.Analyse();
    ASSERT_TRUE(calc.LoadPairSpectra());
    // Another recording takes the name: flat, its spectra all zero.
    std::filesystem::remove(m_paths.raw[kWilsonLeads]);
    testfiles::WriteSamples(m_paths.raw[kWilsonLeads], std::vector<int16_t>(16384 * kLeads, 2048));
    fcg_view::LeadChoice v3;
    ASSERT_TRUE(fcg_view::ChooseLead(260, v3));
    EXPECT_TRUE(fcg_view::ApplyLeadChoice(calc, v3));
    EXPECT_FLOAT_EQ(calc.m_fSpecRe[8][24], loaded.m_fSpecRe[8][24]);
    EXPECT_FLOAT_EQ(calc.m_fSpecIm[8][24], loaded.m_fSpecIm[8][24]);
    // A new Init is a new load: it reads the recording as it now is.
    calc.Init(kLeads);
    calc.Analyse();
    ASSERT_TRUE(calc.LoadSpectra());
    EXPECT_EQ(calc.m_fSpecRe[8][24], 0.0f);
}

TEST_F(FcgViewCase, TheSavedViewIsTakenBackOnlyWhereItIsValid)
{
    CCalcFcg calc(kLeads, m_paths);
    ASSERT_TRUE(calc.WriteParamHeader(FcgParamHeader::Defaults()));
    calc.Analyse();
    ASSERT_EQ(calc.m_nFundamental, 6);

    FcgParamHeader saved;
    saved.m_nFundamental = 7;
    saved.m_dScale = 24.5;
    saved.m_nLeadA = 11;
    saved.m_nLeadB = 4;
    EXPECT_TRUE(fcg_view::RestoreSavedView(calc, saved));
    EXPECT_EQ(calc.m_nFundamental, 7);
    EXPECT_DOUBLE_EQ(calc.m_dScale, 24.5);
    EXPECT_EQ(calc.m_nLeadA, 11);
    EXPECT_EQ(calc.m_nLeadB, 4);

    // A fundamental whose first harmonic has no spectrum, a scale that is no
    // number and a pair of two limb leads are refused: nothing changes.
    CCalcFcg fresh(kLeads, m_paths);
    fresh.Analyse();
    FcgParamHeader damaged;
    damaged.m_nFundamental = 1;
    damaged.m_dScale = std::nan("");
    damaged.m_nLeadA = 3;
    damaged.m_nLeadB = 1;
    EXPECT_FALSE(fcg_view::RestoreSavedView(fresh, damaged));
    EXPECT_EQ(fresh.m_nFundamental, 6);
    EXPECT_DOUBLE_EQ(fresh.m_dScale, 10.0);
    EXPECT_EQ(fresh.m_nLeadA, 10);
    EXPECT_EQ(fresh.m_nLeadB, 1);
}

TEST_F(FcgViewCase, TheConclusionReplacesOnlyTheTextAfterTheTable)
{
    // A table of recognisable bytes and an old text.
    std::string table(kFcgFindingTableSize, '\0');
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<char>(i % 251);
    testfiles::WriteBytes(m_paths.fcgDiag, std::vector<uint8_t>(table.begin(), table.end()));
    ASSERT_TRUE(WriteFcgConclusion(m_paths.fcgDiag, "old finding"));
    ASSERT_TRUE(WriteFcgConclusion(m_paths.fcgDiag, "Sinus rhythm, FCG normal"));
    EXPECT_EQ(ReadAll(m_paths.fcgDiag), table + "Sinus rhythm, FCG normal");
    // A cleared conclusion stays cleared: the table alone, 208 bytes.
    ASSERT_TRUE(WriteFcgConclusion(m_paths.fcgDiag, ""));
    EXPECT_EQ(ReadAll(m_paths.fcgDiag), table);
    // A case without the file gets a zero table before the text.
    const std::string other = m_folder.Path() + "/other.kdx";
    ASSERT_TRUE(WriteFcgConclusion(other, "x"));
    EXPECT_EQ(ReadAll(other), std::string(kFcgFindingTableSize, '\0') + "x");
}

TEST_F(FcgViewCase, FindingsTextIsWhatWriteFindingsStoresWithoutWritingIt)
{
    CCalcFcg calc(kLeads, m_paths);
    ASSERT_TRUE(calc.WriteParamHeader(FcgParamHeader::Defaults()));
    calc.Analyse();
    CLanguage language;
    const std::string text = calc.FindingsText(language);
    EXPECT_FALSE(std::filesystem::exists(m_paths.fcgDiag));
    const int saved = CSystemSettingStore::SetFcgCondition;
    CSystemSettingStore::SetFcgCondition = 1;
    ASSERT_TRUE(calc.WriteFindings(language));
    CSystemSettingStore::SetFcgCondition = saved;
    EXPECT_EQ(ReadFcgFindingText(m_paths.fcgDiag), text);
}

TEST_F(FcgViewCase, ThePairAloneGivesThePageTheSameCurvesAsEveryLead)
{
    CCalcFcg every(kLeads, m_paths), pair(kLeads, m_paths);
    for (CCalcFcg* calc : {&every, &pair}) {
        calc->m_nLeadA = 9;
        calc->m_nLeadB = 2;
        calc->Analyse();
    }
    ASSERT_TRUE(every.LoadSpectra());
    ASSERT_TRUE(pair.LoadPairSpectra());
    every.CalcCrossSpectrum();
    pair.CalcCrossSpectrum();
    EXPECT_EQ(pair.m_fPhase, every.m_fPhase);
    EXPECT_EQ(pair.m_fLogMag, every.m_fLogMag);
    EXPECT_EQ(pair.m_fCoherence, every.m_fCoherence);
    EXPECT_EQ(pair.m_fCrossCorr, every.m_fCrossCorr);
    // A lead outside the pair was not transformed.
    EXPECT_EQ(pair.m_fSpecRe[0][24], 0.0f);
    EXPECT_NE(every.m_fSpecRe[0][24], 0.0f);
}

// The scale the spectra open with steps down (as the right button does)
// only while the largest power of the case would rise above the plot.
TEST(FcgViewState, TheOpeningScaleStepsDownUntilTheLargestPowerFits)
{
    CCalcFcg calc(12, CasePaths {});
    calc.m_nLeads = 12;
    calc.m_fPower[7][40] = 24.8f;
    calc.m_fPower[0][10] = 3.0f;
    const struct {
        int plot;
        double scale, fitted;
    } table[] = {
        // 24.8 x 10 = 248 > 60: 10 / 1.2^8 = 2.33 (57.7 px) is the first that fits.
        {60, 10.0, 10.0 / std::pow(1.2, 8)},
        {248, 10.0, 10.0}, // exactly at the top: fits
        {300, 10.0, 10.0}, // a scale that fits stays, it is not enlarged
        {0, 10.0, 10.0},   // no plot yet: unchanged
        // The zoom goes no further than its first step below 0.1:
        // 10 / 1.2^25 = 0.105, 10 / 1.2^26 = 0.087.
        {1, 10.0, 10.0 / std::pow(1.2, 26)},
    };
    for (const auto& row : table)
        EXPECT_NEAR(fcg_view::FitScaleToPlot(calc, row.plot, row.scale), row.fitted, 1e-9) << row.plot;
    CCalcFcg flat(12, CasePaths {});
    EXPECT_EQ(fcg_view::FitScaleToPlot(flat, 60, 10.0), 10.0);
}
