// Search primitives, beat clustering, per-lead delineation and wave
// measurement on small hand-made arrays.
#include "cart/analysis/BeatClusters.h"
#include "cart/analysis/LeadMeasure.h"
#include "cart/analysis/SearchPrimitives.h"
#include "cart/analysis/WaveDelineation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The end index is exclusive and positions wrap at the ring length: 1203 is reported as index 3.
TEST(CartSearch, RingExtremesWrapAndKeepTheFirstTie)
{
    std::vector<int16_t> ring(1200, 0);
    ring[1197] = 50;
    ring[3] = -40;
    ring[5] = 99; // index 1205 is never visited
    Extremes e;
    FindRingExtremes(&e, ring.data(), 1200, 1195, 1205, 1);
    EXPECT_EQ(e.max, 50);
    EXPECT_EQ(e.maxIndex, 1197);
    EXPECT_EQ(e.min, -40);
    EXPECT_EQ(e.minIndex, 3);

    std::vector<int16_t> down(20, 0);
    down[8] = 7;
    down[7] = 7;
    // With the end below the start the search walks downward, so it meets 8 before 7 and keeps 8
    // for the equal maximum.
    FindRingExtremes(&e, down.data(), 20, 10, 5, 1);
    EXPECT_EQ(e.maxIndex, 8);
    // Start equal to end is an empty range and gives index 0 for both extremes.
    FindRingLeadExtremes(&e, down.data(), 20, 0, 0, 1, 0);
    EXPECT_EQ(e.maxIndex, 0);
    EXPECT_EQ(e.minIndex, 0);
    FindRingExtremes(&e, nullptr, 20, 0, 5, 1);
    EXPECT_EQ(e.max, 0);
}

TEST(CartSearch, MidCrossingAndDeflection)
{
    // The level sought is halfway between the two end values: (0 + 40) / 2 = 20.
    std::vector<int16_t> rise = {0, 10, 20, 30, 40};
    // Level 20 is met exactly at 2: that pair does not count, the next does.
    EXPECT_EQ(FindMidCrossing(rise.data(), 0, 4, 1, 0), 2);
    std::vector<int16_t> wave(60, 0);
    for (int i = 10; i <= 30; ++i)
        wave[i] = static_cast<int16_t>(40 * (i - 9)); // leaves the band at 10, peak at 30
    // The rise leaves the band at 10, and 16 samples later wave[26] is 40 x 17 = 680 counts, or
    // 1700 uV at 400 counts per mV. A distance of 28 would reach index 38, past the end at 30, and
    // the result is 0.
    EXPECT_EQ(DeflectionAmplitude(wave.data(), 60, 0, 30, 1, 0, 0, 16), 17 * 40 * 1000 / 400);
    EXPECT_EQ(DeflectionAmplitude(wave.data(), 60, 0, 30, 1, 0, 0, 28), 0);
}

namespace {

// A bell centred on sample 200 that falls to 1/e of its peak at width samples to either side. A
// negative amplitude turns it upside down.
std::vector<int32_t> BeatInput(double amplitude, double width)
{
    std::vector<int32_t> v(500);
    for (int i = 0; i < 500; ++i)
        v[i] = static_cast<int32_t>(amplitude * std::exp(-std::pow((i - 200) / width, 2)));
    return v;
}

} // namespace

TEST(CartClusters, SameShapesShareATemplateAndOthersOpenNewOnes)
{
    BeatClusters ctx;
    InitBeatClusters(&ctx);
    const auto narrow = BeatInput(800, 15);
    ClusterBeat(&ctx, 7, narrow.data());
    EXPECT_EQ(ctx.nClusters, 1);
    EXPECT_EQ(ctx.clusters[0].count, 1);
    EXPECT_EQ(ctx.clusters[0].members[0], 7);
    // The count goes on to 25, but the member list starts over after 20 entries: the 21st beat,
    // number 120, takes slot 0 from beat 7.
    for (int i = 1; i < 25; ++i)
        ClusterBeat(&ctx, 100 + i, narrow.data());
    EXPECT_EQ(ctx.nClusters, 1);
    EXPECT_EQ(ctx.clusters[0].count, 25);
    EXPECT_EQ(ctx.clusters[0].members[0], 120); // the 21st beat
    const auto wide = BeatInput(-900, 60);
    ClusterBeat(&ctx, 200, wide.data());
    EXPECT_EQ(ctx.nClusters, 2);
    const auto other = BeatInput(600, 40);
    auto shifted = other;
    // Replaces all 500 values with a square wave that changes sign every 25 samples from 150 to
    // 349, unlike either bell.
    for (int i = 0; i < 500; ++i)
        shifted[i] = (i >= 150 && i < 350) ? ((i / 25) % 2 ? 500 : -500) : 0;
    ClusterBeat(&ctx, 300, shifted.data());
    EXPECT_EQ(ctx.nClusters, 3);
    // A fourth shape replaces the least-populated template.
    std::vector<int32_t> ramp(500);
    // Flat up to sample 200, then 4 more per sample, up to 1196 at the end. It matches none of the
    // three templates.
    for (int i = 0; i < 500; ++i)
        ramp[i] = i < 200 ? 0 : (i - 200) * 4;
    ClusterBeat(&ctx, 400, ramp.data());
    EXPECT_EQ(ctx.nClusters, 3);
    EXPECT_EQ(ctx.clusters[0].count, 25);
    // Templates 1 and 2 hold one beat each, and the tie goes to the lower index. Template 0 with
    // its 25 beats stays.
    EXPECT_EQ(ctx.clusters[1].members[0], 400);
}

// The per-lead delineation on a large T wave.
TEST(CartDelineation, LargeTWaveKeepsItsBoundaries)
{
    const int n = 1200;
    std::vector<int16_t> beat(static_cast<size_t>(n) * 12, 0);
    // Samples are stored frame by frame with the 12 leads side by side, so lead l of frame f is at
    // f * 12 + l.
    for (int l = 0; l < 12; ++l) {
        for (int f = 360; f < 450; ++f)
            beat[f * 12 + l] = static_cast<int16_t>(400 * std::sin(M_PI * (f - 360) / 90.0));
        const double tAmp = l == 1 ? 3000 : 150; // 7.5 mV in lead II
        for (int f = 550; f < 750; ++f)
            beat[f * 12 + l] = static_cast<int16_t>(tAmp * std::sin(M_PI * (f - 550) / 200.0));
    }
    // The global T range is 30 frames wider than the true wave on both sides, so the lead's own
    // boundaries have to be found inside it.
    EcgWavePoints g {};
    g.qrsOnset = 360;
    g.qrsOffset = 450;
    g.tOnset = 520;
    g.tOffset = 780;
    EcgWavePoints leads[12];
    ASSERT_TRUE(DelineateLeads(beat.data(), n, 12, 400, g, leads, 12));
    EXPECT_NEAR(leads[1].tOnset, 550, 40);
    EXPECT_NEAR(leads[1].tOffset, 750, 40);
    EXPECT_LT(leads[1].tOnset, leads[1].tOffset);
}

// A tall R wave (4.5 mV) with a quick rise and a slow fall: its sums pass
// 16 bits, and a wrapped column ended the QRS some 60 ms early.
TEST(CartDelineation, TallRWaveKeepsItsQrsBoundaries)
{
    const int n = 1200;
    std::vector<int16_t> beat(static_cast<size_t>(n) * 12, 0);
    for (int l = 0; l < 12; ++l) {
        // 1800 counts x 2.5 uV = 4.5 mV. Nineteen samples near that height already add up to about
        // 34200, above the 16-bit limit of 32767.
        const double rAmp = l == 8 ? 1800 : 400;
        for (int f = 360; f < 450; ++f) {
            const int u = f - 360;
            // Peaks after 10 frames and then falls for 80, reaching zero at frame 450.
            const double shape = u <= 10 ? std::sin(M_PI / 2 * u / 10.0) : std::cos(M_PI / 2 * (u - 10) / 80.0);
            beat[f * 12 + l] = static_cast<int16_t>(rAmp * shape);
        }
        for (int f = 550; f < 750; ++f)
            beat[f * 12 + l] = static_cast<int16_t>(150 * std::sin(M_PI * (f - 550) / 200.0));
    }
    EcgWavePoints g {};
    // The global marks lie 5 frames outside the wave. An end found 60 frames early would be far
    // outside the tolerance of 10 below.
    g.qrsOnset = 355;
    g.qrsOffset = 455;
    g.tOnset = 520;
    g.tOffset = 780;
    EcgWavePoints leads[12];
    ASSERT_TRUE(DelineateLeads(beat.data(), n, 12, 400, g, leads, 12));
    EXPECT_NEAR(leads[8].qrsOnset, 360, 10);
    EXPECT_NEAR(leads[8].qrsOffset, 450, 10);
}

// The half sine peaks at 600 counts, which is 1500 uV at 2.5 uV per count. With no negative part
// and no second peak, the Q, S and second R amplitudes must be 0.
TEST(CartLeadMeasure, SinglePositiveWaveFillsOnlyTheRFields)
{
    const int n = 1200;
    std::vector<int16_t> beat(static_cast<size_t>(n) * 12, 0);
    for (int f = 380; f < 460; ++f)
        for (int l = 0; l < 12; ++l)
            beat[f * 12 + l] = static_cast<int16_t>(600 * std::sin(M_PI * (f - 380) / 80.0));
    EcgWavePoints points[12];
    for (auto& p : points) {
        p = EcgWavePoints {};
        p.qrsOnset = 380;
        p.qrsOffset = 460;
        // Equal marks give an empty T range, so the QRS is the only wave to measure.
        p.tOnset = p.tOffset = 600;
    }
    EcgLeadMeasure records[12];
    MeasureLeadWaves(beat.data(), n, 12, 400, points, records);
    EXPECT_EQ(records[0].rAmp, 1500);
    EXPECT_EQ(records[0].rDur, 80);
    EXPECT_NEAR(records[0].rWidth, 53, 2); // a half sine is above half height for 2/3 of its length
    EXPECT_GT(records[0].rAmp16, 0);
    EXPECT_EQ(records[0].qAmp, 0);
    EXPECT_EQ(records[0].sAmp, 0);
    EXPECT_EQ(records[0].r2Amp, 0);
    EXPECT_GT(records[0].qrsArea, 0);
}
