// The TVCG window's geometry: the loop window of a beat, the loop's place
// and direction marks in a plane, the strip's rows, the beat labels a click
// hits and the spacing of lead-off and overload tips.
#include "workstation/modules/vector/TvcgLoopPlot.h"

#include "workstation/analysis/BeatRecord.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

BeatRecord Beat(int position, int rr, int qrsOn = -40)
{
    BeatRecord r;
    r.m_items[0].m_nRPos = position;
    r.m_items[0].m_sQrsOn = static_cast<int16_t>(qrsOn);
    r.m_nRR = rr;
    return r;
}

TEST(TvcgLoopWindow, FromTheBeatsOwnAndTheNextIntervalWithinTheirLimits)
{
    struct Case {
        const char* what;
        BeatRecord beat;
        bool hasNext;
        BeatRecord next;
        int first, pre, post, origin;
    };
    const std::vector<Case> cases = {
        // 0.4 x 800 = 320 before; 0.4 x 1600 = 640 is cut to 600 after.
        {"RR 800 then 1600", Beat(5000, 800), true, Beat(6600, 1600), 4680, 320, 600, 280},
        // The first beat has no interval: its own position, so the window
        // starts at sample 0.
        {"first beat at sample 250", Beat(250, 0), true, Beat(1050, 800), 0, 250, 320, 210},
        {"first beat far in", Beat(2000, 0), true, Beat(2800, 800), 1600, 400, 320, 360},
        // Without a following beat the window closes by the beat's own RR.
        {"last beat", Beat(9000, 700), false, BeatRecord {}, 8720, 280, 280, 240},
        {"next interval 0 takes the own", Beat(9000, 700), true, Beat(0, 0), 8720, 280, 280, 240},
        {"long RR limited before", Beat(9000, 1500), true, Beat(9800, 800), 8600, 400, 320, 360},
        // Nothing before sample 0, whatever the interval says.
        {"interval longer than the recording before it", Beat(100, 800), true, Beat(900, 800), 0, 100, 320, 60},
        {"empty record", BeatRecord {}, false, BeatRecord {}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TvcgLoopWindow w = TvcgBeatLoopWindow(c.beat, c.hasNext ? &c.next : nullptr);
        EXPECT_EQ(w.first, c.first);
        EXPECT_EQ(w.pre, c.pre);
        EXPECT_EQ(w.post, c.post);
        EXPECT_EQ(w.Count(), c.pre + c.post);
        EXPECT_EQ(w.origin, c.origin);
    }
}

TEST(TvcgLoopWindow, ReadsTheBeatsSamplesAndZeroBeyondTheFile)
{
    TempFolder folder;
    // 1000 frames whose X is the frame number, Y minus it, Z 7.
    std::string samples(1000 * 6, '\0');
    for (int f = 0; f < 1000; ++f) {
        const int16_t v[3] = {static_cast<int16_t>(f), static_cast<int16_t>(-f), 7};
        for (int c = 0; c < 3; ++c) {
            samples[static_cast<size_t>(f * 6 + c * 2)] = static_cast<char>(v[c] & 0xFF);
            samples[static_cast<size_t>(f * 6 + c * 2 + 1)] = static_cast<char>((v[c] >> 8) & 0xFF);
        }
    }
    TempFolder::WriteFile(folder / "tmpvcg.kdx", samples);
    std::string beats(2 * BeatRecord::kSize, '\0');
    Beat(500, 0, -30).Encode(reinterpret_cast<uint8_t*>(beats.data()));
    Beat(900, 400).Encode(reinterpret_cast<uint8_t*>(beats.data()) + BeatRecord::kSize);
    TempFolder::WriteFile(folder / "vrs.kdx", beats);

    // Beat 1 at 900: 160 before, 160 after by its own RR; the file ends at
    // frame 999, so the last 60 samples read 0.
    const TvcgBeatLoop last = ReadTvcgBeatLoop(folder / "tmpvcg.kdx", folder / "vrs.kdx", 1);
    ASSERT_EQ(last.window.Count(), 320);
    EXPECT_EQ(last.window.first, 740);
    EXPECT_EQ(last.Value(0, 0), 740);
    EXPECT_EQ(last.Value(0, 1), -740);
    EXPECT_EQ(last.Value(259, 0), 999);
    EXPECT_EQ(last.Value(260, 0), 0);
    EXPECT_EQ(last.Value(260, 2), 0);

    // Beat 0 at 500 with RR 0: 400 before (its position allows it), 160 after.
    const TvcgBeatLoop first = ReadTvcgBeatLoop(folder / "tmpvcg.kdx", folder / "vrs.kdx", 0);
    EXPECT_EQ(first.window.first, 100);
    EXPECT_EQ(first.window.origin, 370);
    EXPECT_EQ(first.Value(first.window.origin, 0), 470);

    // A beat the file does not hold, and a missing file: no loop.
    EXPECT_EQ(ReadTvcgBeatLoop(folder / "tmpvcg.kdx", folder / "vrs.kdx", 2).window.Count(), 0);
    EXPECT_EQ(ReadTvcgBeatLoop(folder / "tmpvcg.kdx", folder / "none.kdx", 0).window.Count(), 0);
    EXPECT_EQ(ReadTvcgBeatLoop(folder / "tmpvcg.kdx", folder / "vrs.kdx", -1).window.Count(), 0);
}

TEST(TvcgLoopPlane, OriginOnTheCentreAndEachPlaneItsOwnLeads)
{
    TvcgBeatLoop loop;
    loop.window.pre = 1;
    loop.window.post = 1;
    loop.window.origin = 0;
    // Sample 1 lies 500 counts above the origin in X, 100 in Y, -200 in Z.
    loop.xyz = {10, 20, 30, 510, 120, -170};
    // At 20 mm/mV a count is 0.18 pixels: 500 counts are 90 pixels.
    struct Case {
        int plane, gain;
        double x, y;
    };
    const std::vector<Case> cases = {
        {0, 20, 100 + 90.0, 50 + 18.0}, // X right, Y down
        {1, 20, 100 + 90.0, 50 - 36.0}, // X right, Z down
        {2, 20, 100 - 36.0, 50 + 18.0}, // Z right, Y down
        {0, 10, 100 + 45.0, 50 + 9.0},  {0, 5, 100 + 22.5, 50 + 4.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plane * 100 + c.gain);
        const TvcgPointF origin = TvcgLoopPoint(loop, 0, c.plane, 100, 50, c.gain);
        EXPECT_DOUBLE_EQ(origin.x, 100);
        EXPECT_DOUBLE_EQ(origin.y, 50);
        const TvcgPointF p = TvcgLoopPoint(loop, 1, c.plane, 100, 50, c.gain);
        EXPECT_NEAR(p.x, c.x, 1e-9);
        EXPECT_NEAR(p.y, c.y, 1e-9);
    }
}

TEST(TvcgLoopPlane, DirectionMarksLookBackAndCloseStepsAreDots)
{
    // 10 pixels to the right of the previous point: strokes at 0, 2, 4, 5
    // pixels back toward it.
    TvcgDirectionMark m = TvcgMarkOf({20, 30}, {10, 30});
    EXPECT_FALSE(m.dot);
    EXPECT_EQ(m.points[0], (TvcgIntPoint {20, 30}));
    EXPECT_EQ(m.points[1], (TvcgIntPoint {18, 30}));
    EXPECT_EQ(m.points[2], (TvcgIntPoint {16, 30}));
    EXPECT_EQ(m.points[3], (TvcgIntPoint {15, 30}));
    // A 3-4-5 step: unit (-0.6, 0.8); 2.5 rounds away from zero.
    m = TvcgMarkOf({10.5, 0}, {7.5, 4});
    EXPECT_EQ(m.points[1], (TvcgIntPoint {9, 2}));  // 9.3, 1.6
    EXPECT_EQ(m.points[2], (TvcgIntPoint {8, 3}));  // 8.1, 3.2
    EXPECT_EQ(m.points[3], (TvcgIntPoint {8, 4}));  // 7.5, 4.0
    EXPECT_EQ(m.points[0], (TvcgIntPoint {11, 0})); // 10.5 away from zero
    // Two samples 1.5 pixels apart: a dot at the truncated point.
    m = TvcgMarkOf({5.9, 7.2}, {5.9, 8.7});
    EXPECT_TRUE(m.dot);
    EXPECT_EQ(m.points[0], (TvcgIntPoint {5, 7}));
    // The same point twice: a dot, no division by a zero distance.
    EXPECT_TRUE(TvcgMarkOf({3, 3}, {3, 3}).dot);
}

TEST(TvcgStrip, RowsScalesAndNames)
{
    // All six rows: row r at (2r + 1) / 12 of 600 pixels below the top.
    for (int r = 0; r < kTvcgRows; ++r) {
        EXPECT_EQ(TvcgRowCentre(35, 600, r, 3), 35 + (2 * r + 1) * 50) << r;
        EXPECT_TRUE(TvcgRowShown(r, 3));
    }
    // One row: that one alone, at half the height.
    EXPECT_EQ(TvcgRowCentre(35, 600, 1, 1), 335);
    EXPECT_TRUE(TvcgRowShown(1, 1));
    EXPECT_FALSE(TvcgRowShown(0, 1));
    EXPECT_FALSE(TvcgRowShown(4, 1));
    // 12.5, 25, 50 mm/s at 4 pixels a millimetre and 1000 samples a second.
    EXPECT_DOUBLE_EQ(TvcgSamplesPerPixel(0), 20);
    EXPECT_DOUBLE_EQ(TvcgSamplesPerPixel(1), 10);
    EXPECT_DOUBLE_EQ(TvcgSamplesPerPixel(2), 5);
    EXPECT_DOUBLE_EQ(TvcgSamplesPerPixel(7), 10);
    EXPECT_EQ(TvcgGain_mm_mV(0), 5);
    EXPECT_EQ(TvcgGain_mm_mV(2), 20);
    EXPECT_EQ(TvcgGain_mm_mV(-1), 10);
    EXPECT_EQ(TvcgRowName(5, true), "Z-Y");
    EXPECT_EQ(TvcgRowName(5, false), "Vz-Vy");
    EXPECT_EQ(TvcgRowName(0, false), "Vx");
    EXPECT_EQ(TvcgRowName(6, true), "");
}

TEST(TvcgStrip, LabelsHitWithin16PixelsInTheTopBand)
{
    const std::vector<int> x = {100, 120, 300};
    EXPECT_EQ(TvcgLabelsHit(x, 84, 0), (std::vector<int> {0}));
    // Labels 20 pixels apart are both hit between them.
    EXPECT_EQ(TvcgLabelsHit(x, 110, 32), (std::vector<int> {0, 1}));
    EXPECT_EQ(TvcgLabelsHit(x, 136, 10), (std::vector<int> {1}));
    EXPECT_TRUE(TvcgLabelsHit(x, 137, 10).empty());
    EXPECT_TRUE(TvcgLabelsHit(x, 100, 33).empty());
    EXPECT_TRUE(TvcgLabelsHit(x, 100, -1).empty());
}

TEST(TvcgStrip, OneTipARunAndTipsKeepTheirTextWidthApart)
{
    struct Step {
        bool off, over;
        int position;
        CTvcgTipTracker::Tip tip;
    };
    using T = CTvcgTipTracker;
    const std::vector<std::vector<Step>> cases = {
        // A run that starts 5 pixels after the previous tip gets no tip of
        // its own when the text is 60 pixels wide, nor later in the run.
        {{true, false, 10, T::kLeadOff},
         {false, false, 12, T::kNone},
         {true, false, 15, T::kNone},
         {true, false, 80, T::kNone},
         {false, false, 81, T::kNone},
         {true, false, 90, T::kLeadOff}},
        // Overload is looked at only while the lead is on.
        {{true, true, 0, T::kLeadOff}, {false, true, 100, T::kOverload}, {false, true, 200, T::kNone}},
        {{false, true, 0, T::kOverload}, {true, false, 30, T::kNone}, {true, false, 200, T::kNone}},
        // Exactly the text width apart is not enough.
        {{false, true, 0, T::kOverload}, {false, false, 1, T::kNone}, {false, true, 60, T::kNone}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        CTvcgTipTracker tracker(60);
        for (const Step& s : cases[c])
            EXPECT_EQ(tracker.Step(s.off, s.over, s.position), s.tip) << "case " << c << " at " << s.position;
    }
}

} // namespace
