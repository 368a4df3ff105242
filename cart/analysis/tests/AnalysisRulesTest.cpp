// The thresholds and constants of the analysis, each at the edge where it
// decides: beat detection and templates, delineation and measurement. The
// expected values are worked out by hand from the rules the comments give;
// a changed constant moves a result across its edge.
#include "cart/analysis/BeatClusters.h"
#include "cart/analysis/BeatDetector.h"
#include "cart/analysis/GlobalIntervals.h"
#include "cart/analysis/LeadMeasure.h"
#include "cart/analysis/WaveDelineation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFrames = 1200;

using Beat = std::vector<int16_t>;

Beat EmptyBeat()
{
    return Beat(static_cast<size_t>(kFrames) * kLeadCount, 0);
}

void SetAllLeads(Beat& beat, int frame, int value)
{
    for (int l = 0; l < kLeadCount; ++l)
        beat[static_cast<size_t>(frame) * kLeadCount + l] = static_cast<int16_t>(value);
}

// A 90-frame QRS of 1 mV in every lead and nothing else.
Beat BeatWithQrs()
{
    Beat beat = EmptyBeat();
    for (int f = 360; f < 450; ++f)
        SetAllLeads(beat, f, static_cast<int>(400 * std::sin(M_PI * (f - 360) / 90.0)));
    return beat;
}

EcgWavePoints GlobalPoints()
{
    EcgWavePoints g {};
    g.pOnset = 100;
    g.pOffset = 250;
    g.qrsOnset = 360;
    g.qrsOffset = 450;
    g.tOnset = 520;
    g.tOffset = 780;
    return g;
}

// Writes frames of 12 leads, lead 0 holding `lead0` and the others `other`
// (alternating between 0 and the value, so each lead's range is the
// value), and returns a descriptor at offset 0.
int RawFile(int frames, int lead0, int other)
{
    FILE* file = std::tmpfile();
    if (file == nullptr)
        return -1;
    for (int f = 0; f < frames; ++f) {
        int16_t frame[kLeadCount];
        frame[0] = static_cast<int16_t>(f % 2 ? lead0 : 0);
        for (int l = 1; l < kLeadCount; ++l)
            frame[l] = static_cast<int16_t>(f % 2 ? other : 0);
        std::fwrite(frame, sizeof frame, 1, file);
    }
    std::fflush(file);
    const int fd = dup(fileno(file));
    std::fclose(file);
    lseek(fd, 0, SEEK_SET);
    return fd;
}

} // namespace

// The slope energy is divided by 2521, 2550, 2600 or 2750 by lead 0's
// range (39, 119, 199 counts and above); every other lead takes 229 off a
// flat range. Twelve flat leads leave 2521 - 11 x 229 = 2.
TEST(CartDetectionRules, AmplitudeDivisorOfTheFirstThreeSeconds)
{
    struct Row {
        int lead0, other, divisor;
    } rows[] = {
        {39, 300, 2521},  {40, 300, 2550}, {119, 300, 2550},           {120, 300, 2600},
        {200, 300, 2750}, {0, 0, 2},       {300, 39, 2750 - 11 * 229}, {300, 40, 2750 - 11 * 200},
    };
    for (const Row& r : rows) {
        const int fd = RawFile(3000, r.lead0, r.other);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(AmplitudeDivisor(fd), r.divisor) << r.lead0 << " " << r.other;
        close(fd);
    }
}

// Premature: an interval of 77% of the mean interval or less (and 500
// frames or less). With the mean at 640 frames: 499 x 100 / 640 = 77, 500
// x 100 / 640 = 78. A QRS region of 99 frames is narrow, 100 wide.
TEST(CartDetectionRules, PrematureAtSeventySevenPercentAndWideFromOneHundredFrames)
{
    const BeatClassInput normal {80, 640, 0, kClassNormal};
    const int32_t rate = 94; // 60000 / 640, no pause below 1116 frames
    struct Row {
        int width, interval, expected;
    } rows[] = {
        {80, 499, kClassPremature},
        {80, 500, kClassNormal},
        {99, 640, kClassNormal},
        {100, 640, kClassWide},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ClassifyBeat({r.width, r.interval, 0, kClassNoisy}, normal, 640, rate), r.expected)
            << r.width << " " << r.interval;
    }
}

// A beat joins a template when its best correlation is above 9399 parts in
// ten thousand. The template is one point of 1000; a beat of p at that
// point and q after it correlates 10000 p / sqrt(p^2 + q^2): 9400.28 for
// (700, 254), 9399.62 for (650, 236).
TEST(CartDetectionRules, TemplateTakesBeatsAboveNinetyFourPercent)
{
    auto beat = [](int p, int q) {
        std::vector<int32_t> samples(kClusterInputFrames, 0);
        for (int i = 250; i < 260; ++i)
            samples[static_cast<size_t>(i)] = p;
        for (int i = 260; i < 270; ++i)
            samples[static_cast<size_t>(i)] = q;
        return samples;
    };
    struct Row {
        int p, q, templates;
    } rows[] = {{700, 254, 1}, {650, 236, 2}};
    for (const Row& r : rows) {
        BeatClusters clusters;
        InitBeatClusters(&clusters);
        ClusterBeat(&clusters, 0, beat(1000, 0).data());
        ClusterBeat(&clusters, 1, beat(r.p, r.q).data());
        EXPECT_EQ(clusters.nClusters, r.templates) << r.p << " " << r.q;
    }
}

// A lead shows a P wave when its largest 20-frame deviation sum reaches
// 280: twenty frames of 14 counts sum to 280, nineteen of 14 and one of 13
// to 279.
TEST(CartDelineationRules, PWaveFromADeviationOf280)
{
    for (const int last : {14, 13}) {
        Beat beat = BeatWithQrs();
        for (int f = 150; f < 170; ++f)
            SetAllLeads(beat, f, f == 169 ? last : 14);
        EcgWavePoints leads[kLeadCount];
        ASSERT_TRUE(DelineateLeads(beat.data(), kFrames, kLeadCount, 400, GlobalPoints(), leads, kLeadCount));
        if (last == 14)
            EXPECT_LT(leads[0].pOnset, leads[0].pOffset);
        else
            EXPECT_EQ(leads[0].pOnset, leads[0].pOffset);
    }
}

// A lead shows a T wave when its largest deviation sum is above 320: twenty
// frames of 16 counts sum to 320 exactly, one of them at 17 makes 321.
TEST(CartDelineationRules, TWaveFromADeviationAbove320)
{
    for (const int first : {16, 17}) {
        Beat beat = BeatWithQrs();
        for (int f = 600; f < 620; ++f)
            SetAllLeads(beat, f, f == 600 ? first : 16);
        EcgWavePoints leads[kLeadCount];
        ASSERT_TRUE(DelineateLeads(beat.data(), kFrames, kLeadCount, 400, GlobalPoints(), leads, kLeadCount));
        if (first == 17)
            EXPECT_LT(leads[0].tOnset, leads[0].tOffset);
        else
            EXPECT_EQ(leads[0].tOnset, leads[0].tOffset);
    }
}

// A QRS wave needs six frames in a row at 15 counts or more from the
// baseline. A small plateau before a deep S is then an R of 15 counts (37
// uV, 15 x 2.5 cut toward zero) and the deep wave its S; without it the
// deep wave is the first wave and so a Q.
TEST(CartMeasureRules, QrsWaveFromSixFramesAtFifteenCounts)
{
    struct Row {
        int height, frames;
        bool rWave;
    } rows[] = {{15, 10, true}, {14, 10, false}, {15, 6, true}, {15, 5, false}};
    for (const Row& r : rows) {
        std::vector<int16_t> lead(300, 0);
        for (int f = 110; f < 110 + r.frames; ++f)
            lead[static_cast<size_t>(f)] = static_cast<int16_t>(r.height);
        for (int f = 130; f < 190; ++f)
            lead[static_cast<size_t>(f)] = -400;
        EcgLeadMeasure records[1] {};
        MeasureQrsWaves(lead.data(), 300, 100, 200, 1, 0, 0, records);
        SCOPED_TRACE(std::to_string(r.height) + " x " + std::to_string(r.frames));
        EXPECT_EQ(records[0].rAmp, r.rWave ? 37 : 0);
        EXPECT_EQ(records[0].sAmp, r.rWave ? -1000 : 0);
        EXPECT_EQ(records[0].qAmp, r.rWave ? 0 : -1000);
    }
}

// ST levels at the J point and 20, 40, 60 and 80 frames after it, against
// the sample 20 frames before the QRS onset: 8 counts are 20 uV.
TEST(CartMeasureRules, StLevelsUpToEightyFramesAfterJ)
{
    Beat beat = EmptyBeat();
    SetAllLeads(beat, 280, -8); // the baseline frame: everything reads 8 counts higher
    for (int k = 0; k <= 4; ++k)
        SetAllLeads(beat, 400 + 20 * k, 8 * k);
    SetAllLeads(beat, 479, 400);
    SetAllLeads(beat, 481, 400);
    EcgWavePoints points[kLeadCount];
    for (auto& p : points) {
        p = EcgWavePoints {};
        p.qrsOnset = 300;
        p.qrsOffset = 400;
        p.tOnset = p.tOffset = 600;
    }
    EcgLeadMeasure records[kLeadCount];
    MeasureLeadWaves(beat.data(), kFrames, kLeadCount, 400, points, records);
    EXPECT_EQ(records[4].stJ, 20);
    EXPECT_EQ(records[4].st20, 40);
    EXPECT_EQ(records[4].st40, 60);
    EXPECT_EQ(records[4].st60, 80);
    EXPECT_EQ(records[4].st80, 100);
}

// A T part needs an absolute area above 1000 uV x frames: ten frames of 40
// counts (100 uV) make 1000 and no part, eleven make 1100 and a part from
// the T onset to the T offset. A flat T has no part at all (it used to
// report one of the whole 200 frames).
TEST(CartMeasureRules, TPartFromAnAreaAbove1000)
{
    struct Row {
        int frames, duration, amplitude;
    } rows[] = {{0, 0, 0}, {10, 0, 0}, {11, 200, 100}};
    for (const Row& r : rows) {
        std::vector<int16_t> lead(1000, 0);
        for (int f = 650; f < 650 + r.frames; ++f)
            lead[static_cast<size_t>(f)] = 40;
        EcgLeadMeasure records[1] {};
        MeasureTWave(lead.data(), 1000, 600, 800, 1, 0, 0, records);
        EXPECT_EQ(records[0].tDur[0], r.duration) << r.frames;
        EXPECT_EQ(records[0].tAmp[0], r.amplitude) << r.frames;
        EXPECT_EQ(records[0].tDur[1], 0) << r.frames;
    }
}

// The heart rate is 60000 / RR rounded half up: 60000 / 1017 = 58.997 is
// 59, 60000 / 960 = 62.5 is 63, 60000 / 1030 = 58.25 is 58.
TEST(CartGlobalRules, HeartRateIsRounded)
{
    const Beat beat = BeatWithQrs();
    for (const auto& [rr, hr] : {std::pair {1017, 59}, {960, 63}, {1030, 58}, {1000, 60}}) {
        EcgGlobalMeasure global {};
        MeasureGlobalIntervals(beat.data(), kFrames, kLeadCount, rr, GlobalPoints(), &global);
        EXPECT_EQ(global.hr, hr) << rr;
    }
}

// The axes are taken against leads I and III 10 frames before the QRS
// onset. Lead I flat at 0 but -50 at that frame, lead III flat: the QRS
// sums are SI = 50 x 90 and SIII = 0, so the axis is atan2(SI, sqrt(3) SI)
// = 30 degrees.
TEST(CartGlobalRules, AxisBaselineTenFramesBeforeTheQrs)
{
    Beat beat = EmptyBeat();
    beat[static_cast<size_t>(360 - 10) * kLeadCount + 0] = -50;
    EcgGlobalMeasure global {};
    MeasureGlobalIntervals(beat.data(), kFrames, kLeadCount, 1000, GlobalPoints(), &global);
    EXPECT_EQ(global.qrsAxis, 300);
}
