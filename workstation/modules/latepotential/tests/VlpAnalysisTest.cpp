// The whole SAECG calculation on synthetic Frank recordings analysed by
// the engine, with and without a low-amplitude tail after the QRS.
#include "workstation/modules/latepotential/CVlpAnalysis.h"
#include "workstation/modules/latepotential/CFilterDlg.h"

#include "workstation/modules/latepotential/tests/support/FrankCase.h"

#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/tests/support/TestFiles.h"
#include "workstation/core/LittleEndian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using saecgtest::FrankCase;
using saecgtest::FrankCaseOptions;

// tail_uV: vector magnitude of a 100 Hz late potential during the 40 ms
// after every QRS. scaleBeat: a beat made twice as large.
void MakeCase(FrankCase& c, double tail_uV, int scaleBeat = -1, int pr_ms = 160)
{
    FrankCaseOptions o;
    o.tailMagnitude_uV = tail_uV;
    o.scaledBeat = scaleBeat;
    o.pr_ms = pr_ms;
    saecgtest::MakeFrankCase(c, o);
    ASSERT_TRUE(c.ok);
}

struct Measures {
    int fqrs, las40, rms;
};

Measures Measure(const CasePaths& paths)
{
    CVlpAnalysis vlp(3, paths);
    vlp.LoadSelection();
    vlp.m_beatFlags.assign(vlp.m_beatFlags.size(), 1);
    vlp.RunAnalysis();
    return {vlp.m_nShowFQrsOff - vlp.m_nShowFQrsOn, vlp.m_nLas40, vlp.m_nRms};
}

TEST(VlpAnalysis, AveragedLeadsFollowTheBeatAroundItsFiducial)
{
    // A long PR puts the P wave 220 ms before the QRS, so a baseline taken
    // there instead of 20 ms before the QRS would shift every lead.
    FrankCase c;
    MakeCase(c, 0, -1, 240);
    CVlpAnalysis vlp(3, c.paths);
    vlp.LoadSelection();
    vlp.m_beatFlags.assign(vlp.m_beatFlags.size(), 1);
    vlp.RunAnalysis();
    EXPECT_EQ(vlp.m_nFiducial, 400);

    // Window sample p is 200 - p ms before the R peak of every beat.
    const int r = c.rec.beats[5].rPos;
    const int on = r - c.rec.qrsOnBeforeR;
    float peak = 0;
    for (int p = 0; p < CVlpAnalysis::kWindow; ++p)
        peak = std::max(peak, std::fabs(vlp.m_fRawX[p]));
    ASSERT_GT(peak, 100);
    const auto truth = [&](int p, int k) {
        const int base = on - 20; // 20 ms before the QRS
        return static_cast<float>(c.rec.samples[static_cast<size_t>(r + p - 200) * 3 + k] -
                                  c.rec.samples[static_cast<size_t>(base) * 3 + k]);
    };
    for (int p = 0; p < CVlpAnalysis::kWindow; ++p) {
        ASSERT_NEAR(vlp.m_fRawX[p], truth(p, 0), 0.05 * peak) << p;
        ASSERT_NEAR(vlp.m_fRawY[p], truth(p, 1), 0.05 * peak) << p;
        ASSERT_NEAR(vlp.m_fRawZ[p], truth(p, 2), 0.05 * peak) << p;
    }
    // The filtered leads are the whole 99-tap design with its 49-sample
    // delay removed, over the averaged leads.
    const std::vector<double> h = DesignHighPassFir(99, 2500);
    ASSERT_EQ(h.size(), 99u);
    for (int p = 49; p < CVlpAnalysis::kWindow - 49; ++p) {
        double x = 0;
        for (int m = 0; m < 99; ++m)
            x += h[m] * vlp.m_fRawX[p + 49 - m];
        ASSERT_NEAR(vlp.m_fFiltX[p], x, 0.05) << p;
    }
    // The averaged-lead marks lie at the QRS of the synthetic beat.
    EXPECT_NEAR(vlp.m_nShowQrsOn, 200 - c.rec.qrsOnBeforeR, 10);
    EXPECT_NEAR(vlp.m_nShowQrsOff, 200 + c.rec.qrsOffAfterR, 10);
    // Without the filter's delay the filtered QRS spans the averaged one.
    EXPECT_LE(vlp.m_nShowFQrsOn, vlp.m_nShowQrsOn + 5);
    EXPECT_GE(vlp.m_nShowFQrsOff, vlp.m_nShowQrsOff - 5);
    EXPECT_LT(vlp.m_nShowFQrsOff, vlp.m_nShowQrsOff + 40);
}

TEST(VlpAnalysis, LatePotentialProlongsTheQrsAndLowersItsTerminalVoltage)
{
    FrankCase normal, late;
    MakeCase(normal, 0);
    MakeCase(late, 18);
    const Measures a = Measure(normal.paths);
    const Measures b = Measure(late.paths);
    EXPECT_GE(b.fqrs, a.fqrs + 25) << a.fqrs << " -> " << b.fqrs;
    EXPECT_GE(b.las40, a.las40 + 25) << a.las40 << " -> " << b.las40;
    EXPECT_LT(b.rms, a.rms) << a.rms << " -> " << b.rms;
    EXPECT_GE(a.las40, 0);
}

TEST(VlpAnalysis, FlagsOfBeatRecordsChooseTheAveragedBeats)
{
    FrankCase c;
    MakeCase(c, 0, 6);
    CVlpAnalysis vlp(3, c.paths);
    vlp.LoadSelection();
    ASSERT_GT(vlp.m_nBeatCount, 8);
    vlp.m_beatFlags.assign(vlp.m_beatFlags.size(), 1);
    vlp.RunAnalysis();
    float withBig[CVlpAnalysis::kWindow];
    vlp.GetAveragedLeads(withBig, nullptr, nullptr);

    // Leave out the record of the doubled beat.
    const std::vector<uint8_t> records = testfiles::ReadBytes(c.paths.beats[kFrankLeads]);
    const int big = c.rec.beats[6].rPos;
    int found = -1;
    for (int i = 0; i < vlp.m_nBeatCount; ++i)
        if (std::abs(le::GetI32(records.data(), static_cast<size_t>(i) * BeatRecord::kSize + 16) - big) < 20)
            found = i;
    ASSERT_GE(found, 0);
    vlp.m_beatFlags[found] = 0;
    vlp.m_nQrsOn = vlp.m_nQrsOff = vlp.m_nFQrsOn = vlp.m_nFQrsOff = 0;
    vlp.RunAnalysis();
    float without[CVlpAnalysis::kWindow];
    vlp.GetAveragedLeads(without, nullptr, nullptr);

    // Only the normal beat is left: the average is the beat itself.
    const int r = c.rec.beats[3].rPos;
    const int base = r - c.rec.qrsOnBeforeR - 20;
    const float truth = static_cast<float>(c.rec.samples[static_cast<size_t>(r) * 3] - c.rec.samples[base * 3]);
    EXPECT_NEAR(without[200], truth, std::fabs(truth) * 0.03);
    EXPECT_GT(std::fabs(withBig[200]), std::fabs(without[200]) * 1.03);

    // No beat selected: nothing is averaged.
    vlp.m_beatFlags.assign(vlp.m_beatFlags.size(), 0);
    vlp.RunAnalysis();
    for (double m : vlp.m_dFiltMag)
        ASSERT_EQ(m, 0.0);
}

TEST(VlpAnalysis, FortyHertzFilterLeavesLessOfTheQrs)
{
    FrankCase c;
    MakeCase(c, 0);
    CVlpAnalysis vlp(3, c.paths);
    vlp.LoadSelection();
    vlp.m_beatFlags.assign(vlp.m_beatFlags.size(), 1);
    vlp.RunAnalysis();
    const double peak25 = *std::max_element(std::begin(vlp.m_dFiltMag), std::end(vlp.m_dFiltMag));
    vlp.m_nFilter = CVlpAnalysis::kFilter40Hz;
    vlp.RunAnalysis();
    const double peak40 = *std::max_element(std::begin(vlp.m_dFiltMag), std::end(vlp.m_dFiltMag));
    EXPECT_GT(peak25, 0);
    EXPECT_LT(peak40, peak25);
}

} // namespace

namespace {

std::vector<uint8_t> Noise(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

TEST(VlpAnalysis, DamagedCaseFilesNeverBreakTheCalculation)
{
    struct Damage {
        const char* what;
        void (*apply)(const CasePaths&);
    };
    const Damage damages[] = {
        {"analysis copy missing", [](const CasePaths& p) { std::filesystem::remove(p.filtered[kFrankLeads]); }},
        {"analysis copy cut to 1 KB",
         [](const CasePaths& p) { std::filesystem::resize_file(p.filtered[kFrankLeads], 1024); }},
        {"beat index of noise",
         [](const CasePaths& p) { testfiles::WriteBytes(p.beatIndex[kFrankLeads], Noise(28 * 40 + 5, 7)); }},
        {"beat records of noise",
         [](const CasePaths& p) { testfiles::WriteBytes(p.beats[kFrankLeads], Noise(504 * 12, 11)); }},
        {"beat records shorter than one",
         [](const CasePaths& p) { std::filesystem::resize_file(p.beats[kFrankLeads], 503); }},
        {"analysis copy of noise",
         [](const CasePaths& p) {
             testfiles::WriteBytes(p.filtered[kFrankLeads],
                                   Noise(static_cast<size_t>(std::filesystem::file_size(p.filtered[kFrankLeads])), 3));
         }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        FrankCase c;
        MakeCase(c, 0);
        d.apply(c.paths);
        CVlpAnalysis vlp(3, c.paths);
        vlp.LoadSelection();
        vlp.RunAnalysis();
        vlp.RunAnalysis(true);
        for (double m : vlp.m_dFiltMag)
            ASSERT_TRUE(std::isfinite(m));
        for (int mark : {vlp.m_nShowQrsOn, vlp.m_nShowQrsOff, vlp.m_nShowFQrsOn, vlp.m_nShowFQrsOff}) {
            EXPECT_GE(mark, 0);
            EXPECT_LE(mark, CVlpAnalysis::kMaxMark);
        }
        EXPECT_GE(vlp.m_nLas40, 0);
        EXPECT_GE(vlp.m_nRms, 0);
        EXPECT_TRUE(vlp.SaveVlpFile(100));
    }
}

} // namespace
