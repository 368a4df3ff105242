// The limits of the wave-point search and of the lead measurement, each
// driven just inside and just outside its bound on hand-made beats.
#include "workstation/analysis/AnalysisUnits.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/tests/support/BeatLimits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kChannels = 12;
constexpr int kMid = 2048;

// A 1000-sample beat of 12 channels at mid-scale.
struct Beat {
    std::vector<int16_t> v = std::vector<int16_t>(static_cast<size_t>(1000) * kChannels, kMid);

    int16_t& At(int i, int c) { return v[static_cast<size_t>(i) * kChannels + c]; }
    // A half-sine lobe on every channel.
    Beat& Lobe(int start, int dur, int counts)
    {
        for (int i = 0; i <= dur; ++i)
            for (int c = 0; c < kChannels; ++c)
                At(start + i, c) += static_cast<int16_t>(std::lround(counts * std::sin(3.14159265358979 * i / dur)));
        return *this;
    }
    // Values added to one channel from `start` on.
    Beat& Add(int channel, int start, const std::vector<int>& values)
    {
        for (size_t i = 0; i < values.size(); ++i)
            At(start + static_cast<int>(i), channel) += static_cast<int16_t>(values[i]);
        return *this;
    }
};

// `n` values of `level` and one of `last` (the 20-sample deviation sums of
// the per-lead search then peak at n x level + last).
std::vector<int> Steps(int n, int level, int last)
{
    std::vector<int> values(static_cast<size_t>(n), level);
    values.push_back(last);
    return values;
}

GlobalMeasure Search(const Beat& beat, int rr)
{
    CWaveDiagnose wd;
    wd.Init(0, kChannels);
    GlobalMeasure g;
    wd.FindWavePoints(beat.v.data(), rr, g);
    return g;
}

} // namespace

TEST(WaveLimits, QrsOffsetFollowsTheQuietLimitOnlyBelowRr300)
{
    // A QRS lobe followed by a slow ramp that keeps the slope curve above
    // its QRS level while the energy is quiet: the energy starts rising at
    // 450 (the quiet limit) and the level search ends with the ramp.
    const struct {
        int rampEnd;
        int rr;
        int qrsOff;
    } table[] = {
        {490, 299, 490}, // 450 + 40 is not below 490
        {491, 299, 457}, // more than 40 after the limit: limit + 7
        {491, 300, 491}, // at RR 300 the offset is kept
    };
    for (const auto& row : table) {
        Beat beat;
        beat.Lobe(360, 80, 800);
        std::vector<int> ramp;
        for (int i = 440, v = 0; i < 1000; ++i) {
            v += i < 470 ? 1 : i < row.rampEnd ? 2 : 0;
            ramp.push_back(v);
        }
        for (int c = 0; c < kChannels; ++c)
            beat.Add(c, 440, ramp);
        EXPECT_EQ(Search(beat, row.rr).m_nQrsOff, row.qrsOff) << row.rampEnd << " " << row.rr;
    }
}

TEST(WaveLimits, QuietLimitsAreSearchedFrom385DownAndFrom415Up)
{
    // A low, wide complex: every lead rises by 1 count per sample from
    // `start` (slope curve 240, just above the QRS level; energy 1, quiet),
    // then steeply (100 per sample) from 454 to 474. The smoothed energy is
    // quiet and flat at 385, so the onset limit is 385 and the QRS onset
    // (level search: start + 8) moves half way to it; the energy rises from
    // 415 on (2, 6, 16 ...), so below RR 300 the offset becomes 415 + 7.
    for (int start : {370, 371}) {
        Beat beat;
        int y = 0;
        for (int i = start; i < 1000; ++i) {
            y += i < 454 ? 1 : i < 474 ? 100 : 0;
            for (int c = 0; c < kChannels; ++c)
                beat.At(i, c) = static_cast<int16_t>(kMid + y);
        }
        const GlobalMeasure g = Search(beat, 299);
        EXPECT_EQ(g.m_nQrsOn, (385 + start + 8) / 2) << start;
        EXPECT_EQ(g.m_nQrsOff, 415 + 7) << start;
    }
}

TEST(WaveLimits, QuietLimitNeedsEnergyOf8OrLess)
{
    // A QRS whose down-stroke runs on into slow descents that keep the
    // slope curve above its QRS level up to 600 while the smoothed energy
    // steps 9, 10, 9, 8, 9, 0. Its first rise at 9 does not count as
    // quiet; the first rise at 8 (about 587) is too late for the RR 299
    // rule, so the QRS offset stays at 600.
    struct Segment {
        int end;
        int slope;   // channels 0 ... 9
        int slope10; // channel 10
        int slope11; // channel 11
    } segments[] = {{400, 20, 20, 20}, {440, -20, -20, -20}, {480, -3, -3, -1},
                    {560, -3, -3, -3}, {600, -3, -2, 0},     {640, -3, -3, -3}};
    Beat beat;
    int y[kChannels] = {};
    for (int i = 360; i < 1000; ++i) {
        const Segment* seg = nullptr;
        for (const Segment& s : segments) {
            if (i < s.end) {
                seg = &s;
                break;
            }
        }
        for (int c = 0; c < kChannels; ++c) {
            if (seg != nullptr)
                y[c] += c < 10 ? seg->slope : c == 10 ? seg->slope10 : seg->slope11;
            beat.At(i, c) = static_cast<int16_t>(kMid + y[c]);
        }
    }
    EXPECT_EQ(Search(beat, 300).m_nQrsOff, 600);
    EXPECT_EQ(Search(beat, 299).m_nQrsOff, 600);
}

TEST(WaveLimits, PSlopeRunIsShorterBelowRr400)
{
    // Runs of 8 rising samples below RR 400, of 16 from 400 on: the P
    // points change between 399 and 400 and nowhere else near it.
    Beat beat;
    beat.Lobe(280, 40, 60).Lobe(360, 80, 800).Lobe(540, 200, 150);
    const GlobalMeasure g398 = Search(beat, 398);
    const GlobalMeasure g399 = Search(beat, 399);
    const GlobalMeasure g400 = Search(beat, 400);
    const GlobalMeasure g401 = Search(beat, 401);
    EXPECT_EQ(g398.m_nPOn, g399.m_nPOn);
    EXPECT_EQ(g400.m_nPOn, g401.m_nPOn);
    EXPECT_NE(g399.m_nPOn, g400.m_nPOn);
    EXPECT_EQ(g398.m_nPOff, g399.m_nPOff);
    EXPECT_EQ(g400.m_nPOff, g401.m_nPOff);
    EXPECT_NE(g399.m_nPOff, g400.m_nPOff);
}

TEST(WaveLimits, TEndSearchStopsAtQrsOffsetPlusThreeFifthsOfRr)
{
    // After the QRS (offset 450) the slope curve falls slowly until 880, so
    // the T-end level is reached only at 668; below RR 363 the search ends
    // first at its limit, QRS offset + RR x 3 / 5 (raw points, before the
    // final limits).
    Beat beat;
    beat.Lobe(360, 80, 800);
    std::vector<int> tail;
    double y = 0;
    for (int i = 480; i < 1000; ++i) {
        y += i < 880 ? 0.9 * (1.0 - (i - 480) / 400.0) : 0.0;
        tail.push_back(static_cast<int>(std::lround(y)));
    }
    for (int c = 0; c < kChannels; ++c)
        beat.Add(c, 480, tail);
    const struct {
        int rr;
        int tEnd;
    } table[] = {{300, 630}, {305, 633}, {320, 642}, {400, 668}};
    for (const auto& row : table) {
        CWaveDiagnose wd;
        wd.Init(0, kChannels);
        std::vector<WavePoints> w(kChannels);
        wd.FindWavePointsEx(beat.v.data(), row.rr, nullptr, w.data(), 0);
        ASSERT_EQ(w[0].m_nQrsOff, 450);
        EXPECT_EQ(w[0].m_nTOff, row.tEnd) << row.rr;
    }
}

TEST(WaveLimits, PSlopeSearchStartsAt400MinusFourTenthsOfRr)
{
    // An early lobe (100 ... 160) before the P (280 ... 320): the rising
    // run the slope search finds depends on where it starts. Each pair of
    // rates moves the start, trunc(400 - 0.4 RR), by one sample across a
    // point where the result changes.
    Beat beat;
    beat.Lobe(100, 60, 40).Lobe(280, 40, 60).Lobe(360, 80, 800).Lobe(540, 200, 150);
    const struct {
        int rr;
        int pOn;
    } table[] = {
        {647, 284}, // start 141
        {648, 152}, // start 140
        {747, 148}, // start 101
        {748, 112}, // start 100
    };
    for (const auto& row : table)
        EXPECT_EQ(Search(beat, row.rr).m_nPOn, row.pOn) << row.rr;
}

TEST(WaveLimits, PLevelSearchTakesOverBelow30)
{
    // A 20 ms P lobe ending `gap` before the QRS lobe at RR 800: the slope
    // searches end at 263 (the walk's end) and at the lobe. A P of 30 from
    // them is kept; one of 29 makes the level search find the P instead.
    const struct {
        int gap;
        int pOn;
        int pOff;
    } table[] = {{65, 263, 293}, {66, 265, 304}};
    for (const auto& row : table) {
        Beat beat;
        beat.Lobe(360 - row.gap - 20, 20, 20).Lobe(360, 80, 800).Lobe(540, 200, 150);
        const GlobalMeasure g = Search(beat, 800);
        EXPECT_EQ(g.m_nPOn, row.pOn) << row.gap;
        EXPECT_EQ(g.m_nPOff, row.pOff) << row.gap;
    }
}

TEST(WaveLimits, LeadPNeedsADeviationOf300AndTMoreThan340)
{
    // Lead 0 carries a P box and a T box whose 20-sample deviation sums
    // peak at the given values above mid-scale.
    const struct {
        int pPeak;
        bool pFound;
    } pTable[] = {{299, false}, {300, true}};
    for (const auto& row : pTable) {
        Beat beat;
        beat.Add(0, 250, Steps(19, 15, row.pPeak - 19 * 15));
        CWaveDiagnose wd;
        wd.Init(0, kChannels);
        std::vector<WavePoints> w(kChannels);
        wd.MeasureLeads(beat.v.data(), BeatLimits(200, 320, 360, 440, 560, 760), w.data());
        EXPECT_EQ(w[0].m_nPOn != w[0].m_nPOff, row.pFound) << row.pPeak;
    }
    const struct {
        int tPeak;
        bool tFound;
    } tTable[] = {{340, false}, {341, true}};
    for (const auto& row : tTable) {
        Beat beat;
        beat.Add(0, 620, Steps(19, 17, row.tPeak - 19 * 17));
        CWaveDiagnose wd;
        wd.Init(0, kChannels);
        std::vector<WavePoints> w(kChannels);
        wd.MeasureLeads(beat.v.data(), BeatLimits(200, 320, 360, 440, 560, 760), w.data());
        EXPECT_EQ(w[0].m_nTOn != w[0].m_nTOff, row.tFound) << row.tPeak;
    }
}

namespace {

std::vector<LeadMeasure> MeasureAll(const Beat& beat, const WavePoints& w)
{
    CWaveDiagnose wd;
    wd.Init(0, kChannels);
    std::vector<WavePoints> points(kChannels, w);
    std::vector<LeadMeasure> m(kChannels);
    wd.MeasureWaves(beat.v.data(), points.data(), m.data());
    return m;
}

} // namespace

TEST(MeasureLimits, StPointsEvery20AfterJAgainstTheBaselineAtOnsetMinus5)
{
    // Lead 0 rises by 5 counts per sample from the QRS offset (420) on; its
    // sample at QRS onset - 5 (355) sits 10 counts low, the samples beside
    // it at mid-scale.
    Beat beat;
    std::vector<int> rise;
    for (int i = 0; i < 200; ++i)
        rise.push_back(5 * i);
    beat.Add(0, 420, rise).Add(0, 355, {-10});
    const LeadMeasure m = MeasureAll(beat, BeatLimits(200, 200, 360, 420, 600, 600))[0];
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m.m_nST[i], CountDiffToUv(5 * 20 * i + 10)) << "J+" << 20 * i;
}

TEST(MeasureLimits, AmplitudesAt16And28AfterTheFirstDeviationAbove8)
{
    // Lead 0: an R wave from 360 whose first samples lie 8 and 9 counts
    // above the baseline, so the wave counts from 362; lead 1 the mirror
    // (a QS complex).
    std::vector<int> r = {0, 8, 9};
    for (int j = 3; j <= 40; ++j)
        r.push_back(9 + 10 * (j - 2));
    for (int j = 39; j >= 0; --j)
        r.push_back(r[static_cast<size_t>(j)]);
    std::vector<int> qs;
    for (int v : r)
        qs.push_back(-v);
    Beat beat;
    beat.Add(0, 360, r).Add(1, 360, qs);
    const std::vector<LeadMeasure> m = MeasureAll(beat, BeatLimits(200, 200, 360, 441, 600, 600));
    EXPECT_EQ(m[0].m_nR16ms, CountDiffToUv(r[18]));
    EXPECT_EQ(m[0].m_nR28ms, CountDiffToUv(r[30]));
    EXPECT_EQ(m[1].m_nQ16ms, CountDiffToUv(-r[18]));
    EXPECT_EQ(m[1].m_nQ28ms, CountDiffToUv(-r[30]));
}

TEST(MeasureLimits, HeartRateRoundsHalfUpAndAxisBaseIsAtOnsetMinus10)
{
    // 60000 / 794 = 75.57 and 60000 / 795 = 75.47.
    const struct {
        int rr;
        int hr;
    } table[] = {{794, 76}, {795, 75}, {800, 75}};
    // Lead I sits 100 counts above its sample at QRS onset - 10, lead III
    // at it: the QRS axis is 30 degrees. Lead III carries its signal after
    // the QRS (a lead flat over the whole beat gives no axis).
    Beat beat;
    beat.Add(0, 350, {-100}).Add(2, 600, {50});
    CWaveDiagnose wd;
    wd.Init(0, kChannels);
    for (const auto& row : table) {
        GlobalMeasure g;
        g.Points() = BeatLimits(200, 300, 360, 450, 550, 760);
        wd.CalcIntervals(beat.v.data(), g, row.rr);
        EXPECT_EQ(g.m_nHR, row.hr) << row.rr;
        EXPECT_EQ(g.m_nQRSAxis, 300);
    }
}
