// The HRV calculation on beat files of known intervals, against the Task
// Force (1996) definitions: a small reference implementation below and
// hand-derived values of synthetic series.
#include "workstation/modules/variability/CCalcHRV.h"
#include "workstation/modules/variability/HrvDisplay.h"
#include "workstation/modules/variability/tests/support/BeatFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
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
    int beats = 0;
    int nn = 0;
    int excluded = 0;
    double meanNN = 0;
    double duration = 0;
    unsigned caveats = 0;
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
    r.beats = calc.GetBeatCount();
    r.nn = calc.GetNNCount();
    r.excluded = calc.GetExcludedCount();
    r.meanNN = calc.GetMeanNN_ms();
    r.duration = calc.GetDuration_s();
    r.caveats = calc.GetCaveats();
    return r;
}

Result RunBeats(const std::vector<Beat>& beats)
{
    Case c;
    c.Write(beats);
    return Calculate(c.paths);
}

Result RunIntervals(const std::vector<int>& rr)
{
    return RunBeats(BeatsFromIntervals(rr));
}

std::vector<std::pair<int, int>> Pairs(const std::vector<HrvHistogramPair>& histogram)
{
    std::vector<std::pair<int, int>> pairs;
    for (const HrvHistogramPair& p : histogram)
        pairs.emplace_back(p.value, p.count);
    return pairs;
}

// The Task Force's time-domain measures, written from the publication:
// NN intervals are those between two beats classed normal; successive
// differences are those of adjacent NN intervals; SDNN and SDSD are sample
// standard deviations; pNNx counts |difference| > x per difference.
struct Reference {
    int nn = 0;
    double sdnn = 0, rmssd = 0, sdsd = 0;
    double pnn[7] = {};
};

Reference TaskForce(const std::vector<Beat>& beats)
{
    std::vector<std::vector<double>> runs(1); // runs of adjacent NN intervals
    for (size_t i = 1; i < beats.size(); ++i) {
        if (beats[i].kind == 1 && beats[i - 1].kind == 1)
            runs.back().push_back(beats[i].position - beats[i - 1].position);
        else if (!runs.back().empty())
            runs.emplace_back();
    }
    std::vector<double> nn, d;
    for (const auto& run : runs) {
        nn.insert(nn.end(), run.begin(), run.end());
        for (size_t k = 1; k < run.size(); ++k)
            d.push_back(run[k] - run[k - 1]);
    }
    auto sd = [](const std::vector<double>& v) {
        double m = 0, s = 0;
        for (double x : v)
            m += x / v.size();
        for (double x : v)
            s += (x - m) * (x - m);
        return std::sqrt(s / (v.size() - 1));
    };
    Reference r;
    r.nn = static_cast<int>(nn.size());
    r.sdnn = sd(nn);
    double sq = 0;
    for (double x : d)
        sq += x * x;
    r.rmssd = std::sqrt(sq / d.size());
    r.sdsd = sd(d);
    for (int t = 0; t < 7; ++t)
        r.pnn[t] =
            100.0 * std::count_if(d.begin(), d.end(), [&](double x) { return std::fabs(x) > 10 * (t + 1); }) / d.size();
    return r;
}

} // namespace

TEST(HrvCalculation, AlternatingSeriesGivesItsHandDerivedValues)
{
    // 800, 860, 800, ... : 201 intervals, mean 829.85..., every difference
    // +-60 ms (so pNN10 .. pNN50 are 100 %, pNN60 and pNN70 0: 60 does not
    // exceed 60).
    std::vector<int> rr;
    for (int i = 0; i < 201; ++i)
        rr.push_back(i % 2 == 0 ? 800 : 860);
    const Result r = RunIntervals(rr);
    // 101 x 800 and 100 x 860: mean = 800 + 60 x 100 / 201.
    const double mean = 800 + 6000.0 / 201;
    const double squares = 101 * std::pow(800 - mean, 2) + 100 * std::pow(860 - mean, 2);
    EXPECT_EQ(r.nn, 201);
    EXPECT_EQ(r.excluded, 0);
    EXPECT_NEAR(r.meanNN, mean, 1e-9);
    EXPECT_NEAR(r.params[kHrvSDNN], std::sqrt(squares / 200), 1e-9);
    EXPECT_NEAR(r.params[kHrvRMSSD], 60.0, 1e-9);
    // 200 differences, +60 and -60 alternately: mean 0, sample deviation
    // 60 x sqrt(200 / 199).
    EXPECT_NEAR(r.params[kHrvSDSD], 60 * std::sqrt(200.0 / 199), 1e-9);
    for (int t = 0; t < 5; ++t)
        EXPECT_DOUBLE_EQ(r.params[kHrvPNN10 + t], 100.0) << t;
    EXPECT_EQ(r.params[kHrvPNN60], 0.0);
    EXPECT_EQ(r.params[kHrvPNN70], 0.0);
}

TEST(HrvCalculation, TimeDomainMatchesTheReferenceWithEctopicAndArtefactBeats)
{
    // 3000 beats (no cap at 2000 any more), a pseudo-random walk of
    // intervals, with ventricular (2), supraventricular (3), noisy (0) and
    // long-RR (4) beats scattered through it.
    std::vector<Beat> beats {{1, 1000, 0}};
    uint32_t seed = 2024;
    int rr = 850;
    for (int i = 1; i < 3000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        rr = std::clamp(rr + static_cast<int>((seed >> 24) % 81) - 40, 500, 1300);
        int kind = 1;
        const uint32_t pick = (seed >> 8) % 100;
        if (pick < 3)
            kind = 2;
        else if (pick < 5)
            kind = 3;
        else if (pick == 5)
            kind = 0;
        else if (pick == 6)
            kind = 4;
        beats.push_back({kind, beats.back().position + rr, rr});
    }
    const Reference expected = TaskForce(beats);
    const Result r = RunBeats(beats);
    ASSERT_GT(expected.nn, 2000);
    EXPECT_EQ(r.nn, expected.nn);
    EXPECT_EQ(r.excluded, 2999 - expected.nn);
    EXPECT_NEAR(r.params[kHrvSDNN], expected.sdnn, 1e-9);
    EXPECT_NEAR(r.params[kHrvRMSSD], expected.rmssd, 1e-9);
    EXPECT_NEAR(r.params[kHrvSDSD], expected.sdsd, 1e-9);
    for (int t = 0; t < 7; ++t)
        EXPECT_NEAR(r.params[kHrvPNN10 + t], expected.pnn[t], 1e-9) << t;
}

TEST(HrvCalculation, IntervalsNextToAPrematureBeatAreLeftOutAndNoDifferenceSpansThem)
{
    // NN 900 x 3, a ventricular beat (600 and 1400 around it), NN 1100 x 3.
    // Both intervals touching the premature beat are excluded; the 200 ms
    // step from 900 to 1100 is no successive difference, so RMSSD is 0.
    std::vector<Beat> beats = BeatsFromIntervals({900, 900, 900, 600, 1400, 1100, 1100, 1100});
    beats[4].kind = 2;
    const Result r = RunBeats(beats);
    EXPECT_EQ(r.nn, 6);
    EXPECT_EQ(r.excluded, 2);
    EXPECT_NEAR(r.meanNN, 1000.0, 1e-9);
    EXPECT_NEAR(r.params[kHrvSDNN], std::sqrt(6 * 100.0 * 100.0 / 5), 1e-9);
    EXPECT_EQ(r.params[kHrvRMSSD], 0.0);
    EXPECT_EQ(r.params[kHrvSDSD], 0.0);
    EXPECT_EQ(r.params[kHrvPNN10], 0.0);
    // The stored series and histograms keep every interval for the plots.
    EXPECT_EQ(r.rr, (std::vector<int16_t> {900, 900, 900, 600, 1400, 1100, 1100, 1100}));
    EXPECT_EQ(r.rrHistogram.size(), 4u);
}

TEST(HrvCalculation, BandPowersOfASineModulationAreHalfItsSquaredAmplitudeAtAnyRate)
{
    // An interval modulation of amplitude 40 ms has a power of 40^2 / 2 =
    // 800 ms^2 at its frequency; 0.1 Hz lies in LF and 0.25 Hz in HF, in
    // hertz whatever the heart rate (mean intervals of 600 and 1000 ms put
    // the same frequency at very different cycles per beat).
    const struct {
        double hz;
        double mean_ms;
        int band;
    } table[] = {
        {0.1, 1000, kHrvLF},
        {0.1, 600, kHrvLF},
        {0.25, 1000, kHrvHF},
        {0.25, 600, kHrvHF},
    };
    const double power = 40.0 * 40.0 / 2;
    for (const auto& row : table) {
        const Result r = RunBeats(beatfiles::ModulatedBeats(row.mean_ms, 40, row.hz, 300));
        const int other = row.band == kHrvLF ? kHrvHF : kHrvLF;
        EXPECT_NEAR(r.params[row.band], power, 0.03 * power) << row.hz << " Hz at " << row.mean_ms << " ms";
        EXPECT_LT(r.params[other], 0.01 * power) << row.hz << " Hz at " << row.mean_ms << " ms";
        EXPECT_LT(r.params[kHrvVLF], 0.01 * power) << row.hz << " Hz at " << row.mean_ms << " ms";
        EXPECT_NEAR(r.params[kHrvTotalPower], power, 0.03 * power);
        EXPECT_NEAR(r.params[kHrvLFHF], r.params[kHrvLF] / r.params[kHrvHF], 1e-9 * r.params[kHrvLFHF]);
        // The density peaks at the modulation's bin of k / 2048 Hz.
        const auto peak = std::max_element(r.spectrum.begin(), r.spectrum.end()) - r.spectrum.begin();
        EXPECT_NEAR(static_cast<double>(peak), row.hz * 2048, 2.0);
    }
}

TEST(HrvCalculation, BandPowersAddUpOverBothBands)
{
    // 30 ms at 0.1 Hz and 20 ms at 0.3 Hz together over 30 minutes (several
    // Welch segments): LF 450, HF 200 ms^2, LF/HF 2.25.
    std::vector<Beat> beats {{1, 1000, 0}};
    double start_ms = 0;
    while (start_ms < 1800e3) {
        double rr = 800;
        for (int step = 0; step < 6; ++step) {
            const double t = (start_ms + rr) / 1000;
            rr = 800 + 30 * std::sin(2 * M_PI * 0.1 * t) + 20 * std::sin(2 * M_PI * 0.3 * t);
        }
        const int interval = static_cast<int>(std::lround(rr));
        start_ms += interval;
        beats.push_back({1, beats.back().position + interval, interval});
    }
    const Result r = RunBeats(beats);
    EXPECT_NEAR(r.params[kHrvLF], 450, 0.03 * 450);
    EXPECT_NEAR(r.params[kHrvHF], 200, 0.03 * 200);
    EXPECT_NEAR(r.params[kHrvLFHF], 2.25, 0.1);
    EXPECT_EQ(r.caveats, kHrvCaveatNone);
}

// NN intervals without variation have no power: the spectrum is zero, not
// the resampling's round-off, and there is no LF/HF ratio of it.
TEST(HrvCalculation, ARegularRecordingHasNoPowerAndNoRatio)
{
    const Result r = RunIntervals(std::vector<int>(400, 800));
    EXPECT_TRUE(std::all_of(r.spectrum.begin(), r.spectrum.end(), [](float v) { return v == 0.0f; }));
    for (int p : {kHrvTotalPower, kHrvVLF, kHrvLF, kHrvHF, kHrvLFHF})
        EXPECT_EQ(r.params[static_cast<size_t>(p)], 0.0) << p;
    EXPECT_FALSE(HrvHasRatio(r.params.data()));
}

TEST(HrvCalculation, ShortRecordingsCarryTheirCaveats)
{
    const struct {
        double seconds;
        unsigned caveats;
    } table[] = {
        {59.9, kHrvCaveatVlf | kHrvCaveatLf | kHrvCaveatHf},
        {60.0, kHrvCaveatVlf | kHrvCaveatLf},
        {119.9, kHrvCaveatVlf | kHrvCaveatLf},
        {120.0, kHrvCaveatVlf},
        {300.0, kHrvCaveatVlf}, // 5 minutes or less: VLF is not meaningful
        {300.001, kHrvCaveatNone},
    };
    for (const auto& row : table)
        EXPECT_EQ(HrvCaveatsForDuration(row.seconds), row.caveats) << row.seconds;

    EXPECT_EQ(HrvCaveatKeys(kHrvCaveatVlf | kHrvCaveatHf),
              (std::vector<std::string> {"IDS_TXT_HRV_CAVEAT_VLF", "IDS_TXT_HRV_CAVEAT_HF"}));
    EXPECT_TRUE(HrvCaveatKeys(kHrvCaveatNone).empty());

    // 90 intervals of 1000 ms: 90 s, from the calculation and from the
    // series as hrv.kdx keeps it.
    const Result r = RunIntervals(std::vector<int>(90, 1000));
    EXPECT_DOUBLE_EQ(r.duration, 90.0);
    EXPECT_EQ(r.caveats, kHrvCaveatVlf | kHrvCaveatLf);
    EXPECT_DOUBLE_EQ(HrvSeriesDuration_s(r.rr.data(), static_cast<int>(r.rr.size())), 90.0);
}

TEST(HrvCalculation, FewBeatsGiveZerosWithoutFault)
{
    const struct {
        std::vector<int> rr;
        size_t rrCount;
        size_t rrPairs;
    } table[] = {
        {{}, 0, 0},         // one beat
        {{900}, 1, 1},      // two beats: one interval, no difference
        {{900, 950}, 2, 2}, // two NN intervals: too few for a spectrum
    };
    for (const auto& row : table) {
        const Result r = RunIntervals(row.rr);
        EXPECT_EQ(r.beats, static_cast<int>(row.rr.size() + 1));
        EXPECT_EQ(r.rr.size(), row.rrCount);
        EXPECT_EQ(r.rrHistogram.size(), row.rrPairs);
        EXPECT_EQ(r.params[kHrvRMSSD], row.rr.size() == 2 ? 50.0 : 0.0);
        for (int p = kHrvTotalPower; p < kHrvParamCount; ++p)
            EXPECT_EQ(r.params[static_cast<size_t>(p)], 0.0) << p;
        for (float s : r.spectrum)
            EXPECT_EQ(s, 0.0f);
    }
}

TEST(HrvCalculation, HistogramsLeaveOutValuesAtTheirLimits)
{
    // RR 2000 and a negative interval are not counted; differences of
    // +-1000 are not, +-999 are.
    const Result r = RunIntervals({1000, 1999, 1000, 2000, 1000, 1, -5});
    EXPECT_EQ(r.diff, (std::vector<int16_t> {999, -999, 1000, -1000, -999, -6}));
    EXPECT_EQ(Pairs(r.rrHistogram), (std::vector<std::pair<int, int>> {{1, 1}, {1000, 3}, {1999, 1}}));
    EXPECT_EQ(Pairs(r.diffHistogram), (std::vector<std::pair<int, int>> {{-999, 2}, {-6, 1}, {999, 1}}));
    // The interval that runs backwards is no NN interval.
    EXPECT_EQ(r.nn, 6);
}

TEST(HrvCalculation, TheBeatFileNotTheSummaryCountsTheBeats)
{
    const std::vector<Beat> beats = BeatsFromIntervals({800, 850, 900, 950});
    enum Summary { None, WrongSize, Fewer, More };
    const struct {
        Summary summary;
        bool rebuilt;
    } table[] = {
        {None, true},      // missing: worked out from qrs.kdx
        {WrongSize, true}, // not 12 bytes: worked out again
        {Fewer, false},    // an older, shorter count does not hide beats
        {More, false},     // never more records than the file holds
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
        EXPECT_EQ(r.beats, 5) << row.summary;
        EXPECT_EQ(r.rr, (std::vector<int16_t> {800, 850, 900, 950})) << row.summary;
        // The calculation runs for pages and windows too, which only read
        // the case: a summary it works out is never written.
        if (row.rebuilt) {
            CCalcHRV calc(12, c.paths);
            calc.Calculate();
            EXPECT_EQ(calc.GetSummary().m_nBeats, 5) << row.summary;
            if (row.summary == None)
                EXPECT_FALSE(std::filesystem::exists(summaryPath));
            else
                EXPECT_EQ(beatfiles::ReadBytes(summaryPath), std::vector<uint8_t>(8, 0));
        } else {
            CaseSummary stored;
            ASSERT_TRUE(ReadCaseSummary(summaryPath, stored));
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
        // A cut last record is no record.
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

TEST(HrvCalculation, ATachogramLongerThanAnyRecordingHasNoSpectrum)
{
    // Five minutes of a 0.1 Hz modulation, then one normal beat 20 days on:
    // no analysis copy reaches that far (32-bit offsets of 12 leads), so the
    // beat table is damaged and its spectrum is refused, not resampled over
    // the days.
    std::vector<Beat> beats = beatfiles::ModulatedBeats(800, 40, 0.1, 300);
    const int32_t last = beats.back().position;
    beats.push_back({1, last + 20 * 24 * 3600 * 1000, 1000});
    const Result r = RunBeats(beats);
    EXPECT_EQ(r.beats, static_cast<int>(beats.size()));
    EXPECT_TRUE(std::all_of(r.spectrum.begin(), r.spectrum.end(), [](float v) { return v == 0.0F; }));
    EXPECT_EQ(r.params[kHrvTotalPower], 0.0);
    EXPECT_EQ(r.params[kHrvLF], 0.0);

    // The same five minutes without the far beat keep their power.
    beats.pop_back();
    EXPECT_GT(RunBeats(beats).params[kHrvLF], 400.0);
}

TEST(HrvCalculation, RecordingsLongerThanTheOldSpectralBufferAreWhole)
{
    // 108,001 beat records once filled a fixed spectral buffer; a case with
    // more beats is analysed whole: a 0.25 Hz modulation of 20 ms (200 ms^2)
    // over 110,010 beats at 500 ms.
    const std::vector<Beat> beats = beatfiles::ModulatedBeats(500, 20, 0.25, 55005);
    ASSERT_GT(beats.size(), 108001u);
    const Result r = RunBeats(beats);
    EXPECT_EQ(r.beats, static_cast<int>(beats.size()));
    EXPECT_EQ(r.nn, static_cast<int>(beats.size()) - 1);
    EXPECT_NEAR(r.params[kHrvHF], 200, 0.03 * 200);
}
