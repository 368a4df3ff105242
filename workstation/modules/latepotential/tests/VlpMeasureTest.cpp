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

    // Low-amplitude start: the three samples tested are p, p + 2 and p + 3,
    // so the 60 uV at 348 does not hold it past 347.
    std::vector<double> l = Triangle();
    l[348] = 60;
    const std::vector<double> lMag = FromMicrovolts(l);
    vlp.m_nShowFQrsOff = 349;
    int start = 0, end = 0, las = 0, rms = 0;
    vlp.MeasureLatePotentials(lMag.data(), &start, &end, &las, &rms);
    EXPECT_EQ(start, 347);

    // Of two equal peaks the first is the peak.
    std::vector<double> twin(CVlpAnalysis::kWindow, 0.0);
    twin[100] = twin[300] = 500;
    for (int p = 301; p <= 310; ++p)
        twin[p] = 100;
    const std::vector<double> twinMag = FromMicrovolts(twin);
    vlp.MeasureLatePotentials(twinMag.data(), &start, &end, &las, &rms);
    EXPECT_EQ(start, 101);
}

} // namespace
