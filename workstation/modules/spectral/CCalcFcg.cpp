/*
 * Turns the interleaved raw samples of a case into averaged power spectra, a heart-rate bin,
 * harmonic peaks and a score per lead; a second path turns the full spectra of two leads into
 * their transfer, coherence, impulse and correlation curves. Results stay in the object's members,
 * so order matters: power spectra before the fundamental, the fundamental before the peaks, the
 * peaks before the scores, and loaded spectra before the pair curves. Finding texts are chosen
 * from the scores. View parameters and conclusion are saved together as one staged set.
 */
#include "workstation/modules/spectral/CCalcFcg.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/analysis/CAnalysisReporter.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/analysis/LittleEndian.h"
#include "workstation/analysis/MeasureRecords.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/Spectrum.h"
#include "workstation/settings/CSystemSettingStore.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <utility>

namespace {

constexpr int kMidScale = 2048;
// 1 / 409.6: counts to the unit the spectra are kept in.
constexpr float kCountScale = 0.00244140625f;
constexpr int kBaselineWindow = 400;
constexpr float kBaselineRate = 1600.0f;
constexpr int kBytesPerSample = 2;
// In bins of 0.244 Hz this range is 0.73 to 2.93 Hz, or about 44 to 176 beats per minute.
constexpr int kFundamentalMin = 3;
constexpr int kFundamentalMax = 12;
constexpr int kPeakListSize = 10;
constexpr int kFundamentalHarmonics = 6;
// Bins of the 4096-point spectra, and how far from the analysis's mean
// rate a fundamental may lie before the rate decides.
constexpr double kBinWidth_Hz = 1000.0 / 4096.0;
constexpr double kRateBinTolerance = 1.5;
// Also the index of lag 0 in the impulse curve: 143 lags before it and 143 after make the 287
// points.
constexpr int kImpulseHalf = 143;
constexpr int kCrossCorrHalf = 1500;
constexpr double kPi = 3.14159265358979323846;

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Gives 50 at the knee, where the straight branches in TryLeadScore also reach 50, so the two meet
// without a jump. Each tenfold step in value then adds the slope: with knee 0.5 and slope -20, a
// value of 5 gives 30.
double Log10Term(double value, double knee, double slope)
{
    return 50.0 + slope * std::log10(value / knee);
}

struct FindingRule {
    std::vector<const char*> leads; // each must be abnormal
    const char* prefix;             // lead name written before the text
    const char* key;
};

// FindingsImage takes the first rule that matches, so order matters: with V1 to V4 abnormal the
// V1, V2, V3 rule matches too, and the four-lead rule must come before it. Names must be spelled
// as in kFcgFindingNames or a rule cannot match.
const FindingRule kFindingRules[] = {
    {{"V1", "V2", "V3", "V4"}, "", "IDS_TXT_1001"},
    {{"V2", "V3", "V4", "V5"}, "", "IDS_TXT_1002"},
    {{"II", "aVF", "V1", "V2"}, "", "IDS_TXT_1003"},
    {{"I", "aVL", "V3", "V4", "V5", "V6"}, "", "IDS_TXT_1004"},
    {{"I", "aVR", "V5", "V6"}, "", "IDS_TXT_1005"},
    {{"I", "aVR", "aVF", "V6"}, "I", "IDS_TXT_1006"},
    {{"II", "aVR", "aVF"}, "II", "IDS_TXT_1006"},
    {{"III", "aVL", "aVF"}, "III", "IDS_TXT_1006"},
    {{"I", "II", "aVR", "V5"}, "aVR", "IDS_TXT_1006"},
    {{"I", "III", "aVL"}, "aVL", "IDS_TXT_1006"},
    {{"III", "II", "aVF"}, "aVF", "IDS_TXT_1006"},
    {{"V1", "V2", "V6"}, "V1", "IDS_TXT_1006"},
    {{"V1", "V2", "V3"}, "V2", "IDS_TXT_1006"},
    {{"V3", "V2", "V4"}, "V3", "IDS_TXT_1006"},
    {{"V3", "V4", "V5"}, "V4", "IDS_TXT_1006"},
    {{"V4", "V5", "V6"}, "V5", "IDS_TXT_1006"},
    {{"V1", "V5", "V6"}, "V6", "IDS_TXT_1006"},
    {{"V1", "V2"}, "", "IDS_TXT_1007"},
    {{"II", "aVF"}, "", "IDS_TXT_1008"},
};
constexpr const char* kNoFindingKey = "IDS_TXT_1009";

} // namespace

FcgParamHeader FcgParamHeader::Defaults()
{
    FcgParamHeader h;
    h.m_nFundamental = -1;
    h.m_dScale = 10.0;
    h.m_nLeadA = 10;
    h.m_nLeadB = 1;
    return h;
}

void FcgParamHeader::Encode(uint8_t* out) const
{
    le::PutI32(out, 0, m_nFundamental);
    le::PutI32(out, 4, m_nReserved);
    uint64_t bits = 0;
    std::memcpy(&bits, &m_dScale, sizeof bits);
    le::PutU32(out, 8, static_cast<uint32_t>(bits));
    le::PutU32(out, 12, static_cast<uint32_t>(bits >> 32));
    le::PutI32(out, 16, m_nLeadA);
    le::PutI32(out, 20, m_nLeadB);
}

// Values come back unchecked: SetFundamental refuses a bin out of range, and CalcCrossSpectrum
// computes nothing for a lead out of range.
FcgParamHeader FcgParamHeader::Decode(const uint8_t* in)
{
    FcgParamHeader h;
    h.m_nFundamental = le::GetI32(in, 0);
    h.m_nReserved = le::GetI32(in, 4);
    const uint64_t bits = le::GetU32(in, 8) | (static_cast<uint64_t>(le::GetU32(in, 12)) << 32);
    std::memcpy(&h.m_dScale, &bits, sizeof bits);
    h.m_nLeadA = le::GetI32(in, 16);
    h.m_nLeadB = le::GetI32(in, 20);
    return h;
}

void FcgFindingEntry::Encode(uint8_t* out) const
{
    le::PutI32(out, 0, m_nPosition);
    le::PutI32(out, 4, m_nNormal);
}

FcgFindingEntry FcgFindingEntry::Decode(const uint8_t* in)
{
    return {le::GetI32(in, 0), le::GetI32(in, 4)};
}

std::string ReadFcgFindingText(const std::string& path)
{
    std::string data;
    if (ReadWholeFile(path, data) != FileReadResult::Ok || data.size() <= kFcgFindingTableSize)
        return {};
    return data.substr(kFcgFindingTableSize);
}

bool WriteFcgConclusion(const std::string& path, const std::string& text, std::string* error)
{
    if (path.empty()) {
        if (error != nullptr)
            *error = "FcgDiag.kdx has no path";
        return false;
    }
    std::string data;
    if (ReadWholeFile(path, data) != FileReadResult::Ok)
        data.clear();
    // The lead-circle table stays as it is (zeros in a new file); the text
    // after it is the conclusion, nothing when it is empty.
    data.resize(kFcgFindingTableSize, '\0');
    // The resize has cut off the old conclusion as well as padding a short file, so texts do not
    // pile up: a 300-byte file becomes 208 bytes plus the new text.
    data += text;
    return WriteFileAtomically(path, data, error);
}

CCalcFcg::CCalcFcg(int leads, const CasePaths& paths) : m_paths(paths)
{
    AllocateTables();
    Init(leads);
}

CCalcFcg::CCalcFcg(int leads, std::shared_ptr<CCaseReadState> state)
    : CCalcFcg(leads, state != nullptr ? CCaseReadStateDoor::Paths(*state) : CasePaths {})
{
    m_case = std::move(state);
}

// Changes the paths and the state alone. Samples, spectra and length divisor still belong to the
// case before until Init drops or recomputes them.
void CCalcFcg::UseCase(std::shared_ptr<CCaseReadState> state)
{
    m_paths = state != nullptr ? CCaseReadStateDoor::Paths(*state) : CasePaths {};
    m_case = std::move(state);
}

CCalcFcg::CCalcFcg()
{
    AllocateTables();
}

CCalcFcg::~CCalcFcg() = default;

void CCalcFcg::AllocateTables()
{
    // The full spectra's rows (64 KB each) come with the first spectra
    // loaded, one per lead, not 18 of them with every object.
    m_fImpulseFull.assign(kFullPoints, 0.0f);
    for (auto& row : m_fPower)
        row.fill(0.0f);
}

void CCalcFcg::Init(int leads)
{
    m_nLeads = leads;
    m_nLeadA = 10;
    m_nLeadB = 1;
    m_dScale = 10.0;
    m_bInverted.fill(false);
    m_pImpulse.reset();
    // Blocks CalcCrossSpectrum until spectra of the new case are loaded; the emptied samples make
    // LoadPairSpectra read the recording again instead of reusing the old one.
    m_bSpectraLoaded = false;
    m_samples.clear();
    const int64_t length = analysis::FileLength(m_paths.raw[kWilsonLeads]);
    const int64_t needed = static_cast<int64_t>(leads) * kFullPoints * kBytesPerSample;
    // For 12 leads 393216 bytes are needed. A shorter file halves the transform to 8192 points,
    // which doubles the bin width, so the curves need 205 points instead of 410 to end at the same
    // 25 Hz.
    m_nLengthDivisor = length >= 0 && length < needed ? 2 : 1;
    m_nPhaseCount = m_nLogMagCount = m_nCoherenceCount = kCurvePoints / m_nLengthDivisor;
    m_nCrossCorrCount = kCrossCorrPoints;
    m_nImpulseCount = kImpulsePoints;
}

int CCalcFcg::UsableLeads() const
{
    return m_nLeads >= 1 && m_nLeads <= kMaxLeads ? m_nLeads : 0;
}

bool CCalcFcg::HasEnoughData() const
{
    const int leads = UsableLeads();
    const int64_t length = analysis::FileLength(m_paths.raw[kWilsonLeads]);
    return leads > 0 && length >= static_cast<int64_t>(leads) * kFullPoints * kBytesPerSample;
}

int CCalcFcg::ReadEcgBlock(int offset, int length, int16_t* buffer, int bufferSize) const
{
    if (!buffer || bufferSize < 0)
        return -3;
    // Cleared before the request is checked, so a refused or failed read leaves zeros instead of
    // old samples. Sizes and offsets here are bytes, though the buffer holds 16-bit values.
    std::memset(buffer, 0, static_cast<size_t>(bufferSize));
    if (offset < 0 || length < 0 || length > bufferSize)
        return -3;
    analysis::CReadOnlyFile file;
    if (!file.Open(m_paths.raw[kWilsonLeads]))
        return 0;
    if (file.Length() < static_cast<int64_t>(offset) + length)
        return -1;
    auto* bytes = reinterpret_cast<uint8_t*>(buffer);
    const int64_t got = file.ReadAt(offset, bytes, static_cast<size_t>(length));
    // The samples are stored little-endian; turn them into host values in
    // place (each sample reads its own two bytes before it is written).
    const int64_t arrived = std::max<int64_t>(got, 0);
    // A lone last byte is not converted: when 5 of 8 bytes arrive, two samples are turned and the
    // result is -2.
    for (int64_t i = 0; i + 1 < arrived; i += 2)
        buffer[i / 2] = le::GetI16(bytes, static_cast<size_t>(i));
    return got == length ? 1 : -2;
}

// The mean runs over a ring of 400 samples that starts as zeros and is divided by 400 from the
// start, so it builds up over the first 400 samples. The baseline then follows the mean by one
// count plus 1/1600 of the gap per sample: from 0 towards a mean of 16 the first step is 1.01.
// Near the mean the fixed count makes it swing around it by up to about one count.
void CCalcFcg::RemoveBaseline(float* x, int n)
{
    if (!x || n <= 0)
        return;
    float ring[kBaselineWindow] = {};
    float sum = 0.0f;
    int pos = 0;
    float baseline = 0.0f;
    for (int i = 0; i < n; ++i) {
        sum += x[i] - ring[pos];
        // Must keep the raw value, before the subtraction below; otherwise the sum would later
        // drop something other than what it added.
        ring[pos] = x[i];
        const float mean = sum / static_cast<float>(kBaselineWindow);
        if (baseline != mean) {
            if (baseline < mean)
                baseline += (mean - baseline) / kBaselineRate + 1.0f;
            else
                baseline += (mean - baseline) / kBaselineRate - 1.0f;
        }
        x[i] -= baseline;
        pos = (pos + 1) % kBaselineWindow;
    }
}

// Multiplies by the conjugate of the denominator: (1+2i)/(1+i) gives 3/2 and 1/2. The inputs of a
// bin are copied before its outputs are written, so output arrays may be the input arrays.
void CCalcFcg::DivideSpectra(const float* numRe, const float* numIm, const float* denRe, const float* denIm,
                             float* outRe, float* outIm, int n)
{
    if (!numRe || !numIm || !denRe || !denIm || !outRe || !outIm)
        return;
    for (int k = 0; k < n; ++k) {
        const float a = numRe[k], b = numIm[k], c = denRe[k], d = denIm[k];
        const float den = c * c + d * d;
        outRe[k] = (a * c + b * d) / den;
        outIm[k] = (b * c - a * d) / den;
    }
}

void CCalcFcg::Analyse()
{
    CalcHarmonicSpectrum();
    CalcLeadScores();
}

void CCalcFcg::CalcHarmonicSpectrum()
{
    const int leads = UsableLeads();
    if (leads == 0)
        return;
    const int blockValues = leads * kBlockSamples;
    const int blockBytes = blockValues * kBytesPerSample;
    std::vector<int16_t> block(static_cast<size_t>(blockValues));
    std::vector<float> re(kBlockSamples), im(kBlockSamples);
    std::vector<float> accumulator(static_cast<size_t>(leads) * kBlockSamples, 0.0f);
    const CFftPlan forward(kBlockSamples, kFftForward);

    int blocksRead = 0;
    // Stops at the first block that is not whole: a 10 s recording holds 10000 samples per lead
    // and gives two blocks.
    for (int b = 0; b < kBlockCount; ++b) {
        if (ReadEcgBlock(b * blockBytes, blockBytes, block.data(), blockBytes) != 1)
            break;
        ++blocksRead;
        for (int l = 0; l < leads; ++l) {
            for (int k = 0; k < kBlockSamples; ++k)
                re[k] = static_cast<float>(block[static_cast<size_t>(k) * leads + l] - kMidScale);
            RemoveBaseline(re.data(), kBlockSamples);
            // Scaling must follow the baseline removal, whose fixed step of one is meant in
            // counts.
            for (int k = 0; k < kBlockSamples; ++k)
                re[k] *= kCountScale;
            std::fill(im.begin(), im.end(), 0.0f);
            forward.Transform(re.data(), im.data());
            float* acc = &accumulator[static_cast<size_t>(l) * kBlockSamples];
            for (int k = 0; k < kBlockSamples; ++k)
                acc[k] += re[k] * re[k] + im[k] * im[k];
        }
    }
    // The mean over the blocks that were read: a recording of one block has
    // a spectrum too (dividing by one block less left it all zero).
    const float divisor = static_cast<float>(blocksRead) * kBlockSamples;
    for (int l = 0; l < leads; ++l) {
        const float* acc = &accumulator[static_cast<size_t>(l) * kBlockSamples];
        // Bins below 3 (under 0.73 Hz) are forced to zero, which keeps slow drift out of the peak
        // search. FindFundamental relies on bin 0 being zero as its floor for a peak. The second
        // test avoids dividing zero by zero when no block was read.
        for (int k = 0; k < kPowerBins; ++k)
            m_fPower[l][k] = (k < 3 || blocksRead == 0) ? 0.0f : acc[k] / divisor;
    }
    m_nFundamental = FindFundamental();
    FindHarmonicPeaks();
}

// Each lead lists its strongest bin and then its nine strongest local peaks. Every listed bin from
// 3 to 12 is a candidate, and its count is the number of listed peaks, over all leads, that lie on
// one of its first six multiples. The best count wins unless the stored mean heart rate
// contradicts it.
int CCalcFcg::FindFundamental() const
{
    const int leads = UsableLeads();
    std::vector<int> candidates;
    std::vector<std::array<int, kPeakListSize>> lists(static_cast<size_t>(leads));
    for (int l = 0; l < leads; ++l) {
        const auto& p = m_fPower[l];
        auto& list = lists[l];
        list.fill(0);
        int best = 0;
        for (int k = 1; k < kPowerBins; ++k)
            if (p[k] > p[0] && (best == 0 || p[k] > p[best]))
                best = k;
        // The strongest bin need not be a local peak, so the last bin can be listed here; the
        // search below needs a neighbour on both sides.
        list[0] = best;
        for (int e = 1; e < kPeakListSize; ++e) {
            int peak = 0;
            for (int k = 1; k < kPowerBins - 1; ++k) {
                if (!(p[k] > p[k - 1] && p[k] > p[k + 1] && p[k] > p[0]))
                    continue;
                if (std::find(list.begin(), list.begin() + e, k) != list.begin() + e)
                    continue;
                if (peak == 0 || p[k] > p[peak])
                    peak = k;
            }
            list[e] = peak;
        }
        for (int entry : list)
            if (std::find(candidates.begin(), candidates.end(), entry) == candidates.end())
                candidates.push_back(entry);
    }

    int result = 0;
    int bestCount = 0;
    std::vector<std::pair<int, int>> counted; // candidate, count
    for (int c : candidates) {
        // Also drops the 0 that marks an unfilled list place. Such zeros add nothing to a count
        // either, since the lowest multiple is 3 and the reach is one bin.
        if (c < kFundamentalMin || c > kFundamentalMax)
            continue;
        // Candidate 5 has the multiples 5, 10, 15, 20, 25 and 30: listed peaks at 5, 11 and 14
        // count one each, a peak at 17 counts nothing. Multiples are at least 3 bins apart, so a
        // peak is counted once at most per candidate.
        int count = 0;
        for (const auto& list : lists)
            for (int entry : list)
                for (int h = 1; h <= kFundamentalHarmonics; ++h)
                    if (std::abs(entry - h * c) <= 1)
                        ++count;
        counted.emplace_back(c, count);
        // On a tie the earlier candidate stays; candidates stand in lead order, each lead's
        // strongest bin first.
        if (count > bestCount) {
            bestCount = count;
            result = c;
        }
    }

    // The harmonic count favours twice the heart rate when the QRS power
    // lies beyond the sixth harmonic of the true line (slow rates, one bin
    // of 0.244 Hz between lines). The analysis's mean rate says where the
    // line is: a winner away from it gives way to the best-counted
    // candidate beside it.
    CaseSummary summary;
    if (!ReadCaseSummary(m_paths.summary[kWilsonLeads], summary) || summary.m_nMeanHR <= 0)
        return result;
    // 60 beats per minute are 1 Hz or bin 4.096, so bins 3, 4 and 5 are near enough. A winner at
    // bin 8 then gives way to the best-counted of these, or stays when none of them is a
    // candidate.
    const double rateBin = summary.m_nMeanHR / 60.0 / kBinWidth_Hz;
    if (result != 0 && std::fabs(result - rateBin) <= kRateBinTolerance)
        return result;
    int nearCount = 0;
    int nearResult = 0;
    for (const auto& [c, count] : counted)
        if (count > nearCount && std::fabs(c - rateBin) <= kRateBinTolerance) {
            nearCount = count;
            nearResult = c;
        }
    return nearResult != 0 ? nearResult : result;
}

void CCalcFcg::FindHarmonicPeaks()
{
    const int leads = UsableLeads();
    for (int l = 0; l < leads; ++l) {
        for (int h = 1; h <= kHarmonics; ++h) {
            // Four bins are searched, from two below the multiple to one above: fundamental 5 and
            // harmonic 2 give bins 8 to 11. With fundamental 20 the sixth harmonic would start at
            // bin 118, past the last bin 102, so the range is empty and the peak is 0. Fundamental
            // 0 reaches bins 0 and 1, which are zero, and so leads to no score.
            const int from = std::max(0, h * m_nFundamental - 2);
            const int to = std::min(kPowerBins - 1, h * m_nFundamental + 1);
            float peak = 0.0f;
            bool any = false;
            for (int k = from; k <= to; ++k) {
                if (!any || m_fPower[l][k] > peak)
                    peak = m_fPower[l][k];
                any = true;
            }
            m_fHarmonic[l][h - 1] = any ? peak : 0.0f;
        }
    }
}

int CCalcFcg::LeadScore(int lead) const
{
    int score = 0;
    return TryLeadScore(lead, score) ? score : 0;
}

bool CCalcFcg::TryLeadScore(int lead, int& score) const
{
    score = 0;
    if (lead < 0 || lead >= UsableLeads())
        return false;
    // The score is the mean of six terms. With peaks 0.5, 0.375, 0.5 and 0.125 for harmonics 1 to
    // 4 and 0.375 as the strongest of 5 to 8, the terms are 50, 50, 50, 50, 1.25 and 92.5; their
    // mean of 48.96 is cut to 48, which still counts as normal.
    const auto& hv = m_fHarmonic[lead];
    const double h1 = hv[0], h2 = hv[1], h3 = hv[2], h4 = hv[3];
    // The ratio terms divide by the first harmonic: without one (an empty
    // spectrum, or a fundamental below bin 3) there is no score to give.
    if (!(h1 > 0.0) || !std::isfinite(h1))
        return false;
    const double high = std::max({static_cast<double>(hv[4]), static_cast<double>(hv[5]), static_cast<double>(hv[6]),
                                  static_cast<double>(hv[7])});
    // A second harmonic of 75% of the first gives 50; the next term treats the strongest higher
    // harmonic alike.
    const double t1 = 50.0 * (h2 / h1) / 0.75;
    const double t2 = 50.0 * (high / h1) / 0.75;
    const double t3 = h1 <= 0.5 ? 100.0 - 100.0 * h1 : Log10Term(h1, 0.5, -20.0);
    const double t4 = h3 <= 0.5 ? 100.0 - 100.0 * h3 : Log10Term(h3, 0.5, -20.0);
    const double s = h1 + h2 + h3 + h4;
    const double t5 = s <= 60.0 ? (50.0 / 60.0) * s : Log10Term(s, 60.0, 20.0);
    const double t6 = s <= 10.0 ? 100.0 - 5.0 * s : Log10Term(s, 10.0, -20.0);
    const double mean = (t1 + t2 + t3 + t4 + t5 + t6) / 6.0;
    // Must come before the conversion below: a NaN passes the test against 100 and has no defined
    // integer value.
    if (std::isnan(mean))
        return false;
    if (mean > 100.0) {
        score = 100;
        return true;
    }
    // Truncation toward zero; the floor keeps the conversion defined.
    score = static_cast<int>(std::max(mean, static_cast<double>(std::numeric_limits<int>::min())));
    return true;
}

void CCalcFcg::CalcLeadScores()
{
    // Without the file the scores stay as they were. In a new object they are 0, which
    // FindingsImage takes as normal.
    if (!FileExists(m_paths.fcgParam))
        return;
    const int leads = UsableLeads();
    // A failed lead gets score 0, so m_bScored is what tells it from a lead that really scored 0.
    for (int l = 0; l < leads; ++l)
        m_bScored[l] = TryLeadScore(l, m_nScore[l]);
}

bool CCalcFcg::SetFundamental(int bin)
{
    if (bin < kMinFundamental || bin > kMaxFundamental)
        return false;
    m_nFundamental = bin;
    FindHarmonicPeaks();
    return true;
}

bool CCalcFcg::ApplySavedFundamental(const FcgParamHeader& header)
{
    if (header.m_nFundamental == -1 || header.m_nFundamental == m_nFundamental)
        return false;
    if (!SetFundamental(header.m_nFundamental))
        return false;
    // The peaks have moved with the fundamental, so scores made before no longer match them.
    CalcLeadScores();
    return true;
}

bool CCalcFcg::LoadSpectra()
{
    return LoadSpectraOf(-1, -1, true);
}

bool CCalcFcg::LoadPairSpectra()
{
    return LoadSpectraOf(m_nLeadA, m_nLeadB, m_samples.empty());
}

bool CCalcFcg::LoadSpectraOf(int leadA, int leadB, bool read)
{
    const bool all = leadA < 0 && leadB < 0;
    const int leads = UsableLeads();
    if (leads == 0)
        return false;
    const int n = FullPoints();
    const int values = leads * n;
    // A changed lead count or length divisor makes the kept samples the wrong size, and they are
    // read again even when the caller did not ask.
    if (read || m_samples.size() != static_cast<size_t>(values)) {
        std::vector<int16_t> samples(static_cast<size_t>(values));
        // Spectra of a zero-filled buffer would look like a flat recording:
        // a failed read keeps what was there and says so.
        if (ReadEcgBlock(0, values * kBytesPerSample, samples.data(), values * kBytesPerSample) != 1) {
            if (m_reporter)
                m_reporter->ShowMessage("IDS_TXT_433");
            return false;
        }
        m_samples = std::move(samples);
    }
    const std::vector<int16_t>& samples = m_samples;
    if (m_fSpecRe.size() < static_cast<size_t>(leads)) {
        m_fSpecRe.resize(static_cast<size_t>(leads));
        m_fSpecIm.resize(static_cast<size_t>(leads));
    }
    std::vector<float> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
    const CFftPlan forward(n, kFftForward);
    for (int l = 0; l < leads; ++l) {
        if (!all && l != leadA && l != leadB)
            continue;
        for (int k = 0; k < n; ++k) {
            const float x = static_cast<float>(samples[static_cast<size_t>(k) * leads + l] - kMidScale);
            // The sign goes in before the transform, so a change of m_bInverted shows in the
            // curves only after the spectra are loaded again.
            re[k] = m_bInverted[l] ? -x : x;
        }
        RemoveBaseline(re.data(), n);
        std::fill(im.begin(), im.end(), 0.0f);
        forward.Transform(re.data(), im.data());
        for (int k = 0; k < n; ++k) {
            m_fSpecRe[l][k] = re[k] * kCountScale;
            m_fSpecIm[l][k] = im[k] * kCountScale;
        }
    }
    // Does not tell which rows are filled. After a pair load the other rows may still be zero or
    // hold older spectra, so a new choice of leads needs LoadPairSpectra before CalcCrossSpectrum.
    m_bSpectraLoaded = true;
    return true;
}

void CCalcFcg::CalcCrossSpectrum()
{
    const int leads = UsableLeads();
    if (!m_bSpectraLoaded || m_nLeadA < 0 || m_nLeadA >= leads || m_nLeadB < 0 || m_nLeadB >= leads)
        return;
    const int n = FullPoints();
    const int curve = kCurvePoints / m_nLengthDivisor;
    m_fPhase.fill(0.0f);
    m_fLogMag.fill(0.0f);
    m_fCoherence.fill(0.0f);
    m_fCrossCorr.fill(0.0f);
    std::fill(m_fImpulseFull.begin(), m_fImpulseFull.end(), 0.0f);

    const float* aRe = m_fSpecRe[m_nLeadA].data();
    const float* aIm = m_fSpecIm[m_nLeadA].data();
    const float* bRe = m_fSpecRe[m_nLeadB].data();
    const float* bIm = m_fSpecIm[m_nLeadB].data();
    std::vector<float> hRe(static_cast<size_t>(n)), hIm(static_cast<size_t>(n));
    DivideSpectra(bRe, bIm, aRe, aIm, hRe.data(), hIm.data(), n);

    for (int k = 0; k < curve; ++k) {
        // The two-argument arctangent keeps the quadrant: -180 .. +180.
        m_fPhase[k] =
            static_cast<float>(std::atan2(static_cast<double>(hIm[k]), static_cast<double>(hRe[k])) * 180.0 / kPi);
        const double magnitude = std::sqrt(static_cast<double>(hRe[k]) * hRe[k] + static_cast<double>(hIm[k]) * hIm[k]);
        // A gain of 0.01 gives 0 and a gain of 1 gives ln 100, about 4.6.
        m_fLogMag[k] = static_cast<float>(std::log(magnitude / 0.01));
        // Taken from one spectrum per lead without averaging, so the result is the absolute cosine
        // of the phase difference in this bin: 1 for leads in phase or opposed, 0 for leads 90
        // degrees apart.
        const double dot = static_cast<double>(aRe[k]) * bRe[k] + static_cast<double>(aIm[k]) * bIm[k];
        const double powerA = static_cast<double>(aRe[k]) * aRe[k] + static_cast<double>(aIm[k]) * aIm[k];
        const double powerB = static_cast<double>(bRe[k]) * bRe[k] + static_cast<double>(bIm[k]) * bIm[k];
        m_fCoherence[k] = static_cast<float>(std::fabs(dot) / std::sqrt(powerA * powerB));
    }

    // The transform works in place and overwrites the transfer function, so the phase and
    // magnitude curves have to be finished before it.
    const CFftPlan inverse(n, kFftInverse);
    inverse.Transform(hRe.data(), hIm.data());
    std::copy(hRe.begin(), hRe.end(), m_fImpulseFull.begin());
    // Frees the previous buffer: a raw pointer taken from it is no longer valid after this call.
    m_pImpulse = std::make_unique<float[]>(kImpulsePoints);
    m_fImpulseMax = 0.0f;
    for (int i = 0; i < kImpulsePoints; ++i) {
        // Negative lags stand at the end of the transform's output. With 16384 points, index 0
        // takes element 16241 (lag -143), index 143 takes element 0 and index 286 takes element
        // 143. The cross-correlation below is unwrapped the same way around index 1500.
        const float v = i < kImpulseHalf ? hRe[static_cast<size_t>(n - kImpulseHalf + i)]
                                         : hRe[static_cast<size_t>(i - kImpulseHalf)];
        m_pImpulse[i] = v;
        m_fImpulseMax = std::max(m_fImpulseMax, std::fabs(v));
    }

    std::vector<float> cRe(static_cast<size_t>(n)), cIm(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        // Lead A times the conjugate of lead B, over all n bins and not just the curve's 410.
        cRe[k] = aRe[k] * bRe[k] + aIm[k] * bIm[k];
        cIm[k] = aIm[k] * bRe[k] - aRe[k] * bIm[k];
    }
    inverse.Transform(cRe.data(), cIm.data());
    m_fCrossCorrMax = 0.0f;
    for (int i = 0; i < kCrossCorrPoints; ++i) {
        const float v = i < kCrossCorrHalf ? cRe[static_cast<size_t>(n - kCrossCorrHalf + i)]
                                           : cRe[static_cast<size_t>(i - kCrossCorrHalf)];
        m_fCrossCorr[i] = v;
        m_fCrossCorrMax = std::max(m_fCrossCorrMax, std::fabs(v));
    }

    m_nPhaseCount = m_nLogMagCount = m_nCoherenceCount = curve;
    m_nImpulseCount = kImpulsePoints;
    m_nCrossCorrCount = kCrossCorrPoints;
}

bool CCalcFcg::WriteFindings(std::string* error)
{
    return WriteFindings(g_language, error);
}

std::string CCalcFcg::FindingsImage(const CLanguage& language) const
{
    std::string image(kFcgFindingTableSize, '\0');
    std::set<std::string> abnormal;
    for (int i = 0; i < kFcgFindingCount; ++i) {
        // A name with a minus sign shares the lead of its opposite, so V1 and -V1 are normal or
        // abnormal together. The rules use the unsigned names alone.
        const int lead = kFcgFindingLeads[i];
        const bool normal = m_nScore[lead] <= kAbnormalScore;
        FcgFindingEntry {i % 13, normal ? 1 : 0}.Encode(reinterpret_cast<uint8_t*>(image.data()) +
                                                        static_cast<size_t>(i) * FcgFindingEntry::kSize);
        if (!normal)
            abnormal.insert(kFcgFindingNames[i]);
    }
    std::string text;
    bool matched = false;
    // With V1, V2 and V6 abnormal and the rest normal, the first rule to match has prefix V1, and
    // the text becomes V1 followed by the language's text of IDS_TXT_1006.
    for (const FindingRule& rule : kFindingRules) {
        if (std::all_of(rule.leads.begin(), rule.leads.end(),
                        [&](const char* name) { return abnormal.count(name) != 0; })) {
            text = std::string(rule.prefix) + language.GetString(rule.key);
            matched = true;
            break;
        }
    }
    if (!matched)
        text = language.GetString(kNoFindingKey);
    return image + text;
}

std::string CCalcFcg::FindingsText(const CLanguage& language) const
{
    return FindingsImage(language).substr(kFcgFindingTableSize);
}

bool CCalcFcg::WriteFindings(const CLanguage& language, std::string* error)
{
    // Cleared first, so that text left from an earlier call is not taken for a failed write when
    // the findings are off.
    if (error != nullptr)
        error->clear();
    if (CSystemSettingStore::SetFcgCondition == 0 || m_paths.fcgDiag.empty())
        return false;
    std::string why;
    if (WriteFileAtomically(m_paths.fcgDiag, FindingsImage(language), &why))
        return true;
    // Never empty: an empty error means the findings are off.
    if (error != nullptr)
        *error = why.empty() ? "cannot write " + m_paths.fcgDiag : why;
    return false;
}

double CCalcFcg::ReadMeasureAngle() const
{
    const int leads = UsableLeads();
    analysis::CReadOnlyFile file;
    if (leads == 0 || !file.Open(m_paths.diagnose[kWilsonLeads]))
        return 0.0;
    uint8_t bytes[GlobalMeasure::kSize];
    if (file.ReadAt(DiagnosisFileLayout::GlobalMeasureAt(leads), bytes, sizeof bytes) !=
        static_cast<int64_t>(sizeof bytes))
        return 0.0;
    // The axis is stored in tenths of a degree: 455 is 45.5.
    return GlobalMeasure::Decode(bytes).m_nQRSAxis / 10.0;
}

bool CCalcFcg::ReadParamHeader(FcgParamHeader& header) const
{
    // After a failed read the fundamental is 0, not -1; ApplySavedFundamental still leaves the
    // computed one in place, because 0 is below kMinFundamental.
    header = FcgParamHeader {};
    analysis::CReadOnlyFile file;
    if (!file.Open(m_paths.fcgParam))
        return false;
    uint8_t bytes[FcgParamHeader::kSize];
    if (file.ReadAt(0, bytes, sizeof bytes) != static_cast<int64_t>(sizeof bytes))
        return false;
    header = FcgParamHeader::Decode(bytes);
    return true;
}

bool CCalcFcg::SaveViewAndConclusion(const std::string& caseFolder, const std::string& conclusion,
                                     std::string* error) const
{
    FcgParamHeader header;
    header.m_nFundamental = m_nFundamental;
    header.m_dScale = m_dScale;
    header.m_nLeadA = m_nLeadA;
    header.m_nLeadB = m_nLeadB;
    return WriteCaseFileSet(
        caseFolder,
        [&](const CasePaths& staged, std::string& why) {
            // A stage without FcgParam.kdx counts as success and the file is not created, since
            // its existence would switch on the scores. If writing it fails, the conclusion is not
            // written either.
            return (!std::filesystem::exists(staged.fcgParam) || WriteParamHeader(header, staged.fcgParam, &why)) &&
                   WriteFcgConclusion(staged.fcgDiag, conclusion, &why);
        },
        error);
}

CaseSaveOutcome CCalcFcg::SaveViewAndConclusion(const std::string& conclusion, std::string* error) const
{
    // An object made from plain paths has no state to save onto; the overload with a folder serves
    // it.
    if (m_case == nullptr) {
        if (error != nullptr)
            *error = "no case was read";
        return CaseSaveOutcome::Failed;
    }
    FcgParamHeader header;
    header.m_nFundamental = m_nFundamental;
    header.m_dScale = m_dScale;
    header.m_nLeadA = m_nLeadA;
    header.m_nLeadB = m_nLeadB;
    return CCaseReadStateDoor::Save(
        *m_case,
        [&](const CasePaths& staged, std::string& why) {
            return (!std::filesystem::exists(staged.fcgParam) || WriteParamHeader(header, staged.fcgParam, &why)) &&
                   WriteFcgConclusion(staged.fcgDiag, conclusion, &why);
        },
        error);
}

bool CCalcFcg::HasParamFile() const
{
    std::error_code ec;
    return !m_paths.fcgParam.empty() && std::filesystem::exists(m_paths.fcgParam, ec);
}

std::string ReadFcgFindingText(const CCaseReadState& state)
{
    return ReadFcgFindingText(CCaseReadStateDoor::Paths(state).fcgDiag);
}

bool CCalcFcg::WriteParamHeader(const FcgParamHeader& header, const std::string& path, std::string* error) const
{
    const std::string& target = path.empty() ? m_paths.fcgParam : path;
    if (target.empty()) {
        if (error != nullptr)
            *error = "FcgParam.kdx has no path";
        return false;
    }
    uint8_t bytes[FcgParamHeader::kSize];
    // Encoding into bytes first keeps the struct's padding and the host's byte order out of the
    // file.
    header.Encode(bytes);
    return WriteFileAtomically(target, std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes), error);
}
