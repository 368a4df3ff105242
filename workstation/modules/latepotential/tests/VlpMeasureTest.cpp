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
