// The live painter on its own pixel layers: formats, value windows, the
// sweep, and repaints racing drawing steps.
#include "workstation/acquisition/CDrawWave.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A ring of `channels` channels, every sample `value`.
std::vector<int16_t> Ring(int channels, int16_t value)
{
    return std::vector<int16_t>(static_cast<size_t>(CDrawWave::kRingFrames * channels), value);
}

int CountColour(const std::vector<uint32_t>& pixels, uint32_t colour)
{
    // Only exact matches count; a pixel blended with the background would be missed.
    int n = 0;
    for (uint32_t p : pixels)
        n += p == colour ? 1 : 0;
    return n;
}

TEST(DrawWave, FormatTable)
{
    // A format number has meaning only together with the lead count: 12 is two columns with three
    // rhythm strips for 12 leads, but one plain column for 15. Numbers without a layout, such as
    // 40 or -1, give one column with a row for each lead and no rhythm strip.
    struct Case {
        int format, leads, columns, rows, rhythm;
    } cases[] = {
        {0, 12, 1, 12, 0}, {2, 12, 4, 3, 1},  {8, 12, 3, 4, 3},   {9, 12, 2, 6, 0},   {12, 12, 2, 6, 3},
        {3, 15, 5, 3, 2},  {9, 15, 3, 6, 0},  {10, 15, 1, 15, 0}, {12, 15, 1, 15, 0}, {4, 18, 6, 3, 3},
        {9, 18, 2, 9, 0},  {11, 18, 2, 9, 2}, {40, 18, 1, 18, 0}, {-1, 12, 1, 12, 0},
    };
    for (const Case& c : cases) {
        const WaveFormat f = WaveFormatOf(c.format, c.leads);
        EXPECT_EQ(f.columns, c.columns) << c.format << "/" << c.leads;
        EXPECT_EQ(f.rows, c.rows) << c.format << "/" << c.leads;
        EXPECT_EQ(f.rhythm, c.rhythm) << c.format << "/" << c.leads;
    }
}

TEST(DrawWave, NothingIsDrawnBeforeTheBackgroundOrInTheFirstTwoSteps)
{
    CDrawWave draw;
    draw.Create(0, 0, 400, 300, PainterSettings());
    const auto ring = Ring(12, 2400);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    // CopyScreen compares this with the painter's own version and updates it, so the caller must
    // keep it between calls for the last check to find nothing new.
    uint64_t version = 0;
    draw.DrawStep(ring.data(), 12, 100, nullptr, 0, true, false);
    ASSERT_TRUE(draw.CopyScreen(pixels, w, h, version));
    EXPECT_EQ(CountColour(pixels, Rgb(0, 255, 0)), 0) << "not ready";
    draw.DrawWilsonBackground(0, 12);
    draw.DrawStep(ring.data(), 12, 20, nullptr, 0, true, false);
    ASSERT_TRUE(draw.CopyScreen(pixels, w, h, version));
    EXPECT_EQ(CountColour(pixels, Rgb(0, 255, 0)), 0) << "n <= 2 x spp";
    // The steps start at 30 because 20 is still within the first two steps, as checked above.
    for (int64_t n = 30; n < 300; n += 10)
        draw.DrawStep(ring.data(), 12, n, nullptr, 0, true, false);
    ASSERT_TRUE(draw.CopyScreen(pixels, w, h, version));
    // The loop makes 27 steps, so 20 pixels for each of the 12 leads leaves some slack.
    EXPECT_GT(CountColour(pixels, Rgb(0, 255, 0)), 12 * 20);
    EXPECT_FALSE(draw.CopyScreen(pixels, w, h, version)) << "no change, no copy";
}

TEST(DrawWave, OutOfRangeSamplesLieOnTheBaselineAndMarksUseTheMarkPen)
{
    CDrawWave draw;
    draw.Create(0, 0, 200, 120, PainterSettings());
    draw.DrawWilsonBackground(0, 12);
    auto ring = Ring(12, 4097); // out of range with an old firmware date
    // One entry per frame, shared by all channels: 0 keeps the normal green pen, 1 selects the
    // orange mark pen.
    std::vector<int> marks(CDrawWave::kRingFrames, 0);
    for (int64_t n = 30; n < 200; n += 10)
        draw.DrawStep(ring.data(), 12, n, marks.data(), 0, true, false);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    uint64_t version = 0;
    draw.CopyScreen(pixels, w, h, version);
    // Lead 0's baseline row: y0 = (2·0 + 1) · 120 / 24 = 5.
    int onBaseline = 0;
    // Only this one row is searched, since the pen colour alone would not tell where the line
    // lies.
    for (int x = 0; x < w; ++x)
        onBaseline += pixels[static_cast<size_t>(5 * w + x)] == Rgb(0, 255, 0) ? 1 : 0;
    EXPECT_GT(onBaseline, 10);
    // With a newer firmware 4097 is in range and drawn above the baseline.
    draw.SetFirmwareDate("20161101");
    std::fill(marks.begin(), marks.end(), 1);
    // The frame number goes back from 190 to 30 below, so the sweep has to start afresh.
    draw.ResetSweep();
    for (int64_t n = 30; n < 200; n += 10)
        draw.DrawStep(ring.data(), 12, n, marks.data(), 0, true, false);
    draw.CopyScreen(pixels, w, h, version);
    EXPECT_GT(CountColour(pixels, Rgb(255, 128, 0)), 10);
}

TEST(DrawWave, RhythmLeadOutsideTheRecordingDrawsNothing)
{
    CDrawWave draw;
    draw.Create(0, 0, 300, 200, PainterSettings());
    draw.SetRhythmLead(0, 17); // V9 on a 12-lead recording
    // Format 2 with 12 leads has three rows and one rhythm strip, the strip that the missing lead
    // would fill.
    draw.DrawWilsonBackground(2, 12);
    const auto ring = Ring(12, 2048);
    for (int64_t n = 30; n < 2000; n += 10)
        draw.DrawStep(ring.data(), 12, n, nullptr, 2, true, false);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    uint64_t version = 0;
    draw.CopyScreen(pixels, w, h, version);
    // Row of the rhythm strip: rows 3 + 1, baseline (2·3 + 1) · 200 / 8.
    const int y = 7 * 200 / 8;
    // Only the strip's row, 175, is searched: the twelve regular leads still draw in the same
    // green elsewhere.
    int drawn = 0;
    for (int x = 0; x < w; ++x)
        drawn += pixels[static_cast<size_t>(y * w + x)] == Rgb(0, 255, 0) ? 1 : 0;
    EXPECT_EQ(drawn, 0);
}

// Repaints of the background race drawing steps from another thread; a step
// never draws on a half-painted background and nothing is torn.
TEST(DrawWave, RepaintsAndStepsNeverOverlap)
{
    CDrawWave draw;
    draw.Create(0, 0, 640, 400, PainterSettings());
    // Painted before the thread starts, so that its very first steps already find a background to
    // draw on.
    draw.DrawWilsonBackground(4, 18);
    std::atomic<bool> stop {false};
    std::thread steps([&] {
        std::vector<int16_t> ring = Ring(18, 2048);
        for (int64_t n = 30; !stop; n += 10) {
            // Samples lie frame by frame, 18 to a frame, so this changes channel 0 of one frame.
            // The ring belongs to this thread; the two threads share just the painter and the stop
            // flag.
            ring[static_cast<size_t>((n % 1000) * 18)] = static_cast<int16_t>(2048 + (n % 400));
            // The format changes every 100 steps and runs through 0 to 12, independently of the
            // format the other thread last painted.
            draw.DrawStep(ring.data(), 18, n, nullptr, static_cast<int>(n / 1000 % 13), (n / 500) % 2 == 0, false);
        }
    });
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    uint64_t version = 0;
    for (int k = 0; k < 300; ++k) {
        if (k % 3 == 0)
            draw.DrawWilsonBackground(k % 13, 18);
        if (k % 7 == 0)
            draw.ResetSweep();
        // The lead runs from -1 to 18, one beyond each end of the valid 0 to 17.
        draw.SetRhythmLead(k % 3, k % 20 - 1); // also leads that do not exist
        draw.SetFirmwareDate(k % 2 != 0 ? "20161101" : "");
        draw.CopyScreen(pixels, w, h, version);
        // A copy that finds nothing new must leave the earlier pixels in place, so the size holds
        // in every round.
        ASSERT_EQ(pixels.size(), static_cast<size_t>(640 * 400));
    }
    // The flag must be set before the join, because the drawing loop has no other end.
    stop = true;
    steps.join();
    // After the last repaint the painter must be ready again, not left in the middle of a
    // background.
    EXPECT_TRUE(draw.Ready());
}

} // namespace
