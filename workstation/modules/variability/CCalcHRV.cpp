#include "workstation/modules/variability/CCalcHRV.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/analysis/LittleEndian.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/core/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int64_t kRecordBytes = static_cast<int64_t>(BeatRecord::kSize);
// The beat's absolute sample position: per-lead item 10's R position.
constexpr size_t kPositionOffset = 8 + 10 * BeatLeadItem::kSize + 8;
constexpr size_t kRROffset = 448;
// Records read per block, so that no read depends on the file's size.
constexpr int kBlockRecords = 1024;

constexpr int kPnnThresholds_ms[] = {10, 20, 30, 40, 50, 60, 70};

constexpr double kVlfLow_Hz = 0.0033;
constexpr double kLfLow_Hz = 0.04;
constexpr double kHfLow_Hz = 0.15;
constexpr double kHfHigh_Hz = 0.4;

// Band edges as spectral bins: 7, 82, 307, 819.
int BandBin(double hz)
{
    return RoundToInt(hz * CCalcHRV::kSpectrumPoints);
}

// Reads one int32 field of records [first, first + count) into out.
// Results: the number of records whose field was read.
int ReadRecordField(const analysis::CReadOnlyFile& file, int first, int count, size_t fieldOffset, int32_t* out)
{
    std::vector<uint8_t> block(static_cast<size_t>(std::min(count, kBlockRecords)) * BeatRecord::kSize);
    int done = 0;
    while (done < count) {
        const int want = std::min(count - done, kBlockRecords);
        const int64_t got = file.ReadAt((first + static_cast<int64_t>(done)) * kRecordBytes, block.data(),
                                        static_cast<size_t>(want) * BeatRecord::kSize);
        const int whole = got > 0 ? static_cast<int>(got / kRecordBytes) : 0;
        for (int i = 0; i < whole; ++i)
            out[done + i] = le::GetI32(block.data(), static_cast<size_t>(i) * BeatRecord::kSize + fieldOffset);
        done += whole;
        if (whole < want)
            break;
    }
    return done;
}

} // namespace

CCalcHRV::CCalcHRV(int leadCount, const CasePaths& paths)
    : m_paths(paths), m_beatFile(paths.beats[kWilsonLeads]), m_spectrum(kSpectrumPoints, 0.0f), m_leadCount(leadCount)
{}

CCalcHRV::~CCalcHRV() = default;

void CCalcHRV::Calculate()
{
    ReadSummary();
    m_rrCount = std::max(m_beatCount - 1, 0);
    m_diffCount = std::max(m_beatCount - 2, 0);
    m_rr.assign(static_cast<size_t>(m_rrCount), 0);
    m_diff.assign(static_cast<size_t>(m_diffCount), 0);
    BuildRRSeries();
    CalcTimeDomain();
    CalcPNN();
    CalcSpectrum();
    CalcBandPowers();
    BuildRRHistogram();
    BuildDiffHistogram();
    FillHeader();
}

void CCalcHRV::ReadSummary()
{
    const std::string& summaryPath = m_paths.summary[kWilsonLeads];
    CaseSummary summary;
    if (!ReadCaseSummary(summaryPath, summary)) {
        CCalcCom com(m_leadCount, m_paths);
        com.Calc(m_beatFile, m_paths.filtered[kWilsonLeads], "Wilson");
        com.SaveSummary(summaryPath);
        // A summary that cannot be stored is still the right one to use.
        if (!ReadCaseSummary(summaryPath, summary))
            summary = com.Summary();
    }
    // A summary left from an earlier analysis may count more beats than
    // the file now holds; only records that exist are used.
    const int64_t length = analysis::FileLength(m_beatFile);
    const int64_t records = length > 0 ? length / kRecordBytes : 0;
    m_beatCount = static_cast<int>(std::clamp<int64_t>(summary.m_nBeats, 0, records));
}

void CCalcHRV::BuildRRSeries()
{
    if (m_beatCount < 2)
        return;
    analysis::CReadOnlyFile file;
    if (!file.Open(m_beatFile))
        return;
    std::vector<int32_t> positions(static_cast<size_t>(m_beatCount), 0);
    const int read = ReadRecordField(file, 0, m_beatCount, kPositionOffset, positions.data());
    file.Close();
    // Intervals past a short read stay 0, like the rest of an unread series.
    for (int i = 1; i < read; ++i)
        m_rr[static_cast<size_t>(i - 1)] = static_cast<int16_t>(static_cast<uint32_t>(positions[i] - positions[i - 1]));

    int64_t tenths = 0;
    for (int16_t rr : m_rr)
        tenths += rr / 10;
    m_meanRR = static_cast<int>(10 * (tenths / m_rrCount));
    for (int i = 0; i < m_diffCount; ++i)
        m_diff[static_cast<size_t>(i)] =
            static_cast<int16_t>(m_rr[static_cast<size_t>(i) + 1] - m_rr[static_cast<size_t>(i)]);
}

void CCalcHRV::CalcTimeDomain()
{
    const int n = std::min(m_beatCount, kTimeDomainBeats);
    double s1 = 0.0;
    double s2 = 0.0;
    double s3 = 0.0;
    for (int i = 0; i < n - 2; ++i) {
        const int64_t rr = m_rr[static_cast<size_t>(i)];
        const int64_t next = m_rr[static_cast<size_t>(i) + 1];
        s1 += static_cast<double>((rr - m_meanRR) * (rr - m_meanRR));
        s2 += static_cast<double>((next - rr) * (next - rr));
        s3 += static_cast<double>((m_meanRR - next) * (m_meanRR - next));
    }
    const double d = std::max(n - 1, 1);
    m_params[kHrvSDNN] = std::sqrt(s1 / d);
    m_params[kHrvRMSSD] = std::sqrt(s2 / d);
    m_params[kHrvSDSD] = std::sqrt(s3 / d);
}

void CCalcHRV::CalcPNN()
{
    for (int t = 0; t < 7; ++t) {
        int count = 0;
        for (int16_t d : m_diff) {
            if (d >= kPnnThresholds_ms[t])
                ++count;
        }
        m_params[kHrvPNN10 + t] = count == 0 ? 0.0 : static_cast<double>(count) / m_beatCount * 100.0;
    }
}

void CCalcHRV::CalcSpectrum()
{
    if (m_beatCount <= 0)
        return;
    const int count = std::min(m_beatCount, kSpectrumMaxBeats);
    analysis::CReadOnlyFile file;
    if (!file.Open(m_beatFile))
        return;
    std::vector<int32_t> fields(static_cast<size_t>(count), 0);
    ReadRecordField(file, 0, count, kRROffset, fields.data());
    file.Close();
    std::vector<int16_t> series(fields.size());
    for (size_t i = 0; i < fields.size(); ++i)
        series[i] = static_cast<int16_t>(static_cast<uint32_t>(fields[i]));
    ComputeArSpectrum(series.data(), count, m_spectrum.data(), kSpectrumPoints, 1.0, 10);
}

void CCalcHRV::CalcBandPowers()
{
    const int k1 = BandBin(kVlfLow_Hz);
    const int k2 = BandBin(kLfLow_Hz);
    const int k3 = BandBin(kHfLow_Hz);
    const int k4 = BandBin(kHfHigh_Hz);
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
    m_params[kHrvTotalPower] = total / (k4 - k1) * (kHfHigh_Hz - kVlfLow_Hz);
    m_params[kHrvVLF] = vlf / (k2 - k1) * (kLfLow_Hz - kVlfLow_Hz);
    m_params[kHrvLF] = lf / (k3 - k2) * (kHfLow_Hz - kLfLow_Hz);
    m_params[kHrvHF] = hf / (k4 - k3) * (kHfHigh_Hz - kHfLow_Hz);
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
    if (out)
        std::copy_n(m_spectrum.begin(), m_spectrumCount, out);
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
