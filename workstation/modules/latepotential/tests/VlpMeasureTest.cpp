// The late-potential measures on hand-made filtered magnitudes whose
// answers follow from the search rules by hand.
#include "workstation/modules/latepotential/CVlpAnalysis.h"

#include <gtest/gtest.h>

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

TEST(VlpMeasures, FilteredLimitsLas40AndRms40)
{
    struct Case {
        const char* what;
        std::vector<double> uv;
        int onset, offset, lasStart, las40, rms;
    };
    // RMS: the 80 samples 270..349 hold 10 m + 3 uV, m = 80 .. 1:
    // sqrt(sum / 80) = 468.8; with the 20 uV tail 350..389 the window
    // 310..389 holds m = 40 .. 1 and forty 20s: 168.8.
    const Case cases[] = {
        {"no late potential", Triangle(), 148, 349, 347, 2, 468},
        {"40 ms of 20 uV after the QRS", Triangle(390, 20), 148, 389, 347, 42, 168},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> mag = FromMicrovolts(c.uv);
        CVlpAnalysis vlp(3, MakeCasePaths("/nonexistent-case"));
        int marks[2] = {-1, -1};
        vlp.DetectFilteredQrs(mag.data(), marks);
        EXPECT_EQ(marks[0], c.onset);
        EXPECT_EQ(marks[1], c.offset);
        vlp.m_nShowFQrsOff = marks[1];
        int start = 0, end = 0, las = 0, rms = 0;
        vlp.MeasureLatePotentials(mag.data(), &start, &end, &las, &rms);
        EXPECT_EQ(start, c.lasStart);
        EXPECT_EQ(end, c.offset);
        EXPECT_EQ(las, c.las40);
        EXPECT_EQ(rms, c.rms);
    }
}

TEST(VlpMeasures, RmsTakesTheEightySamplesEndingAtTheOffset)
{
    std::vector<double> uv(CVlpAnalysis::kWindow, 0.0);
    uv[100] = 5000; // the peak
    for (int p = 321; p <= 400; ++p)
        uv[p] = 10.4;
    uv[320] = 1000; // one sample early
    uv[401] = 1000; // one sample late
    const std::vector<double> mag = FromMicrovolts(uv);
    CVlpAnalysis vlp(3, MakeCasePaths("/nonexistent-case"));
    vlp.m_nShowFQrsOff = 400;
    int start = 0, end = 0, las = 0, rms = 0;
    vlp.MeasureLatePotentials(mag.data(), &start, &end, &las, &rms);
    EXPECT_EQ(rms, 10);
}

// A magnitude that never falls below 40 uV after its peak has no
// low-amplitude end before an earlier offset: LAS40 is 0, not negative.
TEST(VlpMeasures, SignalAboveFortyMicrovoltsGivesNoLowAmplitudeDuration)
{
    std::vector<double> uv(CVlpAnalysis::kWindow, 100.4);
    uv[200] = 900;
    const std::vector<double> mag = FromMicrovolts(uv);
    CVlpAnalysis vlp(3, MakeCasePaths("/nonexistent-case"));
    vlp.m_nShowFQrsOff = 300;
    int start = 0, end = 0, las = -1, rms = 0;
    vlp.MeasureLatePotentials(mag.data(), &start, &end, &las, &rms);
    EXPECT_EQ(start, 584);
    EXPECT_EQ(las, 0);
    EXPECT_EQ(rms, 100);

    // Offsets at and beyond the window's ends measure what lies inside.
    for (int off : {-5, 0, 10, 599, 700}) {
        vlp.m_nShowFQrsOff = off;
        vlp.MeasureLatePotentials(mag.data(), &start, &end, &las, &rms);
        EXPECT_GE(las, 0) << off;
        EXPECT_EQ(rms, off < 0 || off > 599 + 79 ? 0 : 100) << off;
    }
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
        {"reanalysis replaces moved marks", {Qrs(160, 240), Qrs(150, 250), Qrs(155, 245)}, 140, 260, true, 150, 250},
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

} // namespace
