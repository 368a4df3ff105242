/*
 * Matches the two files by position, not by order: the R positions of the flagged records are
 * gathered and sorted, and a binary search then finds the chosen record nearest to each index
 * entry.
 */
#include "workstation/analysis/BeatSelection.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/BeatIndexEntry.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/LittleEndian.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// The first lead item's R position (absolute) inside a beat record.
constexpr int64_t kRecordPosOffset = 16;

} // namespace

std::vector<int> IndexFlagsOfRecords(const std::string& indexPath, const std::string& recordPath,
                                     const std::vector<int>& recordFlags)
{
    std::vector<BeatIndexEntry> entries;
    if (!ReadBeatIndexFile(indexPath, entries))
        return {};
    std::vector<int> flags(entries.size(), 0);

    analysis::CReadOnlyFile file;
    if (!file.Open(recordPath))
        return flags;
    // Integer division drops an incomplete record at the file's end, and the shorter of file and
    // flag list sets the count.
    const int64_t records = std::min<int64_t>(file.Length() / static_cast<int64_t>(BeatRecord::kSize),
                                              static_cast<int64_t>(recordFlags.size()));
    std::vector<int32_t> chosen; // R positions of the chosen records
    for (int64_t i = 0; i < records; ++i) {
        uint8_t field[4];
        if (recordFlags[static_cast<size_t>(i)] == 0 ||
            file.ReadAt(i * static_cast<int64_t>(BeatRecord::kSize) + kRecordPosOffset, field, 4) != 4)
            continue;
        chosen.push_back(le::GetI32(field, 0));
    }
    std::sort(chosen.begin(), chosen.end());
    for (size_t e = 0; e < entries.size(); ++e) {
        const int32_t pos = entries[e].m_nRPos;
        const auto it = std::lower_bound(chosen.begin(), chosen.end(), pos);
        int64_t nearest = INT64_MAX;
        if (it != chosen.end())
            nearest = std::min<int64_t>(nearest, static_cast<int64_t>(*it) - pos);
        // The nearest position is either the first one not below pos or the one before it: with
        // 1000 and 1900 chosen and pos 1040 the distances are 860 and 40, so the flag is 1. With
        // nothing chosen, nearest stays INT64_MAX and the flag 0.
        if (it != chosen.begin())
            nearest = std::min<int64_t>(nearest, static_cast<int64_t>(pos) - *(it - 1));
        flags[e] = nearest <= kSameBeat_ms ? 1 : 0;
    }
    return flags;
}
