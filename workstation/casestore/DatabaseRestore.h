#pragma once

#include "workstation/casestore/CaseBackup.h"

#include <string>
#include <vector>

class CADODatabase;

// Restoring the case database from a backup set, and the list of sets.
//
// Rules:
// 1. The live database is never overwritten as a file while it is open:
//    the set is copied into the open connection with SQLite's online
//    backup, so the connection sees the restored rows at once.
// 2. The set is checked (integrity_check, a CaseManage table) before it
//    touches the live database, and the result is checked again after;
//    what the page check cannot see (CaseDatabaseCheck.h rule 12: a text
//    index the engine cannot read) is rebuilt from the rows.
// 3. A rollback copy of the live database is made first; a failure after
//    the copy began puts it back.
// 4. A set is named by its index file's name, not by the date inside it;
//    backup files are never replaced by a rename.

// The scratch folders of the case database's checks and rebuilds are
// "<program folder>/~casedb-XXXXXX"; start-up removes those a kill left.
inline constexpr const char* kCaseDatabaseScratchPrefix = "~casedb-";

struct BackupSetRow {
    std::string stem; // file name without ".cmgi"
    BackupIndex index;
};

// The sets of the folder, sorted by name: one per "*.cmgi" holding exactly
// 16 bytes (shorter or longer index files are passed over).
std::vector<BackupSetRow> ListBackupSets(const std::string& folder);

// "yy-mm-dd" of an index date ("%06d" with two dashes).
std::string BackupDateText(int32_t date);

// Copies the whole database `from` into the open connection `to` in one
// step of SQLite's online backup, never touching `to`'s file otherwise.
// Results: true when `to` holds the copy; false with `to` as it was (also
// while `to` has a transaction open).
bool CopyDatabaseInto(CADODatabase& from, CADODatabase& to);

// Result: true when the database passes PRAGMA integrity_check.
bool CheckDatabaseIntegrity(CADODatabase& db);

enum class DatabaseRestoreResult {
    Restored,
    MissingSet,       // no <stem>.cmg
    MissingLive,      // the live database is not open
    BadSet,           // the set fails its checks; nothing changed
    SafetyCopyFailed, // nothing changed
    RestoreFailed,    // the live database is as it was
    IndexFailed,      // restored, but today's index could not be written
};

// Restores set `stem` of `backupFolder` into the open database. With
// `keepSafetyCopy` (resume method 0) the database as it was becomes today's
// set (an older set of today's name is moved aside, or removed when it is
// the set restored) with a fresh index of kind 0.
DatabaseRestoreResult RestoreDatabaseBackup(CADODatabase& db, const std::string& backupFolder, const std::string& stem,
                                            bool keepSafetyCopy, const std::string& todayStem);

// Deletes both files of set `stem`. Result: false for a stem that is no
// plain file name or when a file could not be removed.
bool DeleteBackupSet(const std::string& backupFolder, const std::string& stem);
