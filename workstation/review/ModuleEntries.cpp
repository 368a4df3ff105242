/*
 * Collects the physician's input from the module result files and ties whatever belongs to a beat
 * to that beat's sample position instead of its index. Indexes shift when beats are found again,
 * positions hardly do, so MatchBeats can later pair old and new beats by time. The result files
 * store only one row or flag per beat, which makes the beat-record file read alongside them the
 * key to their meaning. Both must therefore still belong together when ReadModuleEntries runs,
 * before new beat records are written.
 */
#include "workstation/review/ModuleEntries.h"

#include "platform/AtomicFile.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/core/LittleEndian.h"
#include "workstation/modules/spectral/CCalcFcg.h"
#include "workstation/modules/spectral/CCalcHFE.h"
#include "workstation/modules/variability/HrvResultFile.h"
#include "workstation/modules/vector/VcgParam.h"

#include <cstdlib>

namespace {

// Beat files of a day-long recording stay far below this.
constexpr size_t kBeatFileLimit = size_t {256} << 20;

const uint8_t* Bytes(const std::string& data)
{
    return reinterpret_cast<const uint8_t*>(data.data());
}

// A first reader, built with a lead count of 1, serves only to fetch the header; the real lead
// count is worked out from it and a second reader then loads the result.
std::optional<HfeEntries> ReadHfe(const std::string& path, const std::vector<int32_t>& positions)
{
    // The lead count follows from the count table: 3 rows of leads + 1.
    CCalcHFE probe(1, path, CasePaths {});
    HfeHeader header;
    if (probe.IsResultValid() != 1 || probe.ReadHeader(&header) != 1 || header.m_nCountSize % 12 != 0)
        return std::nullopt;
    // The count table holds three rows of leads + 1 four-byte counters, that is 12 * (leads + 1)
    // bytes: 156 bytes give 156 / 12 - 1 = 12 leads.
    const int leads = header.m_nCountSize / 12 - 1;
    if (leads <= 0 || header.m_nMarkSize % leads != 0)
        return std::nullopt;
    CCalcHFE calc(leads, path, CasePaths {});
    HfeEntries entries;
    HfeCounters counters;
    std::vector<int32_t> counts;
    if (calc.AllocResultBuffers(&counts, header.m_nCountSize / 4, &entries.marks, header.m_nMarkSize) != 1 ||
        calc.ReadResult(&header, &counters, &counts, &entries.marks, &entries.text) != 1)
        return std::nullopt;
    const size_t rows = static_cast<size_t>(header.m_nMarkSize / leads);
    // Rows without a beat of the file to stand for cannot be placed again.
    if (rows != positions.size())
        return std::nullopt;
    entries.leads = leads;
    entries.beatPositions = positions;
    entries.currentBeat = counters.m_nCurrentBeat;
    entries.gainIndex = counters.m_nGainIndex;
    return entries;
}

std::optional<StleEntries> ReadStle(const std::string& path, const std::vector<int32_t>& positions)
{
    std::string data;
    if (ReadWholeFile(path, data) != FileReadResult::Ok || data.size() < 4)
        return std::nullopt;
    StleEntries entries;
    const int32_t beat = le::GetI32(Bytes(data), 0);
    // An index outside the beat list leaves the position at -1, but the text behind the first four
    // bytes is still kept.
    if (beat >= 0 && static_cast<size_t>(beat) < positions.size())
        entries.selectedBeatPosition = positions[static_cast<size_t>(beat)];
    entries.text = data.substr(4);
    return entries;
}

std::optional<VlpEntries> ReadVlp(const std::string& path, const std::vector<int32_t>& positions)
{
    std::string data;
    if (ReadWholeFile(path, data) != FileReadResult::Ok)
        return std::nullopt;
    const size_t n = positions.size();
    VlpEntries entries;
    size_t flagsAt = 0;
    // The file carries no layout tag, so its size against the beat count decides: with 10 beats,
    // 64 bytes is the long form and 48 the short one. Any other size means the flags do not belong
    // to these beats, and nothing is kept.
    if (data.size() == 24 + 4 * n) {
        entries.longLayout = true;
        for (size_t i = 0; i < 4; ++i)
            entries.marks[i] = le::GetI32(Bytes(data), 8 + 4 * i);
        flagsAt = 24;
    } else if (data.size() == 8 + 4 * n) {
        flagsAt = 8;
    } else {
        return std::nullopt;
    }
    entries.filter = le::GetI32(Bytes(data), 0);
    entries.gain = le::GetI32(Bytes(data), 4);
    entries.beatPositions = positions;
    for (size_t i = 0; i < n; ++i)
        entries.flags.push_back(le::GetI32(Bytes(data), flagsAt + 4 * i));
    return entries;
}

std::optional<TvcgEntries> ReadTvcg(const std::string& path, const std::vector<int32_t>& positions)
{
    std::string data;
    if (ReadWholeFile(path, data) != FileReadResult::Ok || data.size() != 4 * positions.size())
        return std::nullopt;
    TvcgEntries entries;
    entries.beatPositions = positions;
    for (size_t i = 0; i < positions.size(); ++i)
        entries.flags.push_back(le::GetI32(Bytes(data), 4 * i));
    return entries;
}

} // namespace

std::vector<int32_t> ReadBeatPositions(const std::string& beatPath)
{
    std::string data;
    if (beatPath.empty() || ReadWholeFile(beatPath, data, nullptr, kBeatFileLimit) != FileReadResult::Ok)
        return {};
    std::vector<int32_t> positions;
    positions.reserve(data.size() / BeatRecord::kSize);
    // A partial record at the end is left out. The first lead item starts 8 bytes into a record,
    // and its R position stands for the whole beat.
    for (size_t at = 0; at + BeatRecord::kSize <= data.size(); at += BeatRecord::kSize)
        positions.push_back(BeatLeadItem::Decode(Bytes(data) + at + 8).m_nRPos);
    return positions;
}

ModuleEntries ReadModuleEntries(const CasePaths& paths)
{
    ModuleEntries entries;
    // HFE and ST level entries are tied to the Wilson beats, VLP and TVCG entries to the Frank
    // beats; mixing the lists would place marks on the wrong beats.
    const std::vector<int32_t> wilson = ReadBeatPositions(paths.beats[kWilsonLeads]);
    const std::vector<int32_t> frank = ReadBeatPositions(paths.beats[kFrankLeads]);

    if (!paths.hrv.empty())
        entries.hrvConclusion = ReadHrvConclusion(paths.hrv);
    if (!paths.fcgDiag.empty())
        entries.fcgConclusion = ReadFcgFindingText(paths.fcgDiag);
    if (!paths.hfe.empty())
        entries.hfe = ReadHfe(paths.hfe, wilson);
    if (!paths.stle.empty())
        entries.stle = ReadStle(paths.stle, wilson);
    VCG_PARAM record;
    std::string prompt;
    if (!paths.vcgReport.empty() && LoadVcgReportFile(paths.vcgReport, record, prompt))
        entries.vcgPrompt = prompt;
    if (!paths.vlp.empty())
        entries.vlp = ReadVlp(paths.vlp, frank);
    if (!paths.tvcg.empty())
        entries.tvcg = ReadTvcg(paths.tvcg, frank);
    return entries;
}

// Pairs the lists in one forward pass; both must ascend, because `from` never moves back. With old
// beats {1000, 1800}, new beats {1030, 1060, 1790} and a tolerance of 50 the result is {0, -1, 1}:
// 1060 is 60 samples away from 1000 and finds nothing.
std::vector<int> MatchBeats(const std::vector<int32_t>& oldPositions, const std::vector<int32_t>& newPositions,
                            int tolerance)
{
    std::vector<int> match(newPositions.size(), -1);
    std::vector<bool> taken(oldPositions.size(), false);
    // Both lists run in time order; the nearest old beat not yet taken wins.
    size_t from = 0;
    for (size_t j = 0; j < newPositions.size(); ++j) {
        const int64_t p = newPositions[j];
        while (from < oldPositions.size() && oldPositions[from] < p - tolerance)
            ++from;
        int best = -1;
        // Starting one above the tolerance lets a distance of exactly the tolerance count. On a
        // tie the earlier old beat wins, since only a smaller distance replaces it.
        int64_t bestDistance = int64_t {tolerance} + 1;
        for (size_t i = from; i < oldPositions.size() && oldPositions[i] <= p + tolerance; ++i) {
            const int64_t distance = std::llabs(int64_t {oldPositions[i]} - p);
            if (!taken[i] && distance < bestDistance) {
                best = static_cast<int>(i);
                bestDistance = distance;
            }
        }
        if (best >= 0) {
            // An old beat is given away once, so two new beats close together cannot both inherit
            // its marks.
            taken[static_cast<size_t>(best)] = true;
            match[j] = best;
        }
    }
    return match;
}
