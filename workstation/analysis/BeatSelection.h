// A choice of beats made on the beat-record file (qrs.kdx / vrs.kdx, one
// flag per record) carried over to the beat index (tmpqrs.kdx /
// tmpvrs.kdx) that the averager walks. The two files need not hold the same
// beats: the record file leaves out beats too close to the recording's
// ends, and a beat edit changes it alone. So an entry is chosen when a
// chosen record's R position lies within kSameBeat_ms of the entry's; two
// beats never lie that close.
#pragma once

#include <string>
#include <vector>

inline constexpr int kSameBeat_ms = 50;

// Results: one flag (1 chosen, 0 not) per entry of the index at indexPath;
// all 0 when the record file cannot be read; empty when the index cannot
// be read. Flags beyond the record file's records are ignored.
std::vector<int> IndexFlagsOfRecords(const std::string& indexPath, const std::string& recordPath,
                                     const std::vector<int>& recordFlags);
