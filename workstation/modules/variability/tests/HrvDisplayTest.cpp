// What the HRV window and page show besides the measures: the five-minute
// segments, the heart-rate trend's columns, the spectrum's columns in
// hertz and the axis tops, on series whose answers are worked out by hand.
#include "workstation/modules/variability/HrvDisplay.h"
#include "workstation/modules/variability/tests/support/BeatFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Positions of beats one interval apart from 1000 samples on.
std::vector<int32_t> EvenPositions(int interval, int beats)
{
    std::vector<int32_t> positions;
    for (int i = 0; i < beats; ++i)
        positions.push_back(1000 + interval * i);
    return positions;
}

} // namespace

TEST(HrvSegments, EachEndsAtTheFirstBeatBeyondItsFiveMinutes)
{
    struct Case {
        int beats;   // one a second from 1000 samples on: beat i at 1000 i + 1000
        int seconds; // recording length
        std::array<int, kHrvSegments> ends;
    };
    // Beat i lies at 1000 (i + 1). 7 minutes: segment 0 ends at beat 300,
    // the first above 300000 (beat 299 at exactly 300000 is inside it);
    // the recording ends inside segment 1, which holds the rest, and the
    // later ones are empty. 250 s: segment 0 holds every beat. 15 minutes:
    // segments 0, 1 and 2 end at beats 300, 600 and 900; the recording
    // ends inside segment 3.
    const Case cases[] = {
        {421, 421, {300, 421, 421, 421, 421, 421, 421, 421}},
        {250, 250, {250, 250, 250, 250, 250, 250, 250, 250}},
        {901, 900, {300, 600, 900, 901, 901, 901, 901, 901}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        std::vector<int32_t> positions;
        for (int i = 0; i < c.beats; ++i)
            positions.push_back(1000 * i + 1000);
        EXPECT_EQ(HrvSegmentEnds(positions, c.seconds), c.ends);
    }
}

TEST(HrvTrend, EachFourSecondColumnShowsItsFirstBeat)
{
    // 60 bpm: beat i at 1000 (i + 1); column c (4000 c .. 4000 c + 3999)
    // first holds beat 4c - 1 (at 4000 c) from c = 1 on, column 0 beat 1
    // (beat 0 has no interval).
    const std::vector<int32_t> positions = EvenPositions(1000, 30);
    std::vector<int16_t> rr(29, 1000);
    rr[2] = 750; // the interval ending at beat 3: 80 bpm
    const std::vector<int> trend = HrvTrendRates(positions, rr);
    ASSERT_EQ(trend.size(), static_cast<size_t>(kHrvTrendColumns));
    EXPECT_EQ(trend[0], 60);
    EXPECT_EQ(trend[1], 80);
    EXPECT_EQ(trend[2], 60);
    // 30 beats end at 30000: column 7 (28000 ..) holds beats 28 and 29,
    // column 8 none.
    EXPECT_EQ(trend[7], 60);
    EXPECT_EQ(trend[8], -1);
}

TEST(HrvSpectrumColumns, EveryBinUpToTheTopCountsInItsThousandthOfAHertz)
{
    // Bin q stands for q / 2048 Hz; column j for j / 1000 .. (j + 1) / 1000
    // Hz. Bins 1 and 2 (0.49 and 0.98 mHz) make column 0, bin 818
    // (0.3994 Hz) the last column, 399; bin 0 counts nowhere.
    std::vector<float> spectrum(819, 0.0f);
    spectrum[0] = 1e6f;
    spectrum[1] = 2.0f;
    spectrum[2] = 4.0f;
    spectrum[818] = 8.0f;
    spectrum[205] = 10.0f; // 0.1001 Hz: column 100
    const std::vector<double> columns = HrvSpectrumColumns(spectrum);
    ASSERT_EQ(columns.size(), static_cast<size_t>(kHrvSpectrumColumns));
    EXPECT_DOUBLE_EQ(columns[0], 3.0);
    EXPECT_GT(columns[399], 0.0);
    EXPECT_DOUBLE_EQ(columns[100], 10.0 / 2.0); // bins 205 and 206 share column 100
    EXPECT_DOUBLE_EQ(columns[200], 0.0);
}

TEST(HrvSpectrumColumns, AModulationShowsAtItsOwnFrequencyWhateverTheHeartRate)
{
    // A 0.1 Hz swing of the intervals at 60 and at 100 bpm: the column of
    // the peak is 0.1 Hz (column 100, within a column) both times.
    for (double mean : {1000.0, 600.0}) {
        SCOPED_TRACE(mean);
        beatfiles::Case c;
        c.Write(beatfiles::ModulatedBeats(mean, 30.0, 0.1, 600.0));
        HrvDisplay display;
        ASSERT_TRUE(LoadHrvDisplay(12, c.paths, display));
        const std::vector<double> columns = HrvSpectrumColumns(display.results.spectrum);
        const auto peak = std::max_element(columns.begin() + 4, columns.end()) - columns.begin();
        EXPECT_NEAR(static_cast<double>(peak), 100.0, 1.0);
    }
}

TEST(HrvAxisCeiling, TheNextOneTwoOrFive)
{
    const std::pair<double, double> cases[] = {{0, 1}, {-3, 1},   {0.7, 1},   {1, 1},     {1.2, 2},
                                               {3, 5}, {7.5, 10}, {180, 200}, {200, 200}, {160001, 200000}};
    for (const auto& [value, top] : cases)
        EXPECT_DOUBLE_EQ(HrvAxisCeiling(value), top) << value;
}

// Small densities keep digits enough to tell the ticks apart.
TEST(HrvAxisLabel, EveryTickShowsItsValue)
{
    const std::pair<double, const char*> cases[] = {
        {0, "0"},       {1, "1"},           {200, "200"},        {1.5, "1.5"},
        {0.4, "0.4"},   {0.0004, "0.0004"}, {2.5e-7, "2.5e-07"}, {1e-12, "1e-12"},
        {20000, "20k"}, {160000, "160k"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(HrvAxisLabel(value), text) << value;
}

TEST(HrvDisplay, CountsAndCaveatsComeFromTheOneCalculation)
{
    // 200 intervals of 800 ms with beat 50 ventricular: intervals 49 -> 50
    // and 50 -> 51 are left out; 160 s: VLF not meaningful, LF is.
    beatfiles::Case c;
    std::vector<beatfiles::Beat> beats = beatfiles::BeatsFromIntervals(std::vector<int>(200, 800));
    beats[50].kind = 2;
    c.Write(beats);
    HrvDisplay display;
    std::unique_ptr<CCalcHRV> calc;
    ASSERT_TRUE(LoadHrvDisplay(12, c.paths, display, &calc));
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(display.beatCount, 201);
    EXPECT_EQ(display.nnCount, 198);
    EXPECT_EQ(display.excludedCount, 2);
    EXPECT_EQ(display.results.rr.size(), 200u);
    EXPECT_TRUE(HrvParamHasCaveat(display.caveats, kHrvVLF));
    EXPECT_FALSE(HrvParamHasCaveat(display.caveats, kHrvLF));
    EXPECT_FALSE(HrvParamHasCaveat(display.caveats, kHrvSDNN));
    // The file written from the same calculation holds the same series.
    const std::string path = c.folder.Path() + "/hrv.kdx";
    ASSERT_TRUE(WriteHrvFile(*calc, path, "kept"));
    HrvFileContents stored;
    ASSERT_EQ(ReadHrvFile(path, stored), HrvFileState::Ok);
    EXPECT_EQ(stored.rr, display.results.rr);
    EXPECT_EQ(stored.conclusion, "kept");
}

TEST(HrvDisplay, ACaseWithoutBeatsShowsNothing)
{
    beatfiles::Case c;
    HrvDisplay display;
    EXPECT_FALSE(LoadHrvDisplay(12, c.paths, display));
    EXPECT_EQ(display.beatCount, 0);
    EXPECT_TRUE(display.results.rr.empty());
    EXPECT_EQ(display.trend, std::vector<int>(kHrvTrendColumns, -1));
}
