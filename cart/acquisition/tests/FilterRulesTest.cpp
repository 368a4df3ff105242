// The constants of the live filter stages at the edges where they show:
// the muscle filter's delays and first output, and the mains comb's
// divisor. Expected values are worked out by hand from the rules in the
// comments.
#include "cart/acquisition/SignalStages.h"

#include <gtest/gtest.h>

namespace {

LiveFrame Constant(int v)
{
    LiveFrame f;
    for (auto& s : f.samples)
        s = static_cast<int16_t>(v);
    return f;
}

} // namespace

// Switched off, the legacy muscle filter passes its input delayed: by 3
// frames at its 25 Hz setting (window 3, not the window's 2), by 4
// otherwise; the 1298 board's passes it undelayed. Nothing leaves the
// stage before its tenth input.
TEST(CartFilterRules, MuscleFilterDelaysAndFirstOutput)
{
    struct Row {
        bool is1298;
        int ecgemg, delay;
    } rows[] = {{false, 3, 3}, {false, 0, 4}, {false, 1, 4}, {true, 1, 0}};
    for (const Row& r : rows) {
        CEmgStage emg;
        emg.Reset(r.is1298, r.ecgemg);
        int first = -1;
        for (int k = 0; k < 40; ++k) {
            LiveFrame frame = Constant(100 + k);
            uint8_t pace = 0;
            if (!emg.Step(frame, pace, false))
                continue;
            if (first < 0)
                first = k;
            EXPECT_EQ(frame.samples[0], 100 + k - r.delay) << r.ecgemg << " at " << k;
        }
        EXPECT_EQ(first, 9) << r.ecgemg;
    }
}

// The legacy mains comb gains 1 at zero frequency and 2401 at the mains
// frequency, where it divides by 2401. A constant 24005 thus leaves as
// 24005 - 24005 / 2401 = 24005 - 9 = 23996 once the comb's 392 frames
// have filled (a divisor of 2400 would take 10).
TEST(CartFilterRules, MainsCombDividesByTwentyFourHundredOne)
{
    CLegacyMainsComb comb;
    comb.Reset();
    LiveFrame filtered;
    for (int n = 0; n < 1200; ++n)
        comb.Input(Constant(24005), 0, n, filtered);
    EXPECT_EQ(filtered.samples[0], 23996);
    EXPECT_EQ(filtered.samples[11], 23996);
}
