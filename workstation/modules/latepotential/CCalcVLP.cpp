/*
 * Reads position and RR interval from each beat record and flags the beats whose interval lies
 * near the mean. Both SelectBeats forms run the same path: ReadVlpBeats, then FlagsWithinRrBand,
 * which takes its centre from MeanRr_ms. They differ in where the flags go, a caller's array or a
 * new vector.
 */
#include "workstation/modules/latepotential/CCalcVLP.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/LittleEndian.h"

#include <algorithm>
#include <climits>

namespace {
constexpr size_t kPositionOffset = 16;
constexpr size_t kRROffset = 448;
constexpr int kSelectPercent = 10;
} // namespace

int ClampAutoCheckPercent(int percent)
{
    return std::clamp(percent, kAutoCheckMinPercent, kAutoCheckMaxPercent);
}

bool ReadVlpBeats(const std::string& beatFile, std::vector<VlpBeat>& beats)
{
    beats.clear();
    analysis::CReadOnlyFile file;
    if (!file.Open(beatFile))
        return false;
    // A partial record at the end is dropped: with 504-byte records, 1100 bytes give 2 beats.
    const int64_t records = file.Length() / static_cast<int64_t>(BeatRecord::kSize);
    if (records > INT_MAX)
        return false;
    beats.reserve(static_cast<size_t>(std::max<int64_t>(records, 0)));
    uint8_t record[BeatRecord::kSize];
    for (int64_t i = 0; i < records; ++i) {
        if (file.ReadAt(i * static_cast<int64_t>(BeatRecord::kSize), record, sizeof record) !=
            static_cast<int64_t>(sizeof record)) {
            // A failed read discards the beats already taken, so callers get the whole list or
            // none.
            beats.clear();
            return false;
        }
        beats.push_back({le::GetI32(record, kPositionOffset), le::GetI32(record, kRROffset)});
    }
    return true;
}

int MeanRr_ms(const std::vector<VlpBeat>& beats)
{
    int64_t sum = 0;
    int64_t count = 0;
    for (const VlpBeat& b : beats) {
        // Intervals of 0, 800 and 801 give 1601 / 2 = 800; counting the 0 would give 533.
        if (b.rr_ms > 0) {
            sum += b.rr_ms;
            ++count;
        }
    }
    return count > 0 ? static_cast<int>(sum / count) : 0;
}

std::vector<int> FlagsWithinRrBand(const std::vector<VlpBeat>& beats, int upperPercent, int lowerPercent)
{
    const int64_t mean = MeanRr_ms(beats);
    // Each margin is truncated before it is applied: a mean of 805 with 10 % gives a margin of 80
    // and a band of 725 to 885, both ends included.
    const int64_t low = mean - mean * lowerPercent / 100;
    const int64_t high = mean + mean * upperPercent / 100;
    std::vector<int> flags(beats.size(), 0);
    for (size_t i = 0; i < beats.size(); ++i) {
        const int64_t rr = beats[i].rr_ms;
        // When no beat has an interval the band is 0 to 0, and the rr > 0 test keeps all flags at
        // 0.
        flags[i] = (rr > 0 && low <= rr && rr <= high) ? 1 : 0;
    }
    return flags;
}

CCalcVLP::CCalcVLP(int leadCount, const CasePaths& paths) : m_leadCount(leadCount), m_paths(paths) {}

CCalcVLP::~CCalcVLP() = default;

int CCalcVLP::SelectBeats(const std::string& beatFile, int* flags, int flagCount)
{
    m_nBeatCount = 0;
    std::vector<VlpBeat> beats;
    if (!ReadVlpBeats(beatFile, beats) || beats.empty())
        return 0;
    const std::vector<int> chosen = FlagsWithinRrBand(beats, kSelectPercent, kSelectPercent);
    const int n = static_cast<int>(beats.size());
    m_nBeatCount = n;
    if (flags != nullptr) {
        // A negative flagCount means the array has room for every record; the return value is the
        // full record count even when fewer flags are written.
        const int count = flagCount < 0 ? n : std::min(n, flagCount);
        std::copy(chosen.begin(), chosen.begin() + count, flags);
    }
    return n;
}

std::vector<int> CCalcVLP::SelectBeats(const std::string& beatFile)
{
    std::vector<VlpBeat> beats;
    if (!ReadVlpBeats(beatFile, beats))
        return {};
    m_nBeatCount = static_cast<int>(beats.size());
    return FlagsWithinRrBand(beats, kSelectPercent, kSelectPercent);
}
