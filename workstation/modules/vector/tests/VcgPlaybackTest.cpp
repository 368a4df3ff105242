// The VCG window's playback and print choices: what each tick draws in each
// interruption mode, how Play, Pause, Stop and Redraw move the step, where
// the playback ends, the slider's periods, the combos' gains and which plane
// each plane page shows.
#include "workstation/modules/vector/VcgPlayback.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(VcgPlayback, EachTickDrawsTheStepsOfItsInterruptionMode)
{
    struct Case {
        int tear;
        int tick;
        std::vector<int> steps;
    };
    // 1 ms: two steps a tick; 2 ms: one; 2.5 ms: four ticks of five draw;
    // 5 ms: every fifth tick draws two.
    const Case cases[] = {{0, 0, {}},     {0, 1, {0, 1}},  {0, 7, {12, 13}}, {1, 0, {0}}, {1, 9, {9}}, {2, 4, {4}},
                          {2, 5, {}},     {2, 6, {5}},     {2, 9, {8}},      {2, 10, {}}, {3, 1, {}},  {3, 4, {}},
                          {3, 5, {2, 3}}, {3, 10, {4, 5}}, {3, 0, {0, 1}},   {7, 3, {}}};
    for (const Case& c : cases)
        EXPECT_EQ(VcgStepsOfTick(c.tear, c.tick), c.steps) << "tear " << c.tear << " tick " << c.tick;
    // Over 25 ticks the 5-ms mode draws steps 0 to 11 once each, in order.
    std::vector<int> all;
    for (int tick = 0; tick <= 25; ++tick)
        for (int s : VcgStepsOfTick(3, tick))
            all.push_back(s);
    std::vector<int> expected;
    for (int s = 0; s <= 11; ++s)
        expected.push_back(s);
    EXPECT_EQ(all, expected);
}

TEST(VcgPlayback, PauseResumesStopRestartsRedrawShowsWholeLoops)
{
    CVcgPlayback play;
    EXPECT_FALSE(play.Playing());
    EXPECT_FALSE(play.Pause()); // nothing to pause yet
    EXPECT_FALSE(play.Stop());
    EXPECT_TRUE(play.Play());
    EXPECT_EQ(play.Step(), 0);
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(play.Tick(1000, 700));
    EXPECT_EQ(play.Step(), 7);

    EXPECT_TRUE(play.Pause());
    EXPECT_FALSE(play.Tick(1000, 700)); // a paused playback does not move
    EXPECT_EQ(play.Step(), 7);
    EXPECT_FALSE(play.Play()); // resumes
    EXPECT_EQ(play.Step(), 7);
    EXPECT_TRUE(play.Tick(1000, 700));
    EXPECT_EQ(play.Step(), 8);

    EXPECT_TRUE(play.Stop());
    EXPECT_TRUE(play.RestartPending());
    EXPECT_TRUE(play.Play()); // from the start
    EXPECT_EQ(play.Step(), 0);

    play.Redraw();
    EXPECT_FALSE(play.Playing());
    EXPECT_FALSE(play.Animating());
    EXPECT_EQ(play.Step(), 1);
    EXPECT_FALSE(play.Tick(1000, 700)); // ticks after Redraw draw nothing

    // Stop while paused, then Play: from the start.
    play.Play();
    play.Tick(1000, 700);
    play.Pause();
    play.Stop();
    EXPECT_TRUE(play.Play());
    EXPECT_EQ(play.Step(), 0);
}

TEST(VcgPlayback, EndsAtTheBeatsEndOr200SamplesPastTheTOffset)
{
    struct Case {
        int samples;
        int windowEnd;
        int lastStep; // 2 x step reaches the first limit
    };
    const Case cases[] = {{1000, 700, 450}, {1000, 900, 500}, {600, 900, 300}, {0, 500, 0}};
    for (const Case& c : cases) {
        CVcgPlayback play;
        play.Play();
        int ticks = 0;
        while (play.Tick(c.samples, c.windowEnd) && ticks < 10000)
            ++ticks;
        EXPECT_EQ(play.Step(), c.lastStep) << c.samples << " " << c.windowEnd;
        EXPECT_FALSE(play.Animating());
        EXPECT_TRUE(play.Playing()); // Play is enabled again, the loops stay as drawn
    }
}

TEST(VcgPlayback, SliderPeriodsAndTheCombosGains)
{
    const int periods[12] = {0, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 1};
    for (int p = 1; p <= 11; ++p)
        EXPECT_EQ(VcgPlaybackPeriod_ms(p), periods[p]) << p;
    EXPECT_EQ(VcgPlaybackPeriod_ms(0), 100);
    EXPECT_EQ(VcgPlaybackPeriod_ms(40), 1);

    const double overview[6] = {0.5, 1.0, 2.0, 3.0, 4.0, 5.0};
    for (int s = 0; s < 6; ++s)
        EXPECT_DOUBLE_EQ(VcgOverviewGain(s), overview[s]);
    EXPECT_DOUBLE_EQ(VcgOverviewGain(6), 2.0);

    struct Case {
        int loop, selection, gain;
    };
    const Case cases[] = {{kVcgLoopP, 0, 10},  {kVcgLoopP, 3, 80}, {kVcgLoopQrs, 0, 1}, {kVcgLoopQrs, 5, 12},
                          {kVcgLoopAll, 3, 8}, {kVcgLoopT, 0, 2},  {kVcgLoopT, 4, 20},  {kVcgLoopT, 9, 2},
                          {kVcgLoopP, -1, 10}, {kVcgLoopQrs, 6, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(VcgPrintGain(c.loop, c.selection), c.gain) << c.loop << " " << c.selection;
}

TEST(VcgPlayback, PlanePagesFollowTheWantedPlanesInOrder)
{
    VcgPlaneSelection s;
    s.SetPlane(0, false, kVcgLoopQrs, 3);
    s.SetPlane(1, true, kVcgLoopP, 2);
    s.SetPlane(2, true, kVcgLoopT, 1);
    EXPECT_EQ(s.PageCount(), 2);
    EXPECT_EQ(s.PlaneOfPage(1), 1);
    EXPECT_EQ(s.PlaneOfPage(2), 2);
    EXPECT_EQ(s.PlaneOfPage(3), -1);
    EXPECT_EQ(s.PlaneOfPage(0), -1);
    const int expected[15] = {0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 1, 0};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(s.flags[i], expected[i]) << i;
    EXPECT_FLOAT_EQ(s.zooms[1], 40.0f);
    EXPECT_FLOAT_EQ(s.zooms[2], 4.0f);

    VcgPlaneSelection none;
    EXPECT_EQ(none.PageCount(), 0);
    EXPECT_EQ(none.PlaneOfPage(1), -1);
}

TEST(VcgPlayback, AMarkerIsGrabbedWithin8PixelsAndTheLaterOfTwoWins)
{
    const std::array<int, 6> markers = {100, 140, 180, 184, 300, 400};
    struct Case {
        int x, marker;
    };
    const Case cases[] = {{100, 0}, {92, 0},  {108, 0}, {91, -1}, {109, -1}, {140, 1},
                          {178, 3}, {176, 3}, {172, 2}, {192, 3}, {193, -1}, {408, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(VcgMarkerAt(markers, c.x), c.marker) << c.x;
}

} // namespace
