// The shipped demo recordings: sizes, ranges, and a loop without a jump.

#include "workstation/cartlink/demo/DemoSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

// Checks the generated recordings for each lead layout: their length, the seam between last and
// first frame, and the range of each channel.
TEST(DemoSignal, EveryLayoutLoopsSmoothlyWithinRange)
{
    for (int channels : {12, 15, 18, 3}) {
        const std::vector<int16_t> s = MakeDemoRecording(channels);
        ASSERT_EQ(s.size(), static_cast<size_t>(9600 * channels)) << channels;
        // The three Frank channels swing around 0, the others around mid-scale 2048.
        const int mid = channels == 3 ? 0 : 2048;
        // Index of the first sample in the last frame; for 12 channels that is 115200 - 12 =
        // 115188.
        const size_t last = s.size() - static_cast<size_t>(channels);
        for (int c = 0; c < channels; ++c) {
            EXPECT_LE(std::abs(s[last + static_cast<size_t>(c)] - s[static_cast<size_t>(c)]), 2) << "channel " << c;
            int16_t lo = INT16_MAX, hi = INT16_MIN;
            for (size_t i = static_cast<size_t>(c); i < s.size(); i += static_cast<size_t>(channels)) {
                lo = std::min(lo, s[i]);
                hi = std::max(hi, s[i]);
            }
            EXPECT_GE(lo, mid - 1200) << channels << "/" << c;
            EXPECT_LE(hi, mid + 1200) << channels << "/" << c;
            EXPECT_GT(hi - lo, 50) << "every lead shows the beats";
        }
    }
    // Lead II carries a clear R wave: more than 1 mV (444 counts).
    const std::vector<int16_t> twelve = MakeDemoRecording(12);
    int16_t peak = 0;
    // Starts at 1 and steps by 12 to stay on the second channel, lead II.
    for (size_t i = 1; i < twelve.size(); i += 12)
        peak = std::max(peak, twelve[i]);
    EXPECT_GT(peak - 2048, 444);
}
