// Wave-point search and lead measurement: the helpers, hand-made beats
// with known waves, and synthetic recordings measured against their known
// boundaries within the tolerances of IEC 60601-2-25 (mean difference
// within 10 ms for PR and QRS and 25 ms for QT).
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/tests/support/BeatLimits.h"
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/analysis/tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A flat 1000-sample beat of `channels` channels at the mid-scale.
struct HandBeat {
    int channels;
    int mid;
    std::vector<int16_t> v;
    explicit HandBeat(int ch = 12, int midScale = 2048)
        : channels(ch), mid(midScale), v(static_cast<size_t>(1000) * ch, static_cast<int16_t>(midScale))
    {}
    // Adds a half-sine lobe of `counts` from start lasting dur samples.
    HandBeat& Lobe(int channel, int start, int dur, int counts)
    {
        for (int i = 0; i <= dur; ++i)
            At(start + i, channel) += static_cast<int16_t>(std::lround(counts * std::sin(kPi * i / dur)));
        return *this;
    }
    HandBeat& Box(int channel, int start, int dur, int counts)
    {
        for (int i = start; i < start + dur; ++i)
            At(i, channel) += static_cast<int16_t>(counts);
        return *this;
    }
    int16_t& At(int i, int c) { return v[static_cast<size_t>(i) * channels + c]; }
};

LeadMeasure MeasureLead0(const HandBeat& beat, const WavePoints& w)
{
    CWaveDiagnose wd;
    wd.Init(0, beat.channels);
    std::vector<WavePoints> points(static_cast<size_t>(beat.channels), w);
    std::vector<LeadMeasure> m(static_cast<size_t>(beat.channels));
    wd.MeasureWaves(beat.v.data(), points.data(), m.data());
    return m[0];
}

} // namespace

TEST(WavePointHelpers, LevelEdgeSearch)
{
    CWaveDiagnose wd;
    wd.Init(0, 12);
    std::vector<int32_t> a(1000, 2048);
    for (int i = 300; i < 500; ++i)
        a[i] = 2048 + 300;
    EXPECT_EQ(wd.LevelEdgeSearch(nullptr, 1000, 400, 200, 1, 0, 10, 222), -1);
    EXPECT_EQ(wd.LevelEdgeSearch(a.data(), 0, 400, 200, 1, 0, 10, 222), -1);
    // Walking down from 400: the window [i - 10, i + 10) holds at most 10
    // values above the level from i = 300 on.
    EXPECT_EQ(wd.LevelEdgeSearch(a.data(), 1000, 400, 200, 1, 0, 10, 222), 300);
    EXPECT_EQ(wd.LevelEdgeSearch(a.data(), 1000, 400, 600, 1, 0, 10, 222), 500);
    // No position qualifies: the (clamped) end.
    EXPECT_EQ(wd.LevelEdgeSearch(a.data(), 1000, 400, 450, 1, 0, 10, 222), 450);
    EXPECT_EQ(wd.LevelEdgeSearch(a.data(), 1000, 0, 5, 1, 0, 10, 222), 10);
    EXPECT_EQ(wd.LevelEdgeSearch(a.data(), 1000, 400, 2000, 1, 0, 10, 222), 500);
}

TEST(WavePointHelpers, FindExtremesKeepsTheFirstPosition)
{
    const int16_t v[8] = {5, 9, 1, 9, 1, 3, 0, 0};
    int mx = 0, mxPos = 0, mn = 0, mnPos = 0;
    FindExtremes(v, 8, 0, 5, 1, 0, mx, mxPos, mn, mnPos);
    EXPECT_EQ(mx, 9);
    EXPECT_EQ(mxPos, 1);
    EXPECT_EQ(mn, 1);
    EXPECT_EQ(mnPos, 2);
    FindExtremes(v, 8, 5, 2, 1, 0, mx, mxPos, mn, mnPos);
    EXPECT_EQ(mx, INT_MIN);
    EXPECT_EQ(mn, INT_MAX);
    EXPECT_EQ(mxPos, 0);
    FindExtremes(v, 8, -5, 100, 1, 0, mx, mxPos, mn, mnPos);
    EXPECT_EQ(mnPos, 6);
}

TEST(WavePointHelpers, SlopeRunSearch)
{
    CWaveDiagnose wd;
    wd.Init(0, 12);
    std::vector<int32_t> a(1000, 2048);
    for (int i = 250; i < 1000; ++i)
        a[i] = 2048 + 2 * (i - 250); // rising from 250
    // Upward: the first rising sample is 249 (its step reaches 252); the
    // 16th in a row stops the walk, which returns it plus the step.
    EXPECT_EQ(wd.SlopeRunSearch(a.data(), 1000, 100, 400, 1, 45.0, 3, 16), 249 + 15 + 3);
    // Nothing rises before 200: the walk ends at `to`.
    EXPECT_EQ(wd.SlopeRunSearch(a.data(), 1000, 100, 200, 1, 45.0, 3, 16), 203);
    EXPECT_EQ(wd.SlopeRunSearch(a.data(), 1000, 100, 200, 0, 45.0, 3, 16), 0);
    EXPECT_EQ(wd.SlopeRunSearch(a.data(), 1000, 100, 200, 2, 45.0, 3, 16), 6);
}

TEST(WavePoints, FinishLimitsTheTEnd)
{
    CWaveDiagnose wd;
    wd.Init(0, 12);
    HandBeat beat;
    const struct {
        int tEnd;
        int expected;
    } table[] = {{880, 720}, {900, 720}, {879, 879}};
    for (const auto& row : table) {
        GlobalMeasure g;
        g.Points() = BeatLimits(200, 300, 360, 450, 600, row.tEnd);
        wd.FinishWavePoints(beat.v.data(), 1000, 12, g, 800);
        EXPECT_EQ(g.m_nTOff, row.expected);
        EXPECT_EQ(g.m_nTMid, (600 + row.expected) / 2);
        EXPECT_EQ(g.m_nPMid, 250);
    }
    GlobalMeasure late;
    late.Points() = BeatLimits(200, 300, 360, 450, 750, 900);
    wd.FinishWavePoints(beat.v.data(), 1000, 12, late, 800);
    EXPECT_EQ(late.m_nTOff, 720);
    EXPECT_EQ(late.m_nTOn, 718);
}

TEST(WavePoints, LeadsWithoutPOrTKeepThemFlat)
{
    // Lead 0 carries P, QRS and T; lead 1 only a QRS.
    HandBeat beat;
    beat.Lobe(0, 220, 90, 70).Lobe(0, 360, 80, 500).Lobe(0, 540, 200, 150);
    beat.Lobe(1, 360, 80, -400);
    CWaveDiagnose wd;
    wd.Init(0, 12);
    const WavePoints g = BeatLimits(215, 315, 355, 445, 530, 745);
    std::vector<WavePoints> w(12);
    wd.MeasureLeads(beat.v.data(), g, w.data());
    EXPECT_NE(w[0].m_nPOn, w[0].m_nPOff);
    EXPECT_NE(w[0].m_nTOn, w[0].m_nTOff);
    EXPECT_EQ(w[1].m_nPOn, w[1].m_nPOff);
    EXPECT_EQ(w[1].m_nTOn, w[1].m_nTOff);
    EXPECT_EQ(w[1].m_nTMid, w[1].m_nTOn);
    EXPECT_NEAR(w[0].m_nQrsOn, 360, 8);
    EXPECT_NEAR(w[0].m_nQrsOff, 440, 8);
    EXPECT_EQ(w[1].m_nPMid, g.m_nPMid);
}

TEST(WavePoints, NoPWaveGivesEqualPPoints)
{
    synth::Options o;
    o.duration_ms = 12000;
    o.beats = synth::RegularBeats(400, 800, 11700);
    o.morph.pAmp_mV = 0.0;
    TempFolder folder;
    ASSERT_TRUE(synth::WriteCase(synth::Generate(o), folder.Path()));
    LeadSystemAnalysis r;
    ASSERT_TRUE(ReanalyseLeadSystem(MakeCasePaths(folder.Path()), 0, 12, AnalysisSettings {}, nullptr, r));
    EXPECT_EQ(r.global.m_nPOn, r.global.m_nPOff);
    EXPECT_EQ(r.global.m_nPDur, 0);
    EXPECT_EQ(r.global.m_nPR, 0);
    EXPECT_EQ(r.global.m_nPAxis, 0);
}

TEST(LeadMeasure, QsComplex)
{
    HandBeat beat;
    beat.Lobe(0, 370, 60, -300);
    const LeadMeasure m = MeasureLead0(beat, BeatLimits(200, 200, 370, 430, 600, 600));
    EXPECT_EQ(m.m_nQAmp, CountDiffToUv(-300));
    EXPECT_EQ(m.m_nSAmp, m.m_nQAmp);
    EXPECT_EQ(m.m_nQDur, 30);
    EXPECT_EQ(m.m_nSDur, 30);
    EXPECT_EQ(m.m_nRAmp, 0);
}

TEST(LeadMeasure, RsrPrimeAndFoldedTail)
{
    HandBeat beat;
    beat.Lobe(0, 360, 20, 100).Lobe(0, 380, 30, -400).Lobe(0, 410, 30, 500);
    const LeadMeasure m = MeasureLead0(beat, BeatLimits(200, 200, 360, 440, 600, 600));
    EXPECT_EQ(m.m_nRAmp, CountDiffToUv(100));
    EXPECT_EQ(m.m_nSAmp, CountDiffToUv(-400));
    EXPECT_EQ(m.m_nR2Amp, CountDiffToUv(500));
    EXPECT_EQ(m.m_nRDur, 20);
    EXPECT_EQ(m.m_nSDur, 30);
    EXPECT_EQ(m.m_nR2Dur, 30);

    // A small positive wave after S within 0.1 mV of the offset value is
    // part of S.
    HandBeat tail;
    tail.Lobe(0, 360, 40, 600).Lobe(0, 400, 30, -300).Lobe(0, 430, 20, 30);
    const LeadMeasure t = MeasureLead0(tail, BeatLimits(200, 200, 360, 450, 600, 600));
    EXPECT_EQ(t.m_nRAmp, CountDiffToUv(600));
    EXPECT_EQ(t.m_nSAmp, CountDiffToUv(-300));
    EXPECT_EQ(t.m_nSDur, 50);
    EXPECT_EQ(t.m_nR2Amp, 0);
}

TEST(LeadMeasure, PiecesOfOneSignAreOneWave)
{
    // Two positive humps touching the baseline between them.
    HandBeat beat;
    beat.Lobe(0, 360, 30, 300).Lobe(0, 390, 30, 500);
    const LeadMeasure m = MeasureLead0(beat, BeatLimits(200, 200, 360, 420, 600, 600));
    EXPECT_EQ(m.m_nRAmp, CountDiffToUv(500));
    EXPECT_EQ(m.m_nRDur, 60);
    EXPECT_EQ(m.m_nSAmp, 0);
}

// Regression: a positive fifth QRS wave was stored in the S' fields.
TEST(LeadMeasure, PositiveFifthWaveIsNotAnSPrime)
{
    HandBeat beat;
    beat.Lobe(0, 350, 20, 300)
        .Lobe(0, 370, 20, -300)
        .Lobe(0, 390, 20, 300)
        .Lobe(0, 410, 20, -250)
        .Lobe(0, 430, 20, 400);
    const LeadMeasure m = MeasureLead0(beat, BeatLimits(200, 200, 350, 460, 600, 600));
    EXPECT_EQ(m.m_nRAmp, CountDiffToUv(300));
    EXPECT_EQ(m.m_nSAmp, CountDiffToUv(-300));
    EXPECT_EQ(m.m_nR2Amp, CountDiffToUv(300));
    EXPECT_EQ(m.m_nS2Amp, CountDiffToUv(-250));
    EXPECT_EQ(m.m_nS2Dur, 20);
}

TEST(LeadMeasure, PAndTDeflectionAreaThresholds)
{
    // 9 counts are 20 uV: 10 samples make exactly 200 uV x ms (no P
    // deflection), 11 samples 220 (a deflection).
    for (const auto& [samples, expected] : {std::pair {10, 0}, std::pair {11, 20}}) {
        HandBeat beat;
        beat.Box(0, 250, samples, 9);
        const LeadMeasure m = MeasureLead0(beat, BeatLimits(240, 280, 370, 430, 600, 600));
        EXPECT_EQ(m.m_nPAmp[0], expected) << samples;
    }
    // 50 samples of 20 uV are exactly 1000 uV x ms: no T deflection.
    for (const auto& [samples, expected] : {std::pair {50, 0}, std::pair {51, 20}}) {
        HandBeat beat;
        beat.Box(0, 560, samples, 9);
        const LeadMeasure m = MeasureLead0(beat, BeatLimits(200, 200, 370, 430, 550, 640));
        EXPECT_EQ(m.m_nTAmp[0], expected) << samples;
        EXPECT_EQ(m.m_nTWaveDur[0], expected ? 640 - 550 : 0);
    }
}

TEST(LeadMeasure, StLevelsAndMovedPoints)
{
    HandBeat beat;
    beat.Lobe(0, 360, 60, 500).Box(0, 420, 200, 45);
    WavePoints w = BeatLimits(200, 200, 360, 420, 600, 600);
    LeadMeasure m = MeasureLead0(beat, w);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m.m_nST[i], CountDiffToUv(45)) << i;
    // Regression: points moved past the window measured outside the beat.
    w.m_nQrsOff = 950;
    m = MeasureLead0(beat, w);
    EXPECT_EQ(m.m_nST[3], 0);
    EXPECT_EQ(m.m_nST[4], 0);
    w = BeatLimits(-50, 1200, -20, 1500, 1100, 2000);
    m = MeasureLead0(beat, w);
    SUCCEED();
}

TEST(Intervals, RateQtcAndDurations)
{
    HandBeat beat;
    CWaveDiagnose wd;
    wd.Init(0, 12);
    GlobalMeasure g;
    g.Points() = BeatLimits(200, 300, 360, 450, 550, 760);
    wd.CalcIntervals(beat.v.data(), g, 1000);
    EXPECT_EQ(g.m_nHR, 60);
    EXPECT_EQ(g.m_nPDur, 100);
    EXPECT_EQ(g.m_nPR, 160);
    EXPECT_EQ(g.m_nQRSDur, 90);
    EXPECT_EQ(g.m_nTDur, 210);
    EXPECT_EQ(g.m_nQTDur, 400);
    EXPECT_EQ(g.m_nQTCDur, 400);
    wd.CalcIntervals(beat.v.data(), g, 800);
    EXPECT_EQ(g.m_nHR, 75);
    EXPECT_EQ(g.m_nQTCDur, static_cast<int>(400 / std::sqrt(0.8)));
    // Regression: no valid RR (0) divided by zero.
    wd.CalcIntervals(beat.v.data(), g, 0);
    EXPECT_EQ(g.m_nHR, 0);
    EXPECT_EQ(g.m_nQTCDur, 0);
    EXPECT_EQ(g.m_nQTDur, 400);
    // A flat P: no P duration, no PR, no P axis.
    g.Points() = BeatLimits(300, 300, 360, 450, 550, 540);
    wd.CalcIntervals(beat.v.data(), g, 800);
    EXPECT_EQ(g.m_nPDur, 0);
    EXPECT_EQ(g.m_nPR, 0);
    EXPECT_EQ(g.m_nPAxis, 0);
    EXPECT_EQ(g.m_nTDur, 0);
}

TEST(Intervals, FrontalAxes)
{
    const WavePoints w = BeatLimits(200, 300, 360, 440, 550, 700);
    // Wilson: the direction of (I + 2 III, sqrt(3) I): a vector
    // perpendicular to III (III = 0) lies at 30 degrees, I = III at 60,
    // I = 0 at 90, I = -III at -30.
    const struct {
        int leadI;
        int leadIII;
        int axis;
    } table[] = {{300, 0, 300}, {300, 300, 600}, {0, 300, 900}, {-300, 0, -1500}, {300, -300, -300}};
    for (const auto& row : table) {
        HandBeat beat;
        if (row.leadI)
            beat.Lobe(0, 370, 60, row.leadI);
        if (row.leadIII)
            beat.Lobe(2, 370, 60, row.leadIII);
        // A lead at 0 over the QRS still carries its T wave: a lead flat
        // over the whole beat gives no axis.
        beat.Lobe(0, 600, 60, 50).Lobe(2, 600, 60, 50);
        CWaveDiagnose wd;
        wd.Init(0, 12);
        GlobalMeasure g;
        g.Points() = w;
        wd.CalcIntervals(beat.v.data(), g, 800);
        EXPECT_NEAR(g.m_nQRSAxis, row.axis, 1) << row.leadI << " " << row.leadIII;
    }
    // Regression: the Frank axis ran the limb-lead formula on X and Z; it is
    // the direction of (X, Y).
    const struct {
        int x;
        int y;
        int z;
        int axis;
    } frank[] = {{300, 0, 0, 0}, {0, 300, 0, 900}, {300, 300, 500, 450}, {0, -300, 300, -900}};
    for (const auto& row : frank) {
        HandBeat beat(3, 0);
        if (row.x)
            beat.Lobe(0, 370, 60, row.x);
        if (row.y)
            beat.Lobe(1, 370, 60, row.y);
        if (row.z)
            beat.Lobe(2, 370, 60, row.z);
        beat.Lobe(0, 600, 60, 50).Lobe(1, 600, 60, 50);
        CWaveDiagnose wd;
        wd.Init(1, 3);
        GlobalMeasure g;
        g.Points() = w;
        wd.CalcIntervals(beat.v.data(), g, 800);
        EXPECT_NEAR(g.m_nQRSAxis, row.axis, 1) << row.x << " " << row.y << " " << row.z;
    }
}

TEST(Measurement, SyntheticBeatsWithinIecTolerances)
{
    struct Row {
        int rr, pr, qrs, qt;
        double axis;
        double noise_uV;
        double wander_mV;
        double mains_mV;
        int emgType;
        int channels;
    };
    const Row rows[] = {
        {800, 160, 90, 380, 60, 0, 0, 0, 0, 12},      {1000, 200, 100, 420, 30, 0, 0, 0, 0, 12},
        {600, 140, 80, 340, 75, 0, 0, 0, 0, 12},      {1200, 180, 110, 440, -20, 0, 0, 0, 0, 12},
        {500, 130, 85, 300, 90, 0, 0, 0, 0, 12},      {900, 170, 120, 400, 45, 0, 0, 0, 0, 12},
        {800, 160, 90, 380, 60, 15, 0.3, 0.1, 0, 12}, {800, 160, 90, 380, 60, 15, 0.3, 0.1, 1, 12},
        {700, 150, 95, 360, 10, 20, 0.5, 0.2, 0, 12}, {850, 190, 105, 410, 50, 10, 0.2, 0.0, 0, 15},
        {750, 150, 88, 370, 70, 10, 0.2, 0.0, 1, 18},
    };
    double prDiff = 0, qrsDiff = 0, qtDiff = 0;
    int n = 0;
    for (const Row& row : rows) {
        synth::Options o;
        o.channels = row.channels;
        o.duration_ms = 14000;
        o.beats = synth::RegularBeats(400, row.rr, 13700);
        o.morph.pr_ms = row.pr;
        o.morph.qrsDur_ms = row.qrs;
        o.morph.qt_ms = row.qt;
        o.morph.qrsAxis_deg = row.axis;
        o.noise_uV = row.noise_uV;
        o.wander_mV = row.wander_mV;
        o.mains_mV = row.mains_mV;
        TempFolder folder;
        ASSERT_TRUE(synth::WriteCase(synth::Generate(o), folder.Path()));
        AnalysisSettings s;
        s.EmgType = row.emgType;
        LeadSystemAnalysis r;
        ASSERT_TRUE(ReanalyseLeadSystem(MakeCasePaths(folder.Path()), 0, row.channels, s, nullptr, r));
        const GlobalMeasure& g = r.global;
        SCOPED_TRACE(::testing::Message() << "RR " << row.rr << " PR " << g.m_nPR << "/" << row.pr << " QRS "
                                          << g.m_nQRSDur << "/" << row.qrs << " QT " << g.m_nQTDur << "/" << row.qt);
        EXPECT_NEAR(r.meanRR_ms, row.rr, 2);
        EXPECT_EQ(g.m_nHR, static_cast<int>(60000.0 / r.meanRR_ms + 0.5));
        EXPECT_EQ(g.m_nQTCDur, static_cast<int>(g.m_nQTDur / std::sqrt(r.meanRR_ms / 1000.0)));
        // Individual beats within twice the mean tolerance.
        EXPECT_LE(std::abs(g.m_nPR - row.pr), 20);
        EXPECT_LE(std::abs(g.m_nQRSDur - row.qrs), 20);
        EXPECT_LE(std::abs(g.m_nQTDur - row.qt), 50);
        EXPECT_NEAR(g.m_nQRSAxis, synth::ExpectedAxis(o.morph, synth::Wave::Qrs), 100);
        EXPECT_NEAR(g.m_nTAxis, synth::ExpectedAxis(o.morph, synth::Wave::T), 100);
        // The 0.15 mV P wave is summed against a baseline 10 ms before the
        // QRS onset; its axis is held to 20 degrees.
        EXPECT_NEAR(g.m_nPAxis, synth::ExpectedAxis(o.morph, synth::Wave::P), 200);
        prDiff += g.m_nPR - row.pr;
        qrsDiff += g.m_nQRSDur - row.qrs;
        qtDiff += g.m_nQTDur - row.qt;
        ++n;
    }
    EXPECT_LE(std::fabs(prDiff / n), 10.0);
    EXPECT_LE(std::fabs(qrsDiff / n), 10.0);
    EXPECT_LE(std::fabs(qtDiff / n), 25.0);
    RecordProperty("MeanDifferencePR", std::to_string(prDiff / n));
    RecordProperty("MeanDifferenceQRS", std::to_string(qrsDiff / n));
    RecordProperty("MeanDifferenceQT", std::to_string(qtDiff / n));
}

TEST(DamagedBeats, SearchAndMeasurementStayInsideTheBeat)
{
    // Random and rail-to-rail beats with absurd RR values: every search
    // returns a position and the measurement reads only the beat.
    uint32_t state = 12345;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int round = 0; round < 12; ++round) {
        const int channels = round % 3 == 0 ? 3 : 12 + 3 * (round % 3);
        HandBeat beat(channels, channels == 3 ? 0 : 2048);
        for (int16_t& v : beat.v) {
            v = round % 2 ? static_cast<int16_t>(next())
                          : static_cast<int16_t>(2048 + static_cast<int>(next() % 401) - 200);
        }
        for (int rr : {-5, 0, 1, 299, 800, 32767}) {
            CWaveDiagnose wd;
            wd.Init(channels == 3 ? 1 : 0, channels);
            GlobalMeasure g;
            wd.FindWavePoints(beat.v.data(), rr, g);
            std::vector<WavePoints> w(static_cast<size_t>(channels));
            wd.MeasureLeads(beat.v.data(), g.Points(), w.data());
            GlobalMeasure gx;
            wd.FindWavePointsEx(beat.v.data(), rr, &gx, w.data(), 1);
            std::vector<LeadMeasure> m(static_cast<size_t>(channels));
            wd.MeasureWaves(beat.v.data(), w.data(), m.data());
            for (const WavePoints& p : w) {
                EXPECT_GE(p.m_nQrsOn, 0);
                EXPECT_LT(p.m_nQrsOff, 1000);
            }
            // Points far outside the window, as dragged by a user.
            WavePoints wild = BeatLimits(-500, 5000, -3, 2000, 990, 40000);
            std::vector<WavePoints> wilds(static_cast<size_t>(channels), wild);
            wd.MeasureWaves(beat.v.data(), wilds.data(), m.data());
            GlobalMeasure moved;
            moved.Points() = wild;
            wd.CalcIntervals(beat.v.data(), moved, rr);
        }
    }
}

// Regression: the slope curve of the global search was summed in 16 bits,
// which wrapped for a large QRS on many leads.
TEST(WavePoints, LargeQrsOnEveryLeadKeepsItsBoundaries)
{
    HandBeat beat;
    for (int c = 0; c < 12; ++c) {
        beat.Lobe(c, 230, 90, 60);
        beat.Lobe(c, 355, 45, c % 2 ? 1900 : -1900).Lobe(c, 400, 45, c % 2 ? -1900 : 1900);
        beat.Lobe(c, 560, 200, 150);
    }
    CWaveDiagnose wd;
    wd.Init(0, 12);
    GlobalMeasure g;
    wd.FindWavePoints(beat.v.data(), 1000, g);
    EXPECT_NEAR(g.m_nQrsOn, 355, 10);
    EXPECT_NEAR(g.m_nQrsOff, 445, 10);
    EXPECT_NEAR(g.m_nTOff, 760, 25);
}
