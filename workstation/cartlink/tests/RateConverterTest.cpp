// The sync-stream cart's rate conversion to 1000 frames per second.

#include "workstation/cartlink/RateConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

namespace {

// Feeds packets of known shape to CRateConverter and checks how many 1000 Hz frames come out and
// what they hold. Convert resets the converter, pushes one packet at a time and takes out the
// finished frames before the next one. Output keeps the count reported for each packet beside the
// first channel of the frames taken.
struct Output {
    std::vector<int> due;
    std::vector<int> channel0;
};

Output Convert(int rate, int packets, const std::function<int(int)>& value)
{
    CRateConverter converter;
    converter.Reset(rate);
    Output out;
    for (int k = 0; k < packets; ++k) {
        int16_t samples[18];
        for (int c = 0; c < 18; ++c)
            samples[c] = static_cast<int16_t>(value(k) + c);
        out.due.push_back(converter.ResampleFrame(samples));
        int16_t frame[18];
        while (converter.TakeFrame(frame)) {
            EXPECT_EQ(frame[17] - frame[0], 17) << "channels keep their own values";
            out.channel0.push_back(frame[0]);
        }
    }
    return out;
}

int Ramp(int k)
{
    return 1000 + 10 * k;
}
int Steps(int k)
{
    return k % 2 == 0 ? 2000 : 2100;
}

TEST(RateConverter, FourHundredHertzGivesTwoThreeTwoThree)
{
    Output out = Convert(400, 9, Ramp);
    // A packet spans 2.5 frames and the running total is rounded down: 2, 5, 7, 10 and so on up to
    // 20. The first packet gives none, as there is no second one yet to interpolate towards.
    EXPECT_EQ(out.due, (std::vector<int> {0, 2, 3, 2, 3, 2, 3, 2, 3}));
    // Frame j at j ms lies at 2.5 packets per frame... on the ramp: 1000 + 4j.
    ASSERT_EQ(out.channel0.size(), 20u);
    for (size_t j = 0; j < out.channel0.size(); ++j)
        EXPECT_EQ(out.channel0[j], 1000 + 4 * static_cast<int>(j)) << j;
}

TEST(RateConverter, InterpolationTruncatesTowardZero)
{
    // 400 Hz, packets alternate 2000/2100: frame 1 lies 2/5 of the way from
    // packet 0 to packet 1: 2000 + trunc(2 * 100 / 5) = 2040; frame 3 lies 1/5
    // of the way back down: 2100 + trunc(1 * -100 / 5) = 2080.
    Output out = Convert(400, 4, Steps);
    ASSERT_GE(out.channel0.size(), 5u);
    EXPECT_EQ(out.channel0[0], 2000);
    EXPECT_EQ(out.channel0[1], 2040);
    EXPECT_EQ(out.channel0[2], 2080);
    EXPECT_EQ(out.channel0[3], 2080);
    EXPECT_EQ(out.channel0[4], 2040);
}

TEST(RateConverter, EveryRateGivesAThousandFramesASecondInTimeOrder)
{
    for (int rate : {100, 250, 400, 500, 600, 750, 997, 1000, 1500, 2000}) {
        // The first packet yields no frame, so 3 * rate more are needed for three seconds. The
        // values climb from 0 to 20000 whatever the rate, which fits 16 bits even with 17 added
        // for the last channel.
        Output out = Convert(rate, rate * 3 + 1, [rate](int k) { return k * 20000 / (3 * rate); });
        EXPECT_EQ(out.channel0.size(), 3000u) << rate;
        EXPECT_TRUE(std::is_sorted(out.channel0.begin(), out.channel0.end())) << rate;
    }
}

TEST(RateConverter, RatesOutsideTheRangeAreNotTrusted)
{
    CRateConverter converter;
    // Reset returns the rate it will use: 100 to 2000 inclusive is kept, a value outside becomes
    // 400.
    EXPECT_EQ(converter.Reset(0), 400);
    EXPECT_EQ(converter.Reset(99), 400);
    EXPECT_EQ(converter.Reset(100), 100);
    EXPECT_EQ(converter.Reset(2000), 2000);
    EXPECT_EQ(converter.Reset(2001), 400);
    EXPECT_EQ(converter.Reset(-5), 400);
}

TEST(RateConverter, AThousandHertzAndAboveUseThePacketItself)
{
    Output out = Convert(1000, 5, Ramp);
    EXPECT_EQ(out.due, (std::vector<int> {0, 1, 1, 1, 1}));
    // Packet 0 (1000) is not put out; each later packet becomes one frame unchanged.
    EXPECT_EQ(out.channel0, (std::vector<int> {1010, 1020, 1030, 1040}));
}

} // namespace
