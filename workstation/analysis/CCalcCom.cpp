/*
 * Works out recording length, beat count and mean heart rate from the sizes of the beat and sample
 * files and from two R positions, and reads or writes them as a 12-byte summary.
 * ReadOrWorkOutSummary prefers the stored summary, checks its beat count against the beat file,
 * and falls back to a CCalcCom calculation. Calc also records the lead system, which SaveSummary
 * uses to choose its default target, so Calc has to run before SaveSummary.
 */
#include "workstation/analysis/CCalcCom.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/LittleEndian.h"
#include "platform/AtomicFile.h"

#include <cmath>

void CaseSummary::Encode(uint8_t* out) const
{
    le::PutI32(out, 0, m_nSeconds);
    le::PutI32(out, 4, m_nBeats);
    le::PutI32(out, 8, m_nMeanHR);
}

CaseSummary CaseSummary::Decode(const uint8_t* in)
{
    return {le::GetI32(in, 0), le::GetI32(in, 4), le::GetI32(in, 8)};
}

// On failure summary is left untouched, since it is assigned only after the length and the full
// read have both been checked.
bool ReadCaseSummary(const std::filesystem::path& path, CaseSummary& summary)
{
    analysis::CReadOnlyFile file;
    uint8_t bytes[CaseSummary::kSize];
    if (!file.Open(path) || file.Length() != static_cast<int64_t>(CaseSummary::kSize))
        return false;
    if (file.ReadAt(0, bytes, sizeof bytes) != static_cast<int64_t>(sizeof bytes))
        return false;
    summary = CaseSummary::Decode(bytes);
    return true;
}

std::string DamagedSummaryCount(const std::filesystem::path& summaryPath, const CaseSummary& summary,
                                const std::filesystem::path& beatFile)
{
    const int64_t length = analysis::FileLength(beatFile);
    // The division drops an incomplete last record. A missing or empty beat file holds 0, so only
    // a count of 0 passes then.
    const int64_t held = length > 0 ? length / static_cast<int64_t>(BeatRecord::kSize) : 0;
    if (summary.m_nBeats >= 0 && summary.m_nBeats <= held)
        return {};
    return "the case summary " + summaryPath.string() + " is damaged: it counts " + std::to_string(summary.m_nBeats) +
           " beats where " + beatFile.string() + " holds " + std::to_string(held) + "; analyse the case again";
}

std::string ReadOrWorkOutSummary(const CasePaths& paths, int channels, int system, CaseSummary& summary)
{
    // Any value other than kFrankLeads is taken as Wilson, which keeps the index into the path
    // arrays valid.
    const int s = system == kFrankLeads ? kFrankLeads : kWilsonLeads;
    std::string damaged;
    if (ReadCaseSummary(paths.summary[s], summary)) {
        damaged = DamagedSummaryCount(paths.summary[s], summary, paths.beats[s]);
        if (damaged.empty())
            return damaged;
    }
    // Reached when the summary could not be read or its count was rejected; the calculated values
    // replace whatever was decoded, while damaged still carries the reason.
    CCalcCom calc(channels, paths);
    calc.Calc(paths.beats[s], paths.filtered[s], s == kFrankLeads ? "Frank" : "Wilson");
    summary = calc.Summary();
    return damaged;
}

CCalcCom::CCalcCom(int channels, const CasePaths& paths) : m_nChannels(channels), m_paths(paths) {}

CCalcCom::CCalcCom() = default;

CCalcCom::~CCalcCom() = default;

void CCalcCom::Calc(const std::filesystem::path& beatFile, const std::filesystem::path& sampleFile,
                    const std::string& word)
{
    m_nLeadSystem = word == "Wilson" ? 0 : 1;
    CountBeats(beatFile);
    CalcLength(sampleFile, word);
    CalcMeanHeartRate(beatFile);
}

void CCalcCom::CountBeats(const std::filesystem::path& beatFile)
{
    const int64_t length = analysis::FileLength(beatFile);
    m_nBeats = length > 0 ? static_cast<int32_t>(static_cast<uint64_t>(length) / BeatRecord::kSize) : 0;
}

void CCalcCom::CalcLength(const std::filesystem::path& sampleFile, const std::string& word)
{
    const int channels = word == "Wilson" ? m_nChannels : (word == "Frank" ? 3 : -1);
    // An unknown word leaves m_nSeconds as it was, whereas a missing file or zero channels sets it
    // to 0.
    if (channels < 0)
        return;
    const int64_t length = analysis::FileLength(sampleFile);
    if (length <= 0 || channels == 0) {
        m_nSeconds = 0;
        return;
    }
    const uint64_t bytes = static_cast<uint64_t>(length);
    // Samples take 2 bytes at 1000 per second and channel: 960000 bytes with 8 channels are 480000
    // values, 60000 per channel, so 60 s. A started second is dropped.
    m_nSeconds = static_cast<int32_t>(((bytes / 2) / static_cast<uint64_t>(channels)) / 1000);
}

// Averages over the whole recording from the first and last beat alone, so records must be in time
// order. The rate is zeroed first, so each early return reports 0.
void CCalcCom::CalcMeanHeartRate(const std::filesystem::path& beatFile)
{
    m_nMeanHR = 0;
    analysis::CReadOnlyFile file;
    if (!file.Open(beatFile))
        return;
    const int64_t n = file.Length() / static_cast<int64_t>(BeatRecord::kSize);
    if (n <= 1)
        return;
    uint8_t first[4];
    uint8_t last[4];
    // The R position of the first lead: item 0's m_nRPos at record byte 16.
    if (file.ReadAt(16, first, 4) != 4 ||
        file.ReadAt((n - 1) * static_cast<int64_t>(BeatRecord::kSize) + 16, last, 4) != 4)
        return;
    const int64_t span = static_cast<int64_t>(le::GetI32(last, 0)) - le::GetI32(first, 0);
    if (span <= 0)
        return;
    // n beats enclose n - 1 intervals: 101 beats spanning 80000 ms give 800 ms, and 60 / 0.8 is 75
    // beats per minute. The interval is truncated to whole milliseconds, and a result of 0 must
    // not reach the division below.
    const uint64_t d = static_cast<uint64_t>(span) / static_cast<uint64_t>(n - 1);
    if (d == 0)
        return;
    m_nMeanHR = static_cast<int32_t>(60.0 / (static_cast<double>(d) / 1000.0) + 0.5);
}

bool CCalcCom::SaveSummary(const std::filesystem::path& path, std::string* error)
{
    // An object built without case paths ends up with an empty target here unless the caller names
    // one, and that is reported before anything is written.
    const std::string target = path.empty() ? m_paths.summary[LeadSystemIndex(m_nLeadSystem)] : path.string();
    if (target.empty()) {
        if (error != nullptr)
            *error = "the case summary has no path";
        return false;
    }
    uint8_t bytes[CaseSummary::kSize];
    Summary().Encode(bytes);
    return WriteFileAtomically(target, std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes), error);
}
