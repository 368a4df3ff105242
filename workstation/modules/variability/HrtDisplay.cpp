/*
 * Counts a case's beats by class, tests turbulence results against fixed limits and takes an age
 * out of free text. The three jobs are independent and keep nothing between calls. Counting from a
 * read state only picks the Wilson beat file and hands its path to the overload that reads it.
 */
#include "workstation/modules/variability/HrtDisplay.h"

#include "workstation/analysis/BeatRecord.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/core/CaseDataReads.h"
#include "workstation/core/NumberUtils.h"

#include <algorithm>
#include <vector>

HrtBeatCounts CountHrtBeats(const CCaseReadState& state)
{
    return CountHrtBeats(CCaseReadStateDoor::Paths(state).beats[kWilsonLeads]);
}

HrtBeatCounts CountHrtBeats(const std::string& path)
{
    constexpr uint32_t kBlock = 1024;
    HrtBeatCounts counts;
    std::vector<uint8_t> block(static_cast<size_t>(kBlock) * BeatRecord::kSize);
    // A block shorter than 1024 ends the loop: 2500 records come as 1024, 1024 and 452.
    for (uint32_t first = 0;; first += kBlock) {
        const uint32_t got = ReadBeatRecords(path, block.data(), first, kBlock);
        for (uint32_t i = 0; i < got; ++i) {
            const int32_t kind = BeatRecord::Decode(block.data() + static_cast<size_t>(i) * BeatRecord::kSize).m_nClass;
            counts.normal += kind == 1 ? 1 : 0;
            counts.ventricular += kind == 2 ? 1 : 0;
        }
        counts.total += static_cast<int>(got);
        if (got < kBlock)
            break;
    }
    return counts;
}

HrtRiskRows HrtNormalRows(const HrtResult& result, int age)
{
    HrtRiskRows rows;
    rows.onset = !(result.to > 0);
    rows.slope = result.ts > 2.5;
    rows.age = age < 65;
    rows.heartRate = result.heartRate <= 75;
    // The cast drops the fraction, so 20.9 becomes 20 and fails, while 21.0 passes.
    rows.deviation = static_cast<int>(result.deviation) > 20;
    return rows;
}

int HrtAgeYears(const std::string& caseAge)
{
    const size_t first = caseAge.find_first_not_of(" \t");
    if (first == std::string::npos || caseAge[first] < '0' || caseAge[first] > '9')
        return kUnknownAge;
    return std::max(0, LeadingInt(caseAge));
}
