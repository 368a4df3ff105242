/*
 * Runs one HRV calculation on a case and turns its output into data that plots can draw directly.
 * LoadHrvDisplay drives the rest: it copies the results out of the calculation, reads the beat
 * positions from the beat file, and derives the segment ends and the rate trend from them. The
 * other functions keep no state and work on the values passed in; they thin the spectrum to plot
 * columns, choose axis tops and labels, and tell which parameters are meaningful. The walks over
 * beat positions rely on ascending order.
 */
#include "workstation/modules/variability/HrvDisplay.h"

#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/core/CaseDataReads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Also the end test: a read that returns fewer records than this is taken as the last one.
constexpr uint32_t kBlockRecords = 1024;

// The beat positions of the beat file: record byte 256 (lead item 10's R
// position), as the calculation takes them.
std::vector<int32_t> ReadPositions(const std::string& path)
{
    std::vector<int32_t> positions;
    std::vector<uint8_t> block(static_cast<size_t>(kBlockRecords) * BeatRecord::kSize);
    for (uint32_t first = 0;; first += kBlockRecords) {
        // The buffer is reused for each block. With 2048 beats the first two reads are full, so a
        // third one that gets nothing ends the loop.
        const uint32_t got = ReadBeatRecords(path, block.data(), first, kBlockRecords);
        for (uint32_t i = 0; i < got; ++i)
            positions.push_back(
                BeatRecord::Decode(block.data() + static_cast<size_t>(i) * BeatRecord::kSize).m_items[10].m_nRPos);
        if (got < kBlockRecords)
            break;
    }
    return positions;
}

} // namespace

std::array<int, kHrvSegments> HrvSegmentEnds(const std::vector<int32_t>& positions, int recordingSeconds)
{
    const int count = static_cast<int>(positions.size());
    std::array<int, kHrvSegments> ends {};
    // Segments the loop doesn't reach keep this value, so they read as ending after the last beat.
    ends.fill(count);
    int from = 0;
    for (int s = 0; s < kHrvSegments; ++s) {
        // The recording ends inside this segment: it holds the rest.
        if (recordingSeconds < 300 * (s + 1))
            break;
        // The limit is inclusive. With beats at 1000, 300000 and 300500 in a 650 s recording,
        // segment 0 ends at index 2, segment 1 at 3, and the break at segment 2 leaves 3 in the
        // rest.
        const int64_t limit = static_cast<int64_t>(kHrvSegment_ms) * (s + 1);
        // Continuing from the previous end makes this a single pass over the beats, which is
        // correct only while positions ascend.
        int i = from;
        while (i < count && positions[static_cast<size_t>(i)] <= limit)
            ++i;
        ends[static_cast<size_t>(s)] = i;
        from = i;
    }
    return ends;
}

std::vector<int> HrvTrendRates(const std::vector<int32_t>& positions, const std::vector<int16_t>& rr)
{
    std::vector<int> rates(kHrvTrendColumns, -1);
    // Starts at 1 because beat 0 has no interval before it.
    for (size_t i = 1; i < positions.size(); ++i) {
        // A negative position must be skipped before the division, which truncates toward zero:
        // -500 / 4000 would land in column 0.
        const int32_t p = positions[i];
        if (p < 0)
            continue;
        const int64_t column = p / kHrvTrendColumn_ms;
        if (column >= kHrvTrendColumns)
            break;
        int& rate = rates[static_cast<size_t>(column)];
        // A column keeps the first rate it gets. The second test guards against an rr series
        // shorter than the beat list.
        if (rate >= 0 || i - 1 >= rr.size())
            continue;
        // An interval of 800 ms gives 75 bpm.
        const int interval = rr[i - 1];
        if (interval > 0)
            rate = static_cast<int>(std::lround(60000.0 / interval));
    }
    return rates;
}

std::vector<double> HrvSpectrumColumns(const std::vector<float>& spectrum)
{
    std::vector<double> sums(kHrvSpectrumColumns, 0.0);
    std::vector<int> bins(kHrvSpectrumColumns, 0);
    const double binsPerColumn = CCalcHRV::kSpectrumBinsPerHz / 1000.0; // 2.048
    for (size_t q = 1; q < spectrum.size(); ++q) {
        // A column takes two or three bins: bins 1 and 2 fall in column 0, bins 41, 42 and 43 in
        // column 20. Dividing by the count below keeps their heights comparable.
        const int column = static_cast<int>(static_cast<double>(q) / binsPerColumn);
        if (column >= kHrvSpectrumColumns)
            break;
        sums[static_cast<size_t>(column)] += spectrum[q];
        ++bins[static_cast<size_t>(column)];
    }
    for (int c = 0; c < kHrvSpectrumColumns; ++c)
        if (bins[static_cast<size_t>(c)] > 0)
            sums[static_cast<size_t>(c)] /= bins[static_cast<size_t>(c)];
    return sums;
}

double HrvAxisCeiling(double value)
{
    // Written as a negation so that NaN also gets the default ceiling.
    if (!(value > 0) || !std::isfinite(value))
        return 1.0;
    // For 3466 the decade is 1000, and the first step that reaches the value is 5, giving 5000.
    // The small tolerance keeps a value that exceeds a step only by rounding from jumping to the
    // next one.
    const double decade = std::pow(10.0, std::floor(std::log10(value)));
    for (double step : {1.0, 2.0, 5.0, 10.0})
        if (step * decade >= value * (1 - 1e-12))
            return step * decade;
    return 10.0 * decade;
}

std::string HrvAxisLabel(double value)
{
    char text[32];
    // Negative zero compares equal too and so prints without a sign.
    if (value == 0)
        return "0";
    // 12500 becomes "12.5k". The whole-number test below allows 1e-9 of rounding, so a computed
    // tick of 3.0000000000000004 prints as "3".
    if (std::fabs(value) >= 10000)
        std::snprintf(text, sizeof text, "%gk", value / 1000);
    else if (std::fabs(value) >= 1 && std::fabs(value - std::round(value)) < 1e-9)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

bool HrvHasRatio(const double* params)
{
    return params != nullptr && params[kHrvHF] > 0;
}

bool HrvParamHasCaveat(unsigned caveats, int param)
{
    switch (param) {
    case kHrvVLF:
        return (caveats & kHrvCaveatVlf) != 0;
    case kHrvLF:
    case kHrvLFHF:
        return (caveats & kHrvCaveatLf) != 0;
    case kHrvHF:
        return (caveats & kHrvCaveatHf) != 0;
    default:
        return false;
    }
}

bool LoadHrvDisplay(int leadCount, const CasePaths& paths, HrvDisplay& display, std::unique_ptr<CCalcHRV>* calc)
{
    auto hrv = std::make_unique<CCalcHRV>(leadCount, paths);
    // Must run before the getters below, which hand out its results.
    hrv->Calculate();
    // Clears whatever an earlier load left in display; the conclusion stays empty, as nothing here
    // fills it.
    display = HrvDisplay {};
    HrvFileContents& r = display.results;
    hrv->GetHeader(r.header);
    hrv->GetParams(r.params);
    // The getters receive a bare pointer without a size, so each vector is resized to the matching
    // count first.
    r.spectrum.resize(static_cast<size_t>(hrv->GetSpectrumCount()));
    hrv->GetSpectrum(r.spectrum.data());
    r.rr.resize(static_cast<size_t>(hrv->GetRRCount()));
    hrv->GetRRIntervals(r.rr.data());
    r.diff.resize(static_cast<size_t>(hrv->GetDiffCount()));
    hrv->GetRRDifferences(r.diff.data());
    r.rrHistogram.resize(static_cast<size_t>(hrv->GetRRHistogramCount()));
    hrv->GetRRHistogram(r.rrHistogram.data());
    r.diffHistogram.resize(static_cast<size_t>(hrv->GetDiffHistogramCount()));
    hrv->GetDiffHistogram(r.diffHistogram.data());
    display.beatCount = hrv->GetBeatCount();
    display.nnCount = hrv->GetNNCount();
    display.excludedCount = hrv->GetExcludedCount();
    display.duration_s = hrv->GetDuration_s();
    display.caveats = hrv->GetCaveats();
    display.summary = hrv->GetSummary();
    display.positions = ReadPositions(paths.beats[kWilsonLeads]);
    // Needs both the positions and the summary, so it comes after them.
    display.segmentEnds = HrvSegmentEnds(display.positions, display.summary.m_nSeconds);
    display.trend = HrvTrendRates(display.positions, r.rr);
    // Handing over ownership empties hrv, so this stays behind the last getter call.
    if (calc != nullptr)
        *calc = std::move(hrv);
    return display.beatCount > 0;
}

bool LoadHrvDisplay(int leadCount, const CCaseReadState& state, HrvDisplay& display, std::unique_ptr<CCalcHRV>* calc)
{
    return LoadHrvDisplay(leadCount, CCaseReadStateDoor::Paths(state), display, calc);
}
