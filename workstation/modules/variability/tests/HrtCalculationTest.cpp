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

    // RR[1 .. 22] add up to 22 360 ms: D = 22 360 div 22 = 1016,
    // 60 000 / 1016 = 59.06 -> 59 bpm. m = 1010; the deviation takes the
    // squares of RR[0 .. 20] over 22.
    int heartRate = -1;
    double deviation = 0;
    EXPECT_TRUE(calc.CalcMeanInterval(rr, calc.GetCurrentEventBeat(), heartRate, deviation));
    EXPECT_EQ(heartRate, 59);
    double squares = 0;
    for (int k = 0; k <= 20; ++k)
        squares += std::pow(static_cast<double>(kWindow[static_cast<size_t>(k)]) - 1010, 2);
    EXPECT_NEAR(deviation, std::sqrt(squares / 22), 1e-9);
}

TEST(HrtWindow, WindowAtTheEndOfTheFileHasItsHeartRate)
{
    // No record follows the window: its rate comes from its own values, and
    // nothing past the end of the file is read.
    Case c;
    WriteOneEvent(c, 0);
    CCalcHRT calc(12, c.paths);
    std::vector<uint32_t> rr;
    ASSERT_TRUE(calc.ReadEventIntervals(rr));
    int heartRate = -1;
    double deviation = 0;
    EXPECT_TRUE(calc.CalcMeanInterval(rr, calc.GetCurrentEventBeat(), heartRate, deviation));
    EXPECT_EQ(heartRate, 59);
    EXPECT_GT(deviation, 0.0);
}

TEST(HrtWindow, SlopeIsTheSteepestRunWithinTheFirst15SinusIntervals)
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
        int start;
        double ts;
    } table[] = {
        // Every run falls: the steepest is still TS, negative, not 0.
        {"falling", falling, 4, -10.0},
        // Two runs of slope 10: the earlier is kept.
        {"tie", window({{4, 980}, {5, 990}, {7, 1010}, {8, 1020}, {12, 980}, {13, 990}, {15, 1010}, {16, 1020}}), 4,
         10.0},
        // The last run ends at the 15th sinus interval, RR[18].
        {"last run", window({{15, 1020}, {16, 1040}, {17, 1060}, {18, 1080}}), 14, 20.0},
        // A rise after the 15th sinus interval is not looked at.
        {"after RR[18]", window({{19, 1100}, {20, 1200}, {21, 1300}, {22, 1400}}), 4, 0.0},
        // Nothing before position 4 starts a run.
        {"before the pause", window({{0, 500}, {1, 600}, {2, 700}, {3, 800}}), 4, 0.0},
    };
    CCalcHRT calc;
    for (const auto& row : table) {
        double ts = -1, intercept = -1;
        int start = -1;
        EXPECT_TRUE(calc.CalcSlope(row.rr, ts, intercept, start, kHrtPrematurePos)) << row.name;
        EXPECT_EQ(start, row.start) << row.name;
        EXPECT_NEAR(ts, row.ts, 1e-9) << row.name;
        // The line passes through the run's mean point.
        double mean = 0;
        for (int k = 0; k < 5; ++k)
            mean += static_cast<double>(row.rr[static_cast<size_t>(start + k)]) / 5;
        EXPECT_NEAR(intercept + ts * (start + 2), mean, 1e-9) << row.name;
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
    // Fewer than the 15 sinus intervals after the pause: no slope.
    double ts = 1;
    int start = 1;
    EXPECT_FALSE(calc.CalcSlope(std::vector<uint32_t>(18, 1000), ts, intercept, start, kHrtPrematurePos));
    EXPECT_EQ(ts, 0.0);
    EXPECT_EQ(start, 0);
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
    // An index that names no event (one stored before a re-analysis) is
    // refused and the shown event stays.
    EXPECT_TRUE(calc.SetCurrentEvent(1));
    EXPECT_FALSE(calc.SetCurrentEvent(2));
    EXPECT_FALSE(calc.SetCurrentEvent(-1));
    EXPECT_EQ(calc.GetCurrentEvent(), 1);
    EXPECT_EQ(calc.GetCurrentEventBeat(), 22);
}

TEST(HrtEvents, InitFindsTheEventsOfTheBeatFileAgain)
{
    // A re-analysis rewrites the beats; the events found before must not be
    // stepped through.
    Case c;
    WriteTwoEvents(c);
    CCalcHRT calc(12, c.paths);
    std::vector<uint32_t> rr;
    ASSERT_TRUE(calc.StepEvent(rr, 1));
    ASSERT_EQ(calc.GetCurrentEvent(), 1);
    c.Write(BeatsOfKinds(Normals(5) + "NNNV" + Normals(20)));
    calc.Init(12, c.paths);
    EXPECT_EQ(calc.GetEventCount(), 1);
    EXPECT_EQ(calc.GetCurrentEvent(), 0);
    EXPECT_EQ(calc.GetCurrentEventBeat(), 6);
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

namespace {

// A case of one event whose premature beat is record 6 (five reference
// intervals before it, records 1 .. 5), window records 4 .. 26: RR of
// `base` ms everywhere, coupling 600 and pause 1400, then the changes
// (record index, RR).
std::vector<Beat> FilteredEvent(int base, std::initializer_list<std::pair<int, int>> changes)
{
    std::vector<int> rr(27, base);
    rr[6] = 600;
    rr[7] = 1400;
    for (const auto& [record, value] : changes)
        rr[static_cast<size_t>(record)] = value;
    return BeatsOfKinds("NNNNNNV" + Normals(20), [&](int i) { return rr[static_cast<size_t>(i)]; });
}

} // namespace

TEST(HrtEvents, FiltersOfThePublicationLeaveOutEvents)
{
    // Records 8 .. 22 hold the first 15 sinus intervals after the premature
    // beat (RR[4 .. 18]), records 1 .. 5 the reference intervals.
    const struct {
        const char* name;
        std::vector<Beat> beats;
        int used;
    } table[] = {
        {"steady", FilteredEvent(1000, {}), 1},
        {"2001 ms", FilteredEvent(1900, {{10, 2001}}), 0},
        {"2000 ms", FilteredEvent(1900, {{10, 2000}}), 1},
        {"299 ms", FilteredEvent(320, {{10, 299}}), 0},
        {"300 ms", FilteredEvent(320, {{10, 300}}), 1},
        {"more than 20 % from the reference", FilteredEvent(1000, {{8, 1100}, {9, 1201}}), 0},
        {"20 % from the reference", FilteredEvent(1000, {{8, 1100}, {9, 1200}}), 1},
        {"a change of 201 ms", FilteredEvent(1000, {{8, 900}, {9, 1101}}), 0},
        {"a change of 200 ms", FilteredEvent(1000, {{8, 900}, {9, 1100}}), 1},
        {"a change before the premature beat", FilteredEvent(1000, {{3, 1000}, {4, 790}, {5, 1000}}), 0},
        // Reference mean of all five intervals before: 900, so 1090 is
        // more than 20 % above it (with only two it would be 975).
        {"five reference intervals", FilteredEvent(1000, {{1, 800}, {2, 850}, {3, 900}, {4, 950}, {9, 1090}}), 0},
        {"five reference intervals, 20 %", FilteredEvent(1000, {{1, 800}, {2, 850}, {3, 900}, {4, 950}, {9, 1080}}), 1},
        // After the 15th sinus interval nothing is checked.
        {"after RR[18]", FilteredEvent(1000, {{23, 2500}}), 1},
    };
    for (const auto& row : table) {
        Case c;
        c.Write(row.beats);
        CCalcHRT calc(12, c.paths);
        EXPECT_EQ(calc.GetEventCount(), row.used) << row.name;
        EXPECT_EQ(calc.GetExcludedEventCount(), 1 - row.used) << row.name;
    }
}

TEST(HrtEvents, CaseValuesAreTheMeanOnsetAndTheSlopeOfTheAveragedTachogram)
{
    // Event A at records 1 .. 23 (base 1000, rising by 20 at RR[4 .. 8]),
    // event B at records 27 .. 49 (base 800, a dip at RR[4 .. 5], rising by
    // 20 at RR[10 .. 14]).
    std::vector<int> a(23, 1000), b(23, 800);
    a[2] = b[2] = 600;
    a[3] = b[3] = 1400;
    for (int k = 4; k <= 8; ++k)
        a[static_cast<size_t>(k)] = 1000 + 20 * (k - 4);
    for (int k = 9; k < 23; ++k)
        a[static_cast<size_t>(k)] = 1080;
    b[4] = b[5] = 780;
    for (int k = 10; k <= 14; ++k)
        b[static_cast<size_t>(k)] = 800 + 20 * (k - 10);
    for (int k = 15; k < 23; ++k)
        b[static_cast<size_t>(k)] = 880;
    std::vector<int> rr(50, 1000);
    std::copy(a.begin(), a.end(), rr.begin() + 1);
    std::fill(rr.begin() + 24, rr.begin() + 27, 800);
    std::copy(b.begin(), b.end(), rr.begin() + 27);
    Case c;
    c.Write(BeatsOfKinds("NNNV" + Normals(25) + "V" + Normals(20), [&](int i) { return rr[static_cast<size_t>(i)]; }));
    CCalcHRT calc(12, c.paths);
    ASSERT_EQ(calc.GetEventCount(), 2);

    // Reference, from the definitions: TO per event, then their mean; the
    // tachogram averaged per position, then the steepest of the 11 runs of 5
    // among positions 4 .. 18 by least squares.
    auto onset = [](const std::vector<int>& w) { return (w[4] + w[5] - w[0] - w[1]) / double(w[0] + w[1]); };
    std::vector<double> mean(23);
    for (size_t k = 0; k < 23; ++k)
        mean[k] = (a[k] + b[k]) / 2.0;
    double steepest = -1e9;
    for (int s = 4; s <= 14; ++s) {
        double ybar = 0;
        for (int j = 0; j < 5; ++j)
            ybar += mean[static_cast<size_t>(s + j)] / 5;
        double num = 0;
        for (int j = 0; j < 5; ++j)
            num += (j - 2) * (mean[static_cast<size_t>(s + j)] - ybar);
        steepest = std::max(steepest, num / 10);
    }

    std::vector<double> window;
    double to = 0;
    ASSERT_TRUE(calc.AverageEvents(window, to));
    EXPECT_NEAR(to, (onset(a) + onset(b)) / 2, 1e-12);
    ASSERT_EQ(window.size(), 23u);
    for (size_t k = 0; k < 23; ++k)
        EXPECT_DOUBLE_EQ(window[k], mean[k]) << k;
    double ts = 0, intercept = 0;
    int start = 0;
    ASSERT_TRUE(calc.CalcSlope(window, ts, intercept, start, kHrtPrematurePos));
    EXPECT_NEAR(ts, steepest, 1e-9);
    // Each event alone rises by 20 ms per interval; their average by less.
    EXPECT_LT(ts, 20.0);
}
