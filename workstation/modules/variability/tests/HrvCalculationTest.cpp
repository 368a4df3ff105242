// The HRV calculation on beat files of known intervals.
#include "workstation/modules/variability/CCalcHRV.h"
#include "workstation/modules/variability/tests/support/BeatFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using beatfiles::Beat;
using beatfiles::BeatsFromIntervals;
using beatfiles::Case;

namespace {

struct Result {
    std::vector<int16_t> rr;
    std::vector<int16_t> diff;
    std::vector<double> params;
    std::vector<float> spectrum;
    std::vector<HrvHistogramPair> rrHistogram;
    std::vector<HrvHistogramPair> diffHistogram;
    int meanRR = 0;
    int beats = 0;
};

Result Calculate(const CasePaths& paths)
{
    CCalcHRV calc(12, paths);
    calc.Calculate();
    Result r;
    r.rr.resize(static_cast<size_t>(calc.GetRRCount()));
    r.diff.resize(static_cast<size_t>(calc.GetDiffCount()));
    r.params.resize(static_cast<size_t>(calc.GetParamCount()));
    r.spectrum.resize(static_cast<size_t>(calc.GetSpectrumCount()));
    r.rrHistogram.resize(static_cast<size_t>(calc.GetRRHistogramCount()));
    r.diffHistogram.resize(static_cast<size_t>(calc.GetDiffHistogramCount()));
    calc.GetRRIntervals(r.rr.data());
    calc.GetRRDifferences(r.diff.data());
    calc.GetParams(r.params.data());
    calc.GetSpectrum(r.spectrum.data());
    calc.GetRRHistogram(r.rrHistogram.data());
    calc.GetDiffHistogram(r.diffHistogram.data());
    r.meanRR = calc.GetMeanRR();
    r.beats = calc.GetBeatCount();
    return r;
}

Result RunIntervals(const std::vector<int>& rr)
{
    Case c;
    c.Write(BeatsFromIntervals(rr));
    return Calculate(c.paths);
}

std::vector<std::pair<int, int>> Pairs(const std::vector<HrvHistogramPair>& histogram)
{
    std::vector<std::pair<int, int>> pairs;
    for (const HrvHistogramPair& p : histogram)
        pairs.emplace_back(p.value, p.count);
    return pairs;
}

} // namespace

TEST(HrvCalculation, ThreeBeatsGiveTheDocumentedDeviations)
{
    // RR 800 and 850: M = 10 x ((80 + 85) div 2) = 820; one loop turn,
    // divided by n - 1 = 2.
    const Result r = RunIntervals({800, 850});
    EXPECT_EQ(r.rr, (std::vector<int16_t> {800, 850}));
    EXPECT_EQ(r.diff, (std::vector<int16_t> {50}));
    EXPECT_EQ(r.meanRR, 820);
    EXPECT_NEAR(r.params[kHrvSDNN], 20 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(r.params[kHrvRMSSD], 50 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(r.params[kHrvSDSD], 30 / std::sqrt(2.0), 1e-9);
    // One lengthening of 50 ms among three beats.
    for (int t = 0; t < 5; ++t)
        EXPECT_NEAR(r.params[kHrvPNN10 + t], 100.0 / 3, 1e-9) << t;
    EXPECT_EQ(r.params[kHrvPNN60], 0.0);
    EXPECT_EQ(r.params[kHrvPNN70], 0.0);
    EXPECT_EQ(Pairs(r.rrHistogram), (std::vector<std::pair<int, int>> {{800, 1}, {850, 1}}));
    EXPECT_EQ(Pairs(r.diffHistogram), (std::vector<std::pair<int, int>> {{50, 1}}));
}

TEST(HrvCalculation, FewBeatsGiveZerosWithoutFault)
{
    const struct {
        std::vector<int> rr;
        size_t rrCount;
        size_t rrPairs;
    } table[] = {
        {{}, 0, 0},    // one beat
        {{900}, 1, 1}, // two beats: no loop turn, no difference
    };
    for (const auto& row : table) {
        const Result r = RunIntervals(row.rr);
        EXPECT_EQ(r.beats, static_cast<int>(row.rr.size() + 1));
        EXPECT_EQ(r.rr.size(), row.rrCount);
        EXPECT_TRUE(r.diff.empty());
        EXPECT_EQ(r.rrHistogram.size(), row.rrPairs);
        EXPECT_TRUE(r.diffHistogram.empty());
        for (double p : r.params)
            EXPECT_EQ(p, 0.0);
        for (float s : r.spectrum)
            EXPECT_EQ(s, 0.0f);
    }
}

TEST(HrvCalculation, TimeDomainTakesTheFirst2000BeatsAndPnnAllOfThem)
{
    // 3000 beats: RR 1000 up to RR[1998], 500 for RR[1999 .. 2498], then
    // 1000 again. Only the first 2000 beats enter the deviations, where RR is
    // flat; the one lengthening at RR[2499] still counts for every pNNx.
    std::vector<int> rr(2999, 1000);
    std::fill(rr.begin() + 1999, rr.begin() + 2499, 500);
    const Result r = RunIntervals(rr);
    // M = 10 x ((1999 x 100 + 500 x 50 + 500 x 100) div 2999) = 910.
    EXPECT_EQ(r.meanRR, 910);
    EXPECT_NEAR(r.params[kHrvSDNN], 90 * std::sqrt(1998.0 / 1999.0), 1e-9);
    EXPECT_EQ(r.params[kHrvRMSSD], 0.0);
    EXPECT_NEAR(r.params[kHrvSDSD], 90 * std::sqrt(1998.0 / 1999.0), 1e-9);
    for (int t = 0; t < 7; ++t)
        EXPECT_NEAR(r.params[kHrvPNN10 + t], 100.0 / 3000, 1e-12) << t;
}

TEST(HrvCalculation, PnnCountsOnlyLengtheningsFromTheThreshold)
{
    // Differences +10, -50, +70 among five beats.
    const Result r = RunIntervals({800, 810, 760, 830});
    EXPECT_NEAR(r.params[kHrvPNN10], 40.0, 1e-9);
    for (int t = 1; t < 7; ++t)
        EXPECT_NEAR(r.params[kHrvPNN10 + t], 20.0, 1e-9) << t;
}

TEST(HrvCalculation, HistogramsLeaveOutValuesAtTheirLimits)
{
    // RR 2000 and a negative interval are not counted; differences of
    // +-1000 are not, +-999 are.
    const Result r = RunIntervals({1000, 1999, 1000, 2000, 1000, 1, -5});
    EXPECT_EQ(r.diff, (std::vector<int16_t> {999, -999, 1000, -1000, -999, -6}));
    EXPECT_EQ(Pairs(r.rrHistogram), (std::vector<std::pair<int, int>> {{1, 1}, {1000, 3}, {1999, 1}}));
    EXPECT_EQ(Pairs(r.diffHistogram), (std::vector<std::pair<int, int>> {{-999, 2}, {-6, 1}, {999, 1}}));
}

TEST(HrvCalculation, SpectrumFollowsTheRRFieldsOfTheRecords)
{
    // Positions a steady 1000 ms apart (no time-domain variation), RR fields
    // swinging at 0.1 or 0.25 cycles per beat: the spectrum comes from the
    // RR fields, one value per beat, and peaks in LF or HF.
    const struct {
        double cyclesPerBeat;
        bool lfDominant;
    } table[] = {{0.1, true}, {0.25, false}};
    for (const auto& row : table) {
        Case c;
        std::vector<Beat> beats;
        uint32_t noise = 12345;
        for (int i = 0; i < 600; ++i) {
            noise = noise * 1103515245u + 12345u;
            const int jitter = static_cast<int>((noise >> 16) % 7) - 3;
            const int rr =
                900 + static_cast<int>(std::lround(40 * std::sin(2 * M_PI * row.cyclesPerBeat * i))) + jitter;
            beats.push_back({1, 1000 + 1000 * i, rr});
        }
        c.Write(beats);
        const Result r = Calculate(c.paths);
        EXPECT_EQ(r.params[kHrvSDNN], 0.0);

        const auto peak = std::max_element(r.spectrum.begin(), r.spectrum.end()) - r.spectrum.begin();
        EXPECT_NEAR(static_cast<double>(peak), row.cyclesPerBeat * 2048, 15) << row.cyclesPerBeat;
        EXPECT_EQ(r.params[kHrvLFHF] > 1.0, row.lfDominant) << r.params[kHrvLFHF];

        // Bands of bins [7, 82), [82, 307), [307, 819); the total from bin 0.
        double total = 0;
        double vlf = 0;
        double lf = 0;
        double hf = 0;
        for (int k = 0; k < 819; ++k) {
            const double s = r.spectrum[static_cast<size_t>(k)];
            total += s;
            if (k >= 7 && k < 82)
                vlf += s;
            else if (k >= 82 && k < 307)
                lf += s;
            else if (k >= 307)
                hf += s;
        }
        // Summed in the same order, so equal to the last bit: a band edge one
        // bin off shows.
        EXPECT_DOUBLE_EQ(r.params[kHrvTotalPower], total / 812 * 0.3967);
        EXPECT_DOUBLE_EQ(r.params[kHrvVLF], vlf / 75 * 0.0367);
        EXPECT_DOUBLE_EQ(r.params[kHrvLF], lf / 225 * 0.11);
        EXPECT_DOUBLE_EQ(r.params[kHrvHF], hf / 512 * 0.25);
        EXPECT_NEAR(r.params[kHrvLFHF], r.params[kHrvLF] / r.params[kHrvHF], 1e-9);
    }
}

TEST(HrvCalculation, SummaryIsRebuiltOrBoundedByTheBeatFile)
{
    const std::vector<Beat> beats = BeatsFromIntervals({800, 850, 900, 950});
    enum Summary { None, WrongSize, Fewer, More };
    const struct {
        Summary summary;
        int usedBeats;
        bool rebuilt;
    } table[] = {
        {None, 5, true},      // missing: made from qrs.kdx
        {WrongSize, 5, true}, // not 12 bytes: made again
        {Fewer, 3, false},    // an older, shorter count is taken as it is
        {More, 5, false},     // never more records than the file holds
    };
    for (const auto& row : table) {
        Case c;
        beatfiles::WriteBeats(c.paths.beats[kWilsonLeads], beats);
        const std::string& summaryPath = c.paths.summary[kWilsonLeads];
        if (row.summary == WrongSize)
            beatfiles::WriteBytes(summaryPath, std::vector<uint8_t>(8, 0));
        if (row.summary == Fewer)
            beatfiles::WriteSummary(summaryPath, 3);
        if (row.summary == More)
            beatfiles::WriteSummary(summaryPath, 40);
        const Result r = Calculate(c.paths);
        EXPECT_EQ(r.beats, row.usedBeats) << row.summary;
        EXPECT_EQ(r.rr.size(), static_cast<size_t>(row.usedBeats - 1));
        CaseSummary stored;
        ASSERT_TRUE(ReadCaseSummary(summaryPath, stored));
        if (row.rebuilt) {
            EXPECT_EQ(stored.m_nBeats, 5);
        }
    }
}

TEST(HrvCalculation, DamagedBeatFilesGiveTheZeroStateOrWholeRecordsOnly)
{
    {
        // No beat file although the summary counts beats.
        Case c;
        beatfiles::WriteSummary(c.paths.summary[kWilsonLeads], 10);
        const Result r = Calculate(c.paths);
        EXPECT_EQ(r.beats, 0);
        EXPECT_TRUE(r.rr.empty());
        for (double p : r.params)
            EXPECT_EQ(p, 0.0);
    }
    {
        // A cut last record is no record; the summary is rebuilt from whole ones.
        Case c;
        beatfiles::WriteBeats(c.paths.beats[kWilsonLeads], BeatsFromIntervals({800, 850, 900}));
        std::vector<uint8_t> bytes = beatfiles::ReadBytes(c.paths.beats[kWilsonLeads]);
        bytes.resize(bytes.size() + 100, 0xFF);
        beatfiles::WriteBytes(c.paths.beats[kWilsonLeads], bytes);
        const Result r = Calculate(c.paths);
        EXPECT_EQ(r.rr, (std::vector<int16_t> {800, 850, 900}));
    }
    {
        // A folder where the beat file should be.
        Case c;
        std::filesystem::create_directory(c.paths.beats[kWilsonLeads]);
        beatfiles::WriteSummary(c.paths.summary[kWilsonLeads], 10);
        EXPECT_EQ(Calculate(c.paths).beats, 0);
    }
}
