// The HRT calculation: events in beat files of known kinds, and the
// turbulence values of known windows.
#include "workstation/modules/variability/CCalcHRT.h"
#include "workstation/modules/variability/tests/support/BeatFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using beatfiles::Beat;
using beatfiles::Case;

namespace {

// Beats of the given kinds ("N" normal, "V" ventricular, "X" kind 3), RR
// fields from rrOf(record index), positions the running sum of the RR fields.
template <typename RR>
std::vector<Beat> BeatsOfKinds(const std::string& kinds, RR rrOf)
{
    std::vector<Beat> beats;
    int position = 0;
    for (size_t i = 0; i < kinds.size(); ++i) {
        const int rr = rrOf(static_cast<int>(i));
        position += rr;
        beats.push_back({kinds[i] == 'N' ? 1 : kinds[i] == 'V' ? 2 : 3, position, rr});
    }
    return beats;
}

std::vector<Beat> BeatsOfKinds(const std::string& kinds)
{
    return BeatsOfKinds(kinds, [](int) { return 1000; });
}

std::string Normals(int n)
{
    return std::string(static_cast<size_t>(n), 'N');
}

std::vector<uint32_t> Events(const std::vector<Beat>& beats)
{
    Case c;
    c.Write(beats);
    std::vector<uint32_t> events {99};
    CCalcHRT::FindEvents(c.paths.beats[kWilsonLeads], events, 20);
    return events;
}

// A window with a known onset and slope: TO = (940 + 960 - 2000) / 2000 and
// the steepest five-value run 1030 ... 1150 at position 8 (slope 30,
// intercept 1030 - 8 x 30 = 790).
const std::vector<uint32_t> kWindow = {1000, 1000, 600,  1400, 940,  960,  1000, 1010, 1030, 1060, 1090, 1120,
                                       1150, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};

// A case of one event at record 3 whose window (records 1 .. 23) is
// kWindow, with `after` normal beats of 1000 ms beyond it.
void WriteOneEvent(Case& c, int after)
{
    const std::string kinds = "NNNV" + Normals(20 + after);
    c.Write(BeatsOfKinds(
        kinds, [](int i) { return i >= 1 && i <= 23 ? static_cast<int>(kWindow[static_cast<size_t>(i - 1)]) : 1000; }));
}

} // namespace

TEST(HrtEvents, FoundOnlyWithThreeNormalBeatsBeforeAndTwentyAfter)
{
    const struct {
        std::string kinds;
        std::vector<uint32_t> events;
    } table[] = {
        {"NNNV" + Normals(19), {}},                            // 23 records: too short
        {"NNNV" + Normals(20), {1}},                           // 24 records: one event
        {"NXNV" + Normals(20), {}},                            // kind 3 before it
        {"NNNV" + Normals(10) + "X" + Normals(9), {}},         // kind 3 after it
        {"NNV" + Normals(21), {}},                             // two normal beats before
        {"NNNV" + Normals(20) + "V" + Normals(20), {1, 22}},   // 21 apart: both
        {"NNNV" + Normals(19) + "V" + Normals(20), {21}},      // 20 apart: the second
        {"NNNVV" + Normals(20), {}},                           // a couplet
        {Normals(5) + "NNNV" + Normals(20) + Normals(3), {6}}, // window starts at v - 2
    };
    for (const auto& row : table)
        EXPECT_EQ(Events(BeatsOfKinds(row.kinds)), row.events) << row.kinds;
}

TEST(HrtEvents, MissingBeatFileHasNone)
{
    Case c;
    CCalcHRT calc(12, c.paths);
    EXPECT_EQ(calc.GetEventCount(), 0);
    EXPECT_EQ(calc.GetCurrentEventBeat(), 0);
    std::vector<uint32_t> rr, mean, maximum, minimum;
    EXPECT_FALSE(calc.ReadEventIntervals(rr));
    EXPECT_FALSE(calc.StepEvent(rr, 1));
    EXPECT_FALSE(calc.CollectAllIntervals(mean, maximum, minimum));
}

TEST(HrtWindow, KnownWindowGivesItsOnsetSlopeRateAndDeviation)
{
    Case c;
    WriteOneEvent(c, 1);
    CCalcHRT calc(12, c.paths);
    ASSERT_EQ(calc.GetEventCount(), 1);
    std::vector<uint32_t> rr;
    ASSERT_TRUE(calc.ReadEventIntervals(rr));
    EXPECT_EQ(rr, kWindow);
    EXPECT_EQ(calc.GetCurrentEventBeat(), 1);

    double to = 1;
    EXPECT_TRUE(calc.CalcOnset(rr, to, kHrtPrematurePos));
    EXPECT_DOUBLE_EQ(to, -0.05);

    double ts = 0, intercept = 0;
    int start = 0;
    EXPECT_TRUE(calc.CalcSlope(rr, ts, intercept, start, kHrtPrematurePos));
    EXPECT_NEAR(ts, 30.0, 1e-9);
    EXPECT_NEAR(intercept, 790.0, 1e-9);
    EXPECT_EQ(start, 8);

    // Records 1 and 24 lie 23 360 ms apart: D = 23 360 div 22 = 1061,
    // 60 000 / 1061 = 56.55 -> 57 bpm. m = 1010; the deviation takes the
    // squares of RR[0 .. 20] over 22.
    int heartRate = -1;
    double deviation = 0;
    EXPECT_TRUE(calc.CalcMeanInterval(rr, calc.GetCurrentEventBeat(), heartRate, deviation));
    EXPECT_EQ(heartRate, 57);
    double squares = 0;
    for (int k = 0; k <= 20; ++k)
        squares += std::pow(static_cast<double>(kWindow[static_cast<size_t>(k)]) - 1010, 2);
    EXPECT_NEAR(deviation, std::sqrt(squares / 22), 1e-9);
}

TEST(HrtWindow, WindowAtTheEndOfTheFileHasNoHeartRate)
{
    Case c;
    WriteOneEvent(c, 0); // record 24 does not exist
    CCalcHRT calc(12, c.paths);
    std::vector<uint32_t> rr;
    ASSERT_TRUE(calc.ReadEventIntervals(rr));
    int heartRate = -1;
    double deviation = 0;
    EXPECT_TRUE(calc.CalcMeanInterval(rr, calc.GetCurrentEventBeat(), heartRate, deviation));
    EXPECT_EQ(heartRate, 0);
    EXPECT_GT(deviation, 0.0);
}

TEST(HrtWindow, SlopeTakesTheFirstSteepestRisingRunOnly)
{
    auto window = [](std::initializer_list<std::pair<int, uint32_t>> changes) {
        std::vector<uint32_t> rr(23, 1000);
        for (const auto& [pos, value] : changes)
            rr[static_cast<size_t>(pos)] = value;
        return rr;
    };
    std::vector<uint32_t> falling(23);
    for (int k = 0; k < 23; ++k)
        falling[static_cast<size_t>(k)] = static_cast<uint32_t>(1400 - 10 * k);
    const struct {
        const char* name;
        std::vector<uint32_t> rr;
        bool found;
        int start;
        double ts;
    } table[] = {
        {"falling", falling, false, 0, 0.0},
        // Two runs of slope 10: the earlier is kept.
        {"tie", window({{4, 980}, {5, 990}, {7, 1010}, {8, 1020}, {12, 980}, {13, 990}, {15, 1010}, {16, 1020}}), true,
         4, 10.0},
        // A rise that only the last RR value would show is never used.
        {"last value", window({{22, 1500}}), false, 0, 0.0},
        // Nothing before position 4 starts a run.
        {"before the pause", window({{0, 500}, {1, 600}, {2, 700}, {3, 800}}), false, 0, 0.0},
    };
    CCalcHRT calc;
    for (const auto& row : table) {
        double ts = -1, intercept = -1;
        int start = -1;
        EXPECT_EQ(calc.CalcSlope(row.rr, ts, intercept, start, kHrtPrematurePos), row.found) << row.name;
        EXPECT_EQ(start, row.start) << row.name;
        EXPECT_NEAR(ts, row.ts, 1e-9) << row.name;
    }
    // The onset is computed whatever the slope.
    double to = 0;
    EXPECT_TRUE(calc.CalcOnset(falling, to, kHrtPrematurePos));
    EXPECT_DOUBLE_EQ(to, ((1360.0 + 1350.0) - (1390.0 + 1400.0)) / (1390.0 + 1400.0));
}

TEST(HrtWindow, DegenerateInputsGiveZerosNotFaults)
{
    CCalcHRT calc;
    double to = 5;
    EXPECT_FALSE(calc.CalcOnset(std::vector<uint32_t>(23, 0), to, kHrtPrematurePos)); // nothing to divide by
    EXPECT_EQ(to, 0.0);
    EXPECT_FALSE(calc.CalcOnset(std::vector<uint32_t>(5, 1000), to, kHrtPrematurePos));
    int heartRate = 7;
    double deviation = 0;
    EXPECT_FALSE(calc.CalcMeanInterval(std::vector<uint32_t>(22, 1000), 0, heartRate, deviation));
    double slope = 1, intercept = 1;
    const double x[] = {3, 3};
    const double y[] = {1, 5};
    CCalcHRT::FitLine(x, y, 2, &slope, &intercept);
    EXPECT_EQ(slope, 0.0);
    EXPECT_EQ(intercept, 3.0);
    CCalcHRT::FitLine(x, y, 2, nullptr, nullptr);
}

namespace {

// Two events (first records 1 and 22) whose RR fields are 800 + record index.
void WriteTwoEvents(Case& c)
{
    c.Write(BeatsOfKinds("NNNV" + Normals(20) + "V" + Normals(20), [](int i) { return 800 + i; }));
}

} // namespace

TEST(HrtEvents, AveragedWindowHoldsMeanLargestAndSmallest)
{
    Case c;
    WriteTwoEvents(c);
    CCalcHRT calc(12, c.paths);
    ASSERT_EQ(calc.GetEventCount(), 2);
    std::vector<uint32_t> mean, maximum, minimum;
    ASSERT_TRUE(calc.CollectAllIntervals(mean, maximum, minimum));
    ASSERT_EQ(mean.size(), 23u);
    for (uint32_t k = 0; k < 23; ++k) {
        EXPECT_EQ(mean[k], 811 + k); // (801 + 822 + 2k) / 2, truncated
        EXPECT_EQ(maximum[k], 822 + k);
        EXPECT_EQ(minimum[k], 801 + k);
    }
}

TEST(HrtEvents, SteppingStaysWithinTheEvents)
{
    Case c;
    WriteTwoEvents(c);
    CCalcHRT calc(12, c.paths);
    std::vector<uint32_t> rr {1, 2, 3};
    const struct {
        int step;
        int current;
        uint32_t firstRR; // 0: the array is left empty
    } steps[] = {{-1, 0, 801}, {1, 1, 822}, {1, 1, 822}, {0, 1, 0}, {-1, 0, 801}};
    for (const auto& s : steps) {
        EXPECT_TRUE(calc.StepEvent(rr, s.step));
        EXPECT_EQ(calc.GetCurrentEvent(), s.current);
        EXPECT_EQ(calc.GetCurrentEventBeat(), s.current == 0 ? 1 : 22);
        if (s.firstRR == 0) {
            EXPECT_TRUE(rr.empty());
        } else {
            ASSERT_EQ(rr.size(), 23u);
            EXPECT_EQ(rr[0], s.firstRR);
        }
    }
    calc.SetCurrentEvent(5);
    EXPECT_EQ(calc.GetCurrentEventBeat(), 0);
    EXPECT_FALSE(calc.StepEvent(rr, 1));
    calc.SetCurrentEvent(-1);
    EXPECT_EQ(calc.GetCurrentEventBeat(), 0);
    EXPECT_FALSE(calc.StepEvent(rr, 1));
}

TEST(HrtEvents, BeatFileCutAfterTheSearchGivesFalseResults)
{
    Case c;
    WriteTwoEvents(c);
    CCalcHRT calc(12, c.paths);
    ASSERT_EQ(calc.GetEventCount(), 2);
    std::vector<uint8_t> bytes = beatfiles::ReadBytes(c.paths.beats[kWilsonLeads]);
    bytes.resize(30 * BeatRecord::kSize);
    beatfiles::WriteBytes(c.paths.beats[kWilsonLeads], bytes);

    std::vector<uint32_t> rr, mean, maximum, minimum;
    EXPECT_FALSE(calc.CollectAllIntervals(mean, maximum, minimum));
    EXPECT_TRUE(calc.ReadEventIntervals(rr)); // event 0 still lies in the file
    EXPECT_FALSE(calc.StepEvent(rr, 1));
    EXPECT_EQ(calc.GetCurrentEvent(), 1);
}
