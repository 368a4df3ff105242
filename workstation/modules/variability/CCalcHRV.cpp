#include "workstation/modules/variability/CCalcHRV.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/analysis/CWaveAnalyze.h"
#include "workstation/analysis/LittleEndian.h"
#include "workstation/modules/variability/HrvSpectrum.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <utility>

namespace {

constexpr int64_t kRecordBytes = static_cast<int64_t>(BeatRecord::kSize);
constexpr size_t kKindOffset = 0;
// The beat's absolute sample position: per-lead item 10's R position.
constexpr size_t kPositionOffset = 8 + 10 * BeatLeadItem::kSize + 8;
// Records read per block, so that no read depends on the file's size.
constexpr int kBlockRecords = 1024;
constexpr int32_t kNormalBeat = 1;

constexpr int kPnnThresholds_ms[] = {10, 20, 30, 40, 50, 60, 70};

constexpr double kVlfLow_Hz = 0.0033;
constexpr double kLfLow_Hz = 0.04;
constexpr double kHfLow_Hz = 0.15;
constexpr double kHfHigh_Hz = 0.4;
constexpr double kBinWidth_Hz = 1.0 / CCalcHRV::kSpectrumBinsPerHz;

// The spectrum is estimated over 2048 s of zero-padded samples, which puts
// its bins exactly at k / 2048 Hz.
constexpr int kFftPoints = CCalcHRV::kResampleRate_Hz * CCalcHRV::kSpectrumBinsPerHz;

// Beat positions are milliseconds of the analysis copy, which holds at
// least 12 leads of 2 bytes and is addressed by 32-bit offsets: a tachogram
// that spans more comes from a damaged beat table, and resampling it would
// take up to 17 million points and minutes of transforms.
constexpr int64_t kLongestTachogram_ms = kMaxRecordingBytes / (2 * 12);

// First bin at or above a band edge: 7, 82, 308 and 820 for the four edges.
int FirstBinFrom(double hz)
{
    return static_cast<int>(std::ceil(hz * CCalcHRV::kSpectrumBinsPerHz - 1e-9));
}

// Whether the interval that ends at beat i is an NN interval.
bool IsNN(const std::vector<int32_t>& kinds, const std::vector<int32_t>& positions, size_t i)
{
    return kinds[i] == kNormalBeat && kinds[i - 1] == kNormalBeat &&
           static_cast<int64_t>(positions[i]) - positions[i - 1] > 0;
}

double StandardDeviation(const std::vector<double>& values)
{
    if (values.size() < 2)
        return 0.0;
    double mean = 0.0;
    for (double v : values)
        mean += v;
    mean /= static_cast<double>(values.size());
    double squares = 0.0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

} // namespace

unsigned HrvCaveatsForDuration(double duration_s)
{
    unsigned flags = kHrvCaveatNone;
    if (duration_s <= kHrvVlfMinDuration_s)
        flags |= kHrvCaveatVlf;
    if (duration_s < kHrvLfMinDuration_s)
        flags |= kHrvCaveatLf;
    if (duration_s < kHrvHfMinDuration_s)
        flags |= kHrvCaveatHf;
    return flags;
}

double HrvSeriesDuration_s(const int16_t* rr, int count)
{
    int64_t total_ms = 0;
    for (int i = 0; rr && i < count; ++i)
        total_ms += std::max<int16_t>(rr[i], 0);
    return static_cast<double>(total_ms) / 1000.0;
}

std::vector<std::string> HrvCaveatKeys(unsigned flags)
{
    static const std::pair<HrvCaveat, const char*> kKeys[] = {
        {kHrvCaveatVlf, "IDS_TXT_HRV_CAVEAT_VLF"},
        {kHrvCaveatLf, "IDS_TXT_HRV_CAVEAT_LF"},
        {kHrvCaveatHf, "IDS_TXT_HRV_CAVEAT_HF"},
    };
    std::vector<std::string> keys;
    for (const auto& [flag, key] : kKeys) {
        if (flags & flag)
            keys.emplace_back(key);
    }
    return keys;
}

std::string FillHrvCaveat(std::string text, double duration_s)
{
    const size_t at = text.find("{span}");
    if (at != std::string::npos) {
        const long long seconds = std::isfinite(duration_s) && duration_s > 0 ? static_cast<long long>(duration_s) : 0;
        text.replace(at, 6, std::to_string(seconds));
    }
    return text;
}

CCalcHRV::CCalcHRV(int leadCount, const CasePaths& paths)
    : m_paths(paths), m_beatFile(paths.beats[kWilsonLeads]), m_spectrum(kSpectrumKept + 1, 0.0), m_leadCount(leadCount)
{}

CCalcHRV::~CCalcHRV() = default;

void CCalcHRV::Calculate()
{
    ReadSummary();
    std::vector<int32_t> kinds;
    std::vector<int32_t> positions;
    ReadBeats(kinds, positions);
    BuildRRSeries(positions);
    CalcTimeDomain(kinds, positions);
    CalcSpectrum(kinds, positions);
    CalcBandPowers();
    BuildRRHistogram();
    BuildDiffHistogram();
    FillHeader();
}

void CCalcHRV::ReadSummary()
{
    // Worked out, never written, when missing: the calculation runs for
    // pages and windows too, which only read the case.
    m_summary = CaseSummary {};
    if (!ReadCaseSummary(m_paths.summary[kWilsonLeads], m_summary)) {
        CCalcCom com(m_leadCount, m_paths);
        com.Calc(m_beatFile, m_paths.filtered[kWilsonLeads], "Wilson");
        m_summary = com.Summary();
    }
}

void CCalcHRV::ReadBeats(std::vector<int32_t>& kinds, std::vector<int32_t>& positions)
{
    // The beat file itself says how many beats there are: a summary left
    // from an earlier analysis may count more or fewer.
    m_beatCount = 0;
    analysis::CReadOnlyFile file;
    if (!file.Open(m_beatFile))
        return;
    const int64_t records = std::min<int64_t>(file.Length() / kRecordBytes, INT32_MAX / 2);
    kinds.reserve(static_cast<size_t>(records));
    positions.reserve(static_cast<size_t>(records));
    std::vector<uint8_t> block(static_cast<size_t>(std::min<int64_t>(records, kBlockRecords)) * BeatRecord::kSize);
    for (int64_t first = 0; first < records; first += kBlockRecords) {
        const int64_t want = std::min<int64_t>(records - first, kBlockRecords);
        const int64_t got = file.ReadAt(first * kRecordBytes, block.data(), static_cast<size_t>(want * kRecordBytes));
        const int64_t whole = got > 0 ? got / kRecordBytes : 0;
        for (int64_t i = 0; i < whole; ++i) {
            const size_t at = static_cast<size_t>(i * kRecordBytes);
            kinds.push_back(le::GetI32(block.data(), at + kKindOffset));
            positions.push_back(le::GetI32(block.data(), at + kPositionOffset));
        }
        // A short read ends the series at the last whole record.
        if (whole < want)
            break;
    }
    m_beatCount = static_cast<int>(positions.size());
}

void CCalcHRV::BuildRRSeries(const std::vector<int32_t>& positions)
{
    m_rrCount = std::max(m_beatCount - 1, 0);
    m_diffCount = std::max(m_beatCount - 2, 0);
    m_rr.assign(static_cast<size_t>(m_rrCount), 0);
    m_diff.assign(static_cast<size_t>(m_diffCount), 0);
    // hrv.kdx keeps 16-bit intervals: the low 16 bits of the difference.
    for (int i = 1; i < m_beatCount; ++i)
        m_rr[static_cast<size_t>(i - 1)] =
            static_cast<int16_t>(static_cast<uint32_t>(positions[static_cast<size_t>(i)]) -
                                 static_cast<uint32_t>(positions[static_cast<size_t>(i) - 1]));
    for (int i = 0; i < m_diffCount; ++i)
        m_diff[static_cast<size_t>(i)] =
            static_cast<int16_t>(m_rr[static_cast<size_t>(i) + 1] - m_rr[static_cast<size_t>(i)]);
    m_duration_s = HrvSeriesDuration_s(m_rr.data(), m_rrCount);
}

void CCalcHRV::CalcTimeDomain(const std::vector<int32_t>& kinds, const std::vector<int32_t>& positions)
{
    std::vector<double> nn;
    std::vector<double> differences;
    bool previousNN = false;
    for (size_t i = 1; i < positions.size(); ++i) {
        const bool isNN = IsNN(kinds, positions, i);
        if (isNN) {
            const double interval = static_cast<double>(static_cast<int64_t>(positions[i]) - positions[i - 1]);
            // Only adjacent NN intervals make a successive difference.
            if (previousNN)
                differences.push_back(interval - nn.back());
            nn.push_back(interval);
        }
        previousNN = isNN;
    }
    m_nnCount = static_cast<int>(nn.size());
    if (!nn.empty()) {
        double sum = 0.0;
        for (double v : nn)
            sum += v;
        m_meanNN_ms = sum / static_cast<double>(nn.size());
    }
    m_params[kHrvSDNN] = StandardDeviation(nn);
    double squares = 0.0;
    for (double d : differences)
        squares += d * d;
    m_params[kHrvRMSSD] = differences.empty() ? 0.0 : std::sqrt(squares / static_cast<double>(differences.size()));
    m_params[kHrvSDSD] = StandardDeviation(differences);
    for (int t = 0; t < 7; ++t) {
        int count = 0;
        for (double d : differences) {
            if (std::fabs(d) > kPnnThresholds_ms[t])
                ++count;
        }
        m_params[kHrvPNN10 + t] =
            differences.empty() ? 0.0 : 100.0 * static_cast<double>(count) / static_cast<double>(differences.size());
    }
}

void CCalcHRV::CalcSpectrum(const std::vector<int32_t>& kinds, const std::vector<int32_t>& positions)
{
    // The NN tachogram: each NN interval at the time of the beat that ends
    // it, in seconds from the first of them.
    std::vector<double> times_s;
    std::vector<double> nn;
    for (size_t i = 1; i < positions.size(); ++i) {
        if (!IsNN(kinds, positions, i))
            continue;
        const int64_t at_ms = static_cast<int64_t>(positions[i]) - positions.front();
        const double t = static_cast<double>(at_ms) / 1000.0;
        // Positions that run backwards (a damaged file) give no time axis.
        if (!times_s.empty() && t <= times_s.back())
            continue;
        times_s.push_back(t);
        nn.push_back(static_cast<double>(static_cast<int64_t>(positions[i]) - positions[i - 1]));
    }
    if (nn.size() < 3 || times_s.back() * 1000.0 > static_cast<double>(kLongestTachogram_ms))
        return;
    // NN intervals without any variation have no power: their spectrum
    // would hold only the resampling's round-off, and a ratio of it.
    if (std::all_of(nn.begin(), nn.end(), [&](double v) { return v == nn.front(); }))
        return;
    const std::vector<double> even = ResampleBySpline(times_s, nn, kResampleRate_Hz);
    std::vector<double> psd;
    if (!WelchPowerSpectrum(even, kResampleRate_Hz, kWelchSegment_s * kResampleRate_Hz, kFftPoints, psd))
        return;
    std::copy_n(psd.begin(), m_spectrum.size(), m_spectrum.begin());
}

void CCalcHRV::CalcBandPowers()
{
    const int k1 = FirstBinFrom(kVlfLow_Hz);
    const int k2 = FirstBinFrom(kLfLow_Hz);
    const int k3 = FirstBinFrom(kHfLow_Hz);
    const int k4 = std::min(FirstBinFrom(kHfHigh_Hz), static_cast<int>(m_spectrum.size()));
    double total = 0.0;
    double vlf = 0.0;
    double lf = 0.0;
    double hf = 0.0;
    for (int k = 0; k < k4; ++k) {
        const double s = m_spectrum[static_cast<size_t>(k)];
        if (k >= k1 && k < k2)
            vlf += s;
        else if (k >= k2 && k < k3)
            lf += s;
        else if (k >= k3)
            hf += s;
        total += s;
    }
    m_params[kHrvTotalPower] = total * kBinWidth_Hz;
    m_params[kHrvVLF] = vlf * kBinWidth_Hz;
    m_params[kHrvLF] = lf * kBinWidth_Hz;
    m_params[kHrvHF] = hf * kBinWidth_Hz;
    m_params[kHrvLFHF] = m_params[kHrvHF] == 0.0 ? 0.0 : m_params[kHrvLF] / m_params[kHrvHF];
}

void CCalcHRV::BuildRRHistogram()
{
    constexpr int kBins_ms = 2000;
    std::vector<int32_t> counts(kBins_ms, 0);
    for (int16_t rr : m_rr) {
        if (rr >= 0 && rr < kBins_ms)
            ++counts[static_cast<size_t>(rr)];
    }
    m_rrHistogram.clear();
    for (int v = 0; v < kBins_ms; ++v) {
        if (counts[static_cast<size_t>(v)] != 0)
            m_rrHistogram.push_back({v, counts[static_cast<size_t>(v)]});
    }
}

void CCalcHRV::BuildDiffHistogram()
{
    constexpr int kLimit_ms = 1000; // differences strictly inside +-1000 ms
    std::vector<int32_t> counts(2 * kLimit_ms - 1, 0);
    for (int16_t d : m_diff) {
        if (d > -kLimit_ms && d < kLimit_ms)
            ++counts[static_cast<size_t>(d + kLimit_ms - 1)];
    }
    m_diffHistogram.clear();
    for (size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] != 0)
            m_diffHistogram.push_back({static_cast<int32_t>(i) - (kLimit_ms - 1), counts[i]});
    }
}

void CCalcHRV::FillHeader()
{
    m_header[0] = 0;
    m_header[1] = 52;
    m_header[2] = 8 * kHrvParamCount;
    m_header[3] = m_header[1] + m_header[2];
    m_header[4] = 4 * kSpectrumKept;
    m_header[5] = m_header[3] + m_header[4];
    m_header[6] = 2 * m_rrCount;
    m_header[7] = m_header[5] + m_header[6];
    m_header[8] = 2 * m_diffCount;
    m_header[9] = m_header[7] + m_header[8];
    m_header[10] = 8 * GetRRHistogramCount();
    m_header[11] = m_header[9] + m_header[10];
    m_header[12] = 8 * GetDiffHistogramCount();
}

void CCalcHRV::GetHeader(int32_t* out) const
{
    if (out)
        std::copy(std::begin(m_header), std::end(m_header), out);
}

void CCalcHRV::GetParams(double* out) const
{
    if (out)
        std::copy(std::begin(m_params), std::end(m_params), out);
}

void CCalcHRV::GetSpectrum(float* out) const
{
    for (int k = 0; out && k < kSpectrumKept; ++k)
        out[k] = static_cast<float>(m_spectrum[static_cast<size_t>(k)]);
}

void CCalcHRV::GetRRIntervals(int16_t* out) const
{
    if (out)
        std::copy(m_rr.begin(), m_rr.end(), out);
}

void CCalcHRV::GetRRDifferences(int16_t* out) const
{
    if (out)
        std::copy(m_diff.begin(), m_diff.end(), out);
}

void CCalcHRV::GetRRHistogram(HrvHistogramPair* out) const
{
    if (out)
        std::copy(m_rrHistogram.begin(), m_rrHistogram.end(), out);
}

void CCalcHRV::GetDiffHistogram(HrvHistogramPair* out) const
{
    if (out)
        std::copy(m_diffHistogram.begin(), m_diffHistogram.end(), out);
}
