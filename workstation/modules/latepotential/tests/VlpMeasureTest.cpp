// The late-potential measures on hand-made filtered magnitudes whose
// answers follow from the search rules and the consensus definitions by hand.
#include "workstation/modules/latepotential/CVlpAnalysis.h"
#include "workstation/modules/latepotential/tests/support/SaecgReference.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace {

// Counts of a magnitude given in uV.
std::vector<double> FromMicrovolts(const std::vector<double>& uv)
{
    std::vector<double> counts(uv.size());
    for (size_t i = 0; i < uv.size(); ++i)
        counts[i] = uv[i] / 2.25;
    return counts;
}

// A filtered QRS: a gentle 2 uV/ms rise from 100, a 9 uV/ms ramp from 150
// up to 991 uV at 249, a peak of 1003 at 250 falling 10 uV/ms to 13 at
// 349, then an optional tail. No value lies on a threshold.
std::vector<double> Triangle(int tailEnd = 0, double tail_uV = 0)
{
    std::vector<double> v(CVlpAnalysis::kWindow, 0.0);
    for (int p = 100; p < 150; ++p)
        v[p] = 2.0 * (p - 100);
    for (int p = 150; p < 250; ++p)
        v[p] = 100 + 9.0 * (p - 150);
    for (int p = 250; p < 350; ++p)
        v[p] = 1003 - 10.0 * (p - 250);
    for (int p = 350; p < tailEnd; ++p)
        v[p] = tail_uV;
    return v;
}

using saecgtest::RmsOver;

// RMS40, LAS40 and the noise level straight from their definitions: the
// expected values are summed here over the samples the definitions name.
TEST(VlpMeasures, FilteredLimitsLas40Rms40AndNoise)
{
    struct Case {
        const char* what;
        std::vector<double> uv;
        int onset, offset;
        int lasStart; // the last sample at or above 40 uV
    };
    // The fall passes 40 uV between 346 (43 uV) and 347 (33 uV).
    std::vector<double> noisy = Triangle(390, 20);
    for (int p = 439; p <= 478; ++p) // the ST-T segment 50 ms after the offset 389
        noisy[p] = p % 2 == 0 ? 0.6 : 1.0;
    const Case cases[] = {
        {"no late potential", Triangle(), 148, 349, 346},
        {"40 ms of 20 uV after the QRS", Triangle(390, 20), 148, 389, 346},
        {"the same with noise in the ST-T segment", noisy, 148, 389, 346},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> mag = FromMicrovolts(c.uv);
        CVlpAnalysis vlp(3, MakeCasePaths("/nonexistent-case"));
        int marks[2] = {-1, -1};
        vlp.DetectFilteredQrs(mag.data(), marks);
        EXPECT_EQ(marks[0], c.onset);
        EXPECT_EQ(marks[1], c.offset);

        const SaecgMeasures m = MeasureSaecg(mag.data(), CVlpAnalysis::kWindow, marks[0], marks[1]);
        EXPECT_EQ(m.fqrsd_ms, c.offset - c.onset);
        EXPECT_EQ(m.lasStart, c.lasStart);
        EXPECT_EQ(m.las40_ms, c.offset - c.lasStart);
        EXPECT_NEAR(m.rms40_uV, RmsOver(c.uv, c.offset - 39, c.offset), 1e-6);
        EXPECT_EQ(m.noiseFrom, c.offset + 50);
        EXPECT_NEAR(m.noise_uV, RmsOver(c.uv, c.offset + 50, c.offset + 89), 1e-6);

        // The view's members follow the same definitions.
        vlp.m_nShowFQrsOn = marks[0];
        vlp.m_nShowFQrsOff = marks[1];
        int start = 0, end = 0, las = 0, rms = 0;
        vlp.MeasureLatePotentials(mag.data(), &start, &end, &las, &rms);
        EXPECT_EQ(start, c.lasStart);
        EXPECT_EQ(end, c.offset);
        EXPECT_EQ(las, c.offset - c.lasStart);
        EXPECT_EQ(rms, static_cast<int>(RmsOver(c.uv, c.offset - 39, c.offset)));
    }
    // By hand: 310..349 hold 13 + 10 m uV (m = 0 .. 39), sqrt(2263560 / 40)
    // = 237.9; the 20 uV tail alone fills the last 40 ms of the second.
    EXPECT_NEAR(RmsOver(Triangle(), 310, 349), 237.9, 0.05);
    EXPECT_NEAR(RmsOver(Triangle(390, 20), 350, 389), 20.0, 1e-9);
    EXPECT_NEAR(RmsOver(noisy, 439, 478), std::sqrt((0.36 + 1.0) / 2), 1e-9);
}

TEST(VlpMeasures, RmsTakesTheFortySamplesEndingAtTheOffset)
{
    std::vector<double> uv(CVlpAnalysis::kWindow, 0.0);
    uv[100] = 5000;
    for (int p = 361; p <= 400; ++p)
        uv[p] = 10.4;
    uv[360] = 1000; // one sample early
    uv[401] = 1000; // one sample late
    const std::vector<double> mag = FromMicrovolts(uv);
    EXPECT_NEAR(MeasureSaecg(mag.data(), CVlpAnalysis::kWindow, 100, 400).rms40_uV, 10.4, 1e-9);
}

// LAS40 counts from the last point at or above 40 uV to the offset; a
// magnitude above 40 uV at the offset has no low-amplitude end (0, never
// negative), and one that never reaches 40 uV is low from its onset.
TEST(VlpMeasures, Las40EdgesAndLimitsOutsideTheWindow)
{
    struct Case {
        const char* what;
        double level_uV;
        int on, off;
        int las40;
    };
    const Case cases[] = {
        {"above 40 uV at the offset", 100.4, 150, 300, 0},
        {"just above 40 uV", 40.01, 150, 300, 0},
        {"never 40 uV", 39.9, 150, 300, 150},
        {"offset past the window", 39.9, 150, 700, 449},
        {"offset before the onset", 39.9, 300, 200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> uv(CVlpAnalysis::kWindow, c.level_uV);
        const std::vector<double> mag = FromMicrovolts(uv);
        const SaecgMeasures m = MeasureSaecg(mag.data(), CVlpAnalysis::kWindow, c.on, c.off);
        EXPECT_EQ(m.las40_ms, c.las40);
        EXPECT_GE(m.fqrsd_ms, 0);
        EXPECT_NEAR(m.rms40_uV, c.level_uV, 1e-6);
        EXPECT_GE(m.noiseFrom, 0);
        EXPECT_LE(m.noiseFrom + 39, CVlpAnalysis::kMaxMark);
    }
    EXPECT_EQ(MeasureSaecg(nullptr, 600, 1, 2).las40_ms, 0);
}

} // namespace

namespace {

WavePoints Qrs(int on, int off)
{
    WavePoints w;
    w.m_nQrsOn = on;
    w.m_nQrsOff = off;
    return w;
}

TEST(VlpQrsLimits, WidestLeadGivesTheMarksAndKeptMarksSurviveUnlessReanalysing)
{
    struct Case {
        const char* what;
        WavePoints leads[3];
        int on, off; // marks before
        bool reanalysing;
        int wantOn, wantOff;
    };
    const Case cases[] = {
        {"Y widest", {Qrs(160, 240), Qrs(150, 250), Qrs(155, 245)}, 0, 0, false, 150, 250},
        {"tie keeps the first", {Qrs(160, 250), Qrs(150, 240), Qrs(170, 250)}, 0, 0, false, 160, 250},
        {"all widths 0 leave 0", {Qrs(170, 170), Qrs(0, 0), Qrs(180, 180)}, 0, 0, false, 0, 0},
        {"kept marks survive", {Qrs(160, 240), Qrs(150, 250), Qrs(155, 245)}, 140, 260, false, 140, 260},
        {"reanalysis keeps marks the user placed",
         {Qrs(160, 240), Qrs(150, 250), Qrs(155, 245)},
         140,
         260,
         true,
         140,
         260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVlpAnalysis vlp(3, MakeCasePaths("/nonexistent-case"));
        for (int k = 0; k < 3; ++k)
            vlp.m_wavePoints[k] = c.leads[k];
        vlp.m_nQrsOn = c.on;
        vlp.m_nQrsOff = c.off;
        vlp.m_nFQrsOn = 190; // filtered pair kept
        vlp.m_nFQrsOff = 300;
        vlp.FindQrsLimits(c.reanalysing);
        EXPECT_EQ(vlp.m_nQrsOn, c.wantOn);
        EXPECT_EQ(vlp.m_nQrsOff, c.wantOff);
        if (!c.reanalysing) {
            EXPECT_EQ(vlp.m_nFQrsOn, 190);
            EXPECT_EQ(vlp.m_nFQrsOff, 300);
        }
    }
}

TEST(VlpQrsLimits, ReanalysisMovesMarksStillAtTheirAutomaticValues)
{
    CVlpAnalysis vlp(3, MakeCasePaths("/nonexistent-case"));
    vlp.m_wavePoints[0] = Qrs(150, 250);
    vlp.m_nQrsOn = vlp.m_nAutoQrsOn = 140;
    vlp.m_nQrsOff = vlp.m_nAutoQrsOff = 260;
    vlp.FindQrsLimits(false);
    EXPECT_EQ(vlp.m_nQrsOn, 140);
    vlp.FindQrsLimits(true);
    EXPECT_EQ(vlp.m_nQrsOn, 150);
    EXPECT_EQ(vlp.m_nQrsOff, 250);
}

} // namespace

namespace {

// Each fixture gives a different answer when one sample too many, too few
// or the wrong one enters a search rule.
TEST(VlpMeasures, SearchRulesOfTheFilteredQrs)
{
    // Onset: the search starts at 194 (a gentle rise at 196..198 lies
    // beyond it), stops on the 1.5 uV/ms fall at 148 and then walks left
    // while the sample two to the left is more than 2 uV higher: to 121.
    std::vector<double> s(CVlpAnalysis::kWindow, 100.0);
    for (int p = 121; p < 150; ++p)
        s[p] = 100 - 1.5 * (p - 120);
    for (int p = 150; p <= 195; ++p)
        s[p] = 50 + 10.0 * (p - 150);
    for (int p = 196; p <= 199; ++p)
        s[p] = 500 + 2.0 * (p - 195);
    for (int p = 200; p < CVlpAnalysis::kWindow; ++p)
        s[p] = 508 + 10.0 * (p - 199);

    // Offset: the search starts at 220 (a dip at 205..212 lies before it);
    // its 5-sample mean skips j + 1, so the 30 uV at 331 holds it at 329
    // and it ends at 330: offset 329.
    std::vector<double> o(CVlpAnalysis::kWindow, 4.0);
    for (int p = 150; p <= 320; ++p)
        o[p] = 500;
    for (int p = 205; p <= 212; ++p)
        o[p] = 0;
    for (int p = 321; p <= 328; ++p)
        o[p] = 100;
    o[331] = 30;

    CVlpAnalysis vlp(3, MakeCasePaths("/nonexistent-case"));
    int marks[2] = {};
    const std::vector<double> sMag = FromMicrovolts(s);
    vlp.DetectFilteredQrs(sMag.data(), marks);
    EXPECT_EQ(marks[0], 121);
    const std::vector<double> oMag = FromMicrovolts(o);
    vlp.DetectFilteredQrs(oMag.data(), marks);
    EXPECT_EQ(marks[1], 329);
}

} // namespace
