#pragma once

#include "platform/SystemTime.h"

#include <cstdint>
#include <string>

class CADODatabase;

// Backup sets of the case database: <name>.cmg, a consistent copy of
// CaseManage.db, and <name>.cmgi, its 16-byte index, in the backup folder.
//
// Rules of a backup:
// 1. The copy is made with SQLite's online backup from the live file into a
//    temporary file in the backup folder, never by copying the file's bytes.
// 2. The copy takes its final name by rename, so a same-day backup replaces
//    the earlier one in one step and a failed one leaves it in place.
// 3. The index describes the copy itself: its case counts are read from the
//    copy, not from the live table that may have changed meanwhile.
// 4. Both files end read-only for their owner alone (mode 0400); Linux has
//    no hidden attribute, the names stay as they are.
// 5. A backup that does not end leaves nothing under a set's name: its
//    temporary copy (".<name>.cmg.<pid>.tmp") goes with the engine's journal
//    when it fails, and what a killed one left goes at the next start.
// 6. No backup is made of a damaged database: the copy is checked as every
//    writer checks the live file (CaseDatabaseCheck.h rule 12) before it
//    takes a set's name, so a damaged copy never replaces a whole one.
// 7. An earlier set of the same name that holds more cases than the new
//    copy is moved aside as "<name>-N" (the log says so), never replaced.

// The index record of a backup set, four 32-bit little-endian integers.
struct BackupIndex {
    int32_t date = 0;      // yymmdd, from the last six characters of the name
    int32_t caseCount = 0; // rows of the case table
    int32_t liveCount = 0; // rows not marked deleted
    int32_t kind = 0;      // 1 made from the backup page, 0 any other
};
inline constexpr size_t kBackupIndexBytes = 16;

// "cmg" and the date as "%y%m%d": today's, or the one given.
std::string MakeBackupName();
std::string MakeBackupName(const SYSTEMTIME& date);

// Makes the backup set `name` of the case database in `sourceFolder` in
// `backupFolder` (rules above). Result: 1 when the copy and its index are in
// place; 0 when the source is missing, unreadable or damaged, or the copy or
// the index could not be written (an earlier set of that name then stays),
// with the reason in the log and in `why` when given.
int BackupCaseDatabase(const std::string& sourceFolder, const std::string& backupFolder, const std::string& name,
                       int kind, std::string* why = nullptr);

// Rule 5: removes from `backupFolder` the temporary copies (and their
// journals) of backups whose process is gone (or that are older than a
// day), and the temporaries of copies or indexes written atomically there.
// Sets are never touched. Results: how many files were removed.
int RemoveUnfinishedBackups(const std::string& backupFolder);

// Counts all rows of the case table and the rows not marked deleted. Both
// start at 0; a query that fails leaves its count at 0 and ends the
// counting.
void CountCaseRecords(CADODatabase& db, int& total, int& live);

// Reads an index file. Result: true when it holds exactly 16 bytes.
bool ReadBackupIndex(const std::string& path, BackupIndex& index);
