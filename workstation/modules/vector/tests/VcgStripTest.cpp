// The VCG strip's geometry and the loops' time steps: scales of the paper
// speeds, markers and their samples, traces that stay inside the beat
// whatever its length, and the report page's marking of the loop stretch.
#include "workstation/modules/vector/CVcgStrip.h"
#include "workstation/modules/vector/VcgLoopSteps.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(VcgStrip, SpeedGivesItsScaleAndAnyOtherIsRefused)
{
    struct Case {
        int speed;
        bool known;
        double scale;
    };
    // 4 pixels per mm: at 25 mm/s one sample is 0.1 pixel.
    const Case cases[] = {{25, true, 0.2}, {50, true, 0.4},  {75, true, 0.6},   {100, true, 0.8},
                          {0, false, 0.0}, {30, false, 0.0}, {-25, false, 0.0}, {125, false, 0.0}};
    for (const Case& c : cases) {
        double scale = -1;
        EXPECT_EQ(VcgStripScale(c.speed, scale), c.known) << c.speed;
        EXPECT_DOUBLE_EQ(scale, c.known ? c.scale : -1) << c.speed;
    }
    // A refused speed keeps the strip's own: the scale never becomes 0.
    CVcgStrip strip;
    ASSERT_TRUE(strip.SetSpeed(75));
    EXPECT_FALSE(strip.SetSpeed(60));
    EXPECT_EQ(strip.Speed(), 75);
    EXPECT_DOUBLE_EQ(strip.Scale(), 0.6);
    EXPECT_FALSE(strip.SetGain(0));
    EXPECT_DOUBLE_EQ(strip.Gain(), 2.0);
}

TEST(VcgStrip, MarkersAndTheSamplesUnderThem)
{
    std::vector<float> x(1000, 0.0f), y(1000, 0.0f), z(1000, 0.0f);
    CVcgStrip strip;
    strip.SetBeat(x.data(), y.data(), z.data(), 1000, 100, 700);
    ASSERT_TRUE(strip.SetSpeed(50));
    // Width 800: origin (2 x 800) / 5 - 1000 x 0.4 / 2 x 0.4 = 320 - 80.
    EXPECT_EQ(strip.Origin(800), 240);
    const int b[6] = {100, 200, 300, 400, 500, 700};
    const auto marker = strip.MarkerX(b, 800);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(marker[static_cast<size_t>(i)], 240 + b[i] / 5) << i;
        EXPECT_EQ(strip.SampleAt(marker[static_cast<size_t>(i)], 800), b[i]) << i;
    }
}

TEST(VcgStrip, TraceReadsOnlyTheBeatsOwnSamples)
{
    // A beat of 620 samples: mean over all of them, the trace up to the
    // last even sample inside it even though T offset + 200 lies beyond.
    const int n = 620;
    std::vector<float> x(n), y(n, 10.0f), z(n, 0.0f);
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = static_cast<float>(i);
    CVcgStrip strip;
    strip.SetBeat(x.data(), y.data(), z.data(), n, 150, 500);
    ASSERT_TRUE(strip.SetSpeed(100));
    ASSERT_TRUE(strip.SetGain(1));
    EXPECT_DOUBLE_EQ(strip.Mean(0), (n - 1) / 2.0);
    EXPECT_DOUBLE_EQ(strip.Mean(1), 10.0);
    EXPECT_EQ(strip.FirstSample(), 0);
    EXPECT_EQ(strip.LastSample(), 618);
    const std::vector<VcgStripPoint> trace = strip.Trace(0, 5000);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front().sample, 0);
    EXPECT_EQ(trace.back().sample, 618);
    for (const VcgStripPoint& p : trace) {
        EXPECT_EQ(p.sample % 2, 0);
        // Up for positive values: counts above the (truncated) mean.
        EXPECT_EQ(p.dy, -static_cast<int>((p.sample - 309) * 0.09)) << p.sample;
    }
    // The window: 200 samples before P onset, 200 after T offset.
    strip.SetBeat(x.data(), y.data(), z.data(), n, 301, 350);
    EXPECT_EQ(strip.FirstSample(), 102);
    EXPECT_EQ(strip.LastSample(), 550);
    // No beat: no trace, no offsets.
    strip.SetBeat(nullptr, nullptr, nullptr, 0, 0, 0);
    EXPECT_TRUE(strip.Trace(0, 800).empty());
    EXPECT_EQ(strip.Dy(0, 0), 0);
}

TEST(VcgStrip, TraceTakesOnePointAPixelColumnAndStopsPastTheRightEdge)
{
    std::vector<float> x(1000, 0.0f);
    CVcgStrip strip;
    strip.SetBeat(x.data(), x.data(), x.data(), 1000, 100, 700);
    ASSERT_TRUE(strip.SetSpeed(25)); // 0.1 pixel a sample: 10 samples a column
    const std::vector<VcgStripPoint> trace = strip.Trace(2, 60);
    ASSERT_GE(trace.size(), 2u);
    for (size_t i = 1; i < trace.size(); ++i)
        EXPECT_EQ(trace[i].x, trace[i - 1].x + 1);
    EXPECT_GT(trace.back().x, 60);
    EXPECT_LE(trace[trace.size() - 2].x, 60);
}

TEST(VcgLoopSteps, CountsAndSamplesOfEachMode)
{
    struct Case {
        int mode, n, count;
    };
    const Case cases[] = {{0, 1000, 1000}, {1, 1000, 500}, {2, 1000, 400}, {3, 1000, 200},
                          {1, 7, 3},       {2, 7, 2},      {4, 1000, 0},   {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(VcgLoopStepCount(c.mode, c.n), c.count) << c.mode << " " << c.n;

    std::vector<float> x(1000), y(1000), z(1000);
    for (int i = 0; i < 1000; ++i) {
        x[static_cast<size_t>(i)] = static_cast<float>(i);
        y[static_cast<size_t>(i)] = static_cast<float>(2 * i);
        z[static_cast<size_t>(i)] = static_cast<float>(-i);
    }
    // The 2.5-ms steps sit on 0, 2.5, 5, 7.5 ... ms; the half-ms ones are
    // means of two neighbours. The last of the 400 steps reads samples 997
    // and 998, never past 999.
    struct Step {
        int mode, step;
        float point, previous;
        int sample;
    };
    const Step steps[] = {
        {0, 0, 0, 0, 0},    {0, 5, 5, 4, 5},    {1, 0, 0, 0, 0},
        {1, 3, 6, 4, 6},    {2, 0, 0, 0.5f, 0}, {2, 1, 2.5f, 0, 2},
        {2, 2, 5, 2.5f, 5}, {2, 3, 7.5f, 5, 7}, {2, 399, 997.5f, 995, 997},
        {3, 0, 0, 0, 0},    {3, 4, 20, 15, 20}, {3, 199, 995, 990, 995},
    };
    for (const Step& s : steps) {
        VcgLoopStep out;
        ASSERT_TRUE(VcgLoopStepAt(s.mode, s.step, x.data(), y.data(), z.data(), 1000, out)) << s.mode << "/" << s.step;
        EXPECT_FLOAT_EQ(out.point.x, s.point) << s.mode << "/" << s.step;
        EXPECT_FLOAT_EQ(out.point.y, 2 * s.point);
        EXPECT_FLOAT_EQ(out.point.z, -s.point);
        EXPECT_FLOAT_EQ(out.previous.x, s.previous) << s.mode << "/" << s.step;
        EXPECT_EQ(out.sample, s.sample);
    }
    VcgLoopStep out;
    EXPECT_FALSE(VcgLoopStepAt(2, 400, x.data(), y.data(), z.data(), 1000, out));
    EXPECT_FALSE(VcgLoopStepAt(1, -1, x.data(), y.data(), z.data(), 1000, out));
}

TEST(VcgLoopSteps, AllMarksTheWholeBeatWhateverTheStep)
{
    // ALL once compared the step number with the sample boundaries, so its
    // stretch moved with the step size; now it is P onset to T offset.
    const int b[6] = {100, 200, 300, 400, 500, 700};
    std::vector<float> zero(1000, 0.0f);
    for (int mode = 0; mode < kVcgStepModes; ++mode) {
        SCOPED_TRACE(mode);
        int first = -1, last = -1;
        for (int step = 0; step < VcgLoopStepCount(mode, 1000); ++step) {
            VcgLoopStep s;
            ASSERT_TRUE(VcgLoopStepAt(mode, step, zero.data(), zero.data(), zero.data(), 1000, s));
            if (!VcgPageStepMarked(s.sample, b, false, false, false, true))
                continue;
            if (first < 0)
                first = s.sample;
            last = s.sample;
        }
        EXPECT_GE(first, 100);
        EXPECT_LE(first, 102);
        EXPECT_LE(last, 700);
        EXPECT_GE(last, 695);
    }
    struct Case {
        int sample;
        bool p, qrs, t, all, marked;
    };
    const Case cases[] = {
        {100, true, false, false, false, true},  {200, true, false, false, false, true},
        {201, true, false, false, false, false}, {300, false, true, false, false, true},
        {450, false, true, false, false, false}, {500, false, false, true, false, true},
        {701, false, false, true, true, false},  {250, false, false, false, true, true},
        {99, true, true, true, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VcgPageStepMarked(c.sample, b, c.p, c.qrs, c.t, c.all), c.marked) << c.sample;
}

TEST(VcgLoopSteps, PlanesOfTheWindowAndOfThePage)
{
    int h = -1, v = -1;
    const int leads[3][2] = {{0, 1}, {2, 1}, {0, 2}};
    for (int code = 0; code < 3; ++code) {
        VcgPlaneLeads(code, h, v);
        EXPECT_EQ(h, leads[code][0]);
        EXPECT_EQ(v, leads[code][1]);
    }
    // Page planes X-Y, X-Z, Z-Y are the codes frontal, horizontal, sagittal.
    EXPECT_EQ(VcgPagePlaneCode(0), 0);
    EXPECT_EQ(VcgPagePlaneCode(1), 2);
    EXPECT_EQ(VcgPagePlaneCode(2), 1);
}

} // namespace
