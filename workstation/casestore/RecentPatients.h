#pragma once

#include "platform/SystemTime.h"
#include "workstation/casestore/CaseInfo.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The recent-patient cache "CacheInfo.sys": the patient data of recordings
// that were discarded, offered again by the new-case dialog. A sequence of
// fixed 928-byte records, oldest first; texts UTF-8, zero-terminated and
// cut at whole characters to their room. The file holds personal data: it
// lies in the program folder and is readable by its owner only.
class CCacheInfo {
public:
    static constexpr std::size_t kRecordSize = 928;
    using Record = std::vector<uint8_t>;

    // The cache file in the program folder.
    static std::string CachePath();

    // Packs the case (when given) and rewrites the file, dropping records
    // `days` or more days old and an older record of the same patient.
    static void StoreCase(const CASE_INFO* record, int days);
    static void StoreCase(const CASE_INFO* record, int days, const SYSTEMTIME& now);

    // The ageing rewrite: keeps each record younger than `days` (a record
    // without a valid check time is dropped alone), then appends `record`
    // when given. Result: false when the file could not be replaced (the
    // old one then stays).
    static bool Rewrite(const Record* record, int days, const SYSTEMTIME& now);

    // The names of all records, oldest first. Result: their number.
    static int ReadNames(std::vector<std::string>& names);

    // The k-th newest record (0 the newest; beyond the oldest gives the
    // oldest). Result: false for a negative k, an empty or unreadable file.
    static bool ReadRecord(int k, Record& block);

    // Unpacks the k-th newest record into the case (sex and pace as codes,
    // the age brought up to `now` from the birthday). The check time is not
    // taken. Result: false when ReadRecord fails.
    static bool LoadCase(int k, CASE_INFO& record);
    static bool LoadCase(int k, CASE_INFO& record, const SYSTEMTIME& now);

    static Record Pack(const CASE_INFO& record);
};
