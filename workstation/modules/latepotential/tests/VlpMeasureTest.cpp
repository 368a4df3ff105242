// The late-potential measures on hand-made filtered magnitudes whose
// answers follow from the search rules and the consensus definitions by hand.
#include "workstation/modules/latepotential/CVlpAnalysis.h"
#include "workstation/modules/latepotential/tests/support/SaecgReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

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
    // The fall passes 40 uV between 346 (43 uV) and 347 (33 uV). The QRS
    // leaves the noise with the gentle rise after 100 (0 uV, the last
    // sample within it).
    std::vector<double> noisy = Triangle(390, 20);
    for (int p = 439; p <= 478; ++p) // the ST-T segment 50 ms after the offset 389
        noisy[p] = p % 2 == 0 ? 0.6 : 1.0;
    const Case cases[] = {
        {"no late potential", Triangle(), 100, 349, 346},
        {"40 ms of 20 uV after the QRS", Triangle(390, 20), 100, 389, 346},
        {"the same with noise in the ST-T segment", noisy, 100, 389, 346},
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
    CVlpAnalysis vlp(3, MakeCasePaths("/nonexistent-case"));
    int marks[2] = {};

    // Onset, started 20 ms before the averaged leads' onset (150: at 130)
    // where the magnitude lies within the noise (0.5 uV, limit 0.5): it is
    // the sample before the first rise held for three samples; the single
    // 50 uV sample at 135 is no rise.
    std::vector<double> s(CVlpAnalysis::kWindow, 0.5);
    s[135] = 50;
    for (int p = 141; p < 250; ++p)
        s[p] = 0.5 + 10.0 * (p - 140);
    for (int p = 250; p < 360; ++p)
        s[p] = 1090 - 10.0 * (p - 250);
    vlp.m_nQrsOn = 150;
    vlp.m_nQrsOff = 350;
    const std::vector<double> sMag = FromMicrovolts(s);
    vlp.DetectFilteredQrs(sMag.data(), marks);
    EXPECT_EQ(marks[0], 140);
    // Started inside the QRS (averaged onset 160: at 140, 0.5 + 2.5 uV
    // there after a rise from 139): back to the last sample within the
    // noise.
    for (int p = 139; p <= 141; ++p)
        s[p] = 0.5 + 2.5 * (p - 138);
    vlp.m_nQrsOn = 160;
    const std::vector<double> wMag = FromMicrovolts(s);
    vlp.DetectFilteredQrs(wMag.data(), marks);
    EXPECT_EQ(marks[0], 138);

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

    const std::vector<double> oMag = FromMicrovolts(o);
    vlp.DetectFilteredQrs(oMag.data(), marks);
    EXPECT_EQ(marks[1], 329);
}

// The magnitudes the filtered QRS search once found wrong: its onset search
// started 6 samples before the fiducial, inside the QRS (the filter's delay
// is removed), and stopped at the first shoulder; its offset search started
// 20 samples after it, past the end of a QRS that ends early. Each QRS
// leaves noise of 1 +- 0.5 uV at `rise` with at least 3 uV/ms, so the
// first QRS sample is above every noise sample; the averaged leads' onset
// (5 samples inside it unless the row says otherwise) and offset lie inside
// it. A row holds each of the two rules alone: a search from inside the QRS
// stops at the dip of the fourth row, one that stops at a shoulder on the
// hump of the fifth.
TEST(VlpMeasures, FilteredQrsLimitsAreFoundFromOutsideTheQrs)
{
    struct Lobe {
        int from, to;
        double height_uV;
    };
    struct Case {
        const char* what;
        int rise;              // the QRS's first sample above the noise
        std::vector<Lobe> qrs; // half-sine lobes summed (their magnitudes)
        // Where the averaged leads' onset lies after the rise.
        int averagedOnsetAfterRise = 5;
    };
    const Case cases[] = {
        // As on a Frank-lead recording of an inferolateral infarction: the
        // maximum of 136 uV at 130, then a hump of 110 uV at 170, a
        // shoulder between the onset and the fiducial.
        {"a shoulder between onset and fiducial", 100, {{100, 160, 136}, {150, 190, 110}, {185, 238, 60}}},
        // The fiducial (200) near the end of a QRS that began 140 ms before.
        {"a late fiducial", 60, {{60, 180, 900}, {170, 215, 200}}},
        // A QRS of 240 ms with gentle slopes.
        {"a wide QRS", 90, {{90, 330, 400}, {120, 200, 150}}},
        // The usual case: a narrow QRS around the fiducial.
        {"a narrow QRS", 160, {{160, 250, 1000}}},
        // Two lobes whose magnitude falls back into the noise for one
        // sample between them, before the fiducial: the QRS began with the
        // first lobe, not after the dip.
        {"a dip to the noise inside the QRS before the fiducial", 100, {{100, 170, 600}, {170, 260, 900}}},
        // The averaged leads' onset lies late, 45 ms into the QRS, so the
        // baseline point 20 ms before it is inside the QRS, on a hump of
        // 60 uV: the onset is followed back over the hump's flat top to
        // where the magnitude leaves the noise.
        {"the averaged onset late, past a shoulder", 100, {{100, 150, 60}, {140, 260, 1000}}, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> uv(CVlpAnalysis::kWindow);
        uint32_t state = 7;
        for (double& x : uv) {
            state = state * 1664525u + 1013904223u;
            x = 1.0 + ((state >> 8) % 1001) / 1000.0 - 0.5;
        }
        int last = 0;
        for (const Lobe& l : c.qrs) {
            for (int p = l.from + 1; p < l.to; ++p)
                uv[p] += l.height_uV * std::sin(3.14159265358979 * (p - l.from) / (l.to - l.from));
            last = std::max(last, l.to);
        }
        // The first QRS sample stands clear of the noise.
        ASSERT_GT(uv[c.rise + 1], 2.0);
        int end = last;
        while (uv[end] <= 5)
            --end;
        const int peak = static_cast<int>(std::max_element(uv.begin(), uv.end()) - uv.begin());

        CVlpAnalysis vlp(3, MakeCasePaths("/nonexistent-case"));
        vlp.m_nQrsOn = c.rise + c.averagedOnsetAfterRise;
        vlp.m_nQrsOff = last - 5;
        const std::vector<double> mag = FromMicrovolts(uv);
        int marks[2] = {};
        vlp.DetectFilteredQrs(mag.data(), marks);
        EXPECT_LE(marks[0], c.rise + 1) << "the onset lies after the rise from the noise";
        EXPECT_GE(marks[0], c.rise - 5) << "the onset lies out in the noise";
        EXPECT_LT(marks[0], peak);
        // The offset: the last sample above 5 uV, as the forward search
        // from inside the QRS finds it.
        EXPECT_EQ(marks[1], end);
        EXPECT_GT(marks[1], peak);
    }
}

// The noise limit: mean + 3 SD of the 40 ms from 50 ms after the offset.
TEST(VlpMeasures, NoiseLimitIsTheMeanAndThreeDeviationsOfTheStSegment)
{
    std::vector<double> uv(CVlpAnalysis::kWindow, 100.0);
    for (int p = 350; p <= 389; ++p) // 50 ms after the offset 300
        uv[p] = p % 2 == 0 ? 0.6 : 1.0;
    const std::vector<double> mag = FromMicrovolts(uv);
    EXPECT_NEAR(SaecgNoiseLimit_uV(mag.data(), CVlpAnalysis::kWindow, 300), 0.8 + 3 * 0.2, 1e-9);
    // Near the window's end the segment ends at its last sample.
    std::vector<double> late(CVlpAnalysis::kWindow, 100.0);
    for (int p = 560; p < CVlpAnalysis::kWindow; ++p)
        late[p] = 2.0;
    const std::vector<double> lateMag = FromMicrovolts(late);
    EXPECT_NEAR(SaecgNoiseLimit_uV(lateMag.data(), CVlpAnalysis::kWindow, 580), 2.0, 1e-9);
    EXPECT_EQ(SaecgNoiseLimit_uV(nullptr, CVlpAnalysis::kWindow, 300), 0);
}

} // namespace
