// The live detector's rate on synthetic beats and the arrhythmia watch's
// classes, each fired by a rhythm made for it.
#include "cart/acquisition/LiveBeats.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

LiveFrame Beat(int phase, int width, int amplitude)
{
    LiveFrame f;
    if (phase >= 0 && phase < width) {
        const int half = width / 2;
        const int v = amplitude * (half - std::abs(phase - half)) / half;
        for (auto& s : f.samples)
            s = int16_t(v);
    }
    return f;
}

TEST(LiveBeats, CleanBeatsEvery800FramesGive75)
{
    CLiveBeatDetector detector(1000);
    int lastRate = -100;
    for (int n = 0; n < 12000; ++n) {
        detector.Push(Beat(n % 800 - 200, 40, 600), 2750, false);
        lastRate = detector.HeartRate();
    }
    EXPECT_EQ(lastRate, 75);
    EXPECT_GE(detector.BeatCount(), 13);
    // Beats every 1000 frames at 400 frames a second are 24 a minute.
    CLiveBeatDetector legacy(400);
    for (int n = 0; n < 12000; ++n)
        legacy.Push(Beat(n % 400 - 100, 16, 600), 2750, false);
    EXPECT_EQ(legacy.HeartRate(), 60);
}

TEST(LiveBeats, NoRateWithLlOff)
{
    CLiveBeatDetector detector(1000);
    for (int n = 0; n < 8000; ++n)
        detector.Push(Beat(n % 800 - 200, 40, 600), 2750, true);
    EXPECT_EQ(detector.HeartRate(), -100);
}

struct Beats {
    BeatRecord ring[kBeatRing];
    int count = 0;
    void Add(int interval, int width, int noise = 0)
    {
        BeatRecord& r = ring[count % kBeatRing];
        r = BeatRecord();
        r.interval = interval;
        r.width = width;
        r.noise = uint8_t(noise);
        ++count;
    }
};

TEST(ArrhythmiaWatch, EveryClassIsReachable)
{
    Beats beats;
    beats.Add(1000, 60);    // 0: not visited
    beats.Add(1000, 60);    // 1: not visited
    beats.Add(1000, 60);    // 2: normal
    beats.Add(300, 60);     // 3: premature narrow after a normal beat
    beats.Add(1000, 60);    // 4: normal
    beats.Add(300, 120);    // 5: early wide after a normal beat
    beats.Add(1000, 60);    // 6: normal
    beats.Add(1800, 60);    // 7: pause after a normal beat (H 60)
    beats.Add(1000, 60);    // 8: normal
    beats.Add(1600, 60);    // 9: long interval, short of a pause
    beats.Add(1000, 120);   // 10: wide
    beats.Add(1000, 60, 2); // 11: noisy
    CArrhythmiaWatch::Classify(beats.ring, beats.count, 60, 400);
    const int expected[] = {0, 0, 1, 3, 1, 6, 1, 5, 1, 4, 2, 0};
    for (int j = 0; j < beats.count; ++j)
        EXPECT_EQ(beats.ring[j].beatClass, expected[j]) << "beat " << j;
}

TEST(ArrhythmiaWatch, WideRunsBetweenNarrowBeatsFire)
{
    struct Case {
        const char* widths; // n narrow, w wide, newest last
        bool fires;
    } cases[] = {
        {"nnnnwwn", true},   {"nnnwwwwn", true}, {"nnnwwwww", false},
        {"nnnnnnnn", false}, {"nnnwnwn", true},  {"nnnwnnwnn", true},
    };
    for (const Case& c : cases) {
        Beats beats;
        for (const char* p = c.widths; *p; ++p)
            beats.Add(1000, *p == 'w' ? 120 : 60);
        CArrhythmiaWatch::Classify(beats.ring, beats.count, 60, 400);
        EXPECT_EQ(CArrhythmiaWatch::Screen(beats.ring, beats.count), c.fires) << c.widths;
    }
    // A noisy beat inside the run breaks it.
    Beats noisy;
    for (const char* p = "nnnnww"; *p; ++p)
        noisy.Add(1000, *p == 'w' ? 120 : 60);
    noisy.Add(1000, 60, 2);
    CArrhythmiaWatch::Classify(noisy.ring, noisy.count, 60, 400);
    EXPECT_FALSE(CArrhythmiaWatch::Screen(noisy.ring, noisy.count));
}

} // namespace
