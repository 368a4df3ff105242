/*
 * Restores the live case database from a backup set, and also lists and deletes such sets. A set
 * is a database file stem.cmg with a small index file stem.cmgi. A restore checks the set, saves
 * the live database to a rollback copy, and then copies the set's pages into the connection that
 * is already open. If the result fails its checks, the rollback copy is copied back the same way.
 * On success the copy is either removed or filed as today's set.
 */
#include "workstation/casestore/DatabaseRestore.h"

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/AtomicFile.h"
#include "platform/ScratchFolder.h"
#include "workstation/casestore/CaseDatabaseCheck.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/LittleEndian.h"
#include "workstation/core/ProgramLog.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Finished set files are readable by their owner alone and writable by nobody, so code that
// replaces or deletes one sets 0600 first.
constexpr mode_t kSetFileMode = 0400;

// Copies database `from` into the open connection `to` (main schema).
bool CopyDatabaseInto(sqlite3* from, sqlite3* to)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        return false;
    // A page count of -1 copies the whole database in one step. Anything but SQLITE_DONE, such as
    // a locked database, counts as failure.
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    return rc == SQLITE_DONE;
}

// Rule 2: every page of a set can read while its text index cannot (a
// table of it declared otherwise, a list cut short), and then every case
// written fails until the next start rebuilds the database; it is rebuilt
// from the rows now. Results: true when nothing was hidden or the rebuild
// left nothing hidden.
bool RebuildHiddenDamage(CADODatabase& db)
{
    const HiddenDamage damage = FindHiddenDamage(db);
    if (!damage.Any())
        return true;
    const ScratchFolder scratch(kCaseDatabaseScratchPrefix, std::filesystem::path(db.GetPath()).parent_path().string());
    int64_t rows = 0;
    std::string error = "no scratch folder";
    // The damage is looked for again after the rebuild, so a rebuild that reports success but
    // leaves some behind still fails the restore.
    if (scratch.Path().empty() || !RebuildCaseDatabase(db, scratch.Path(), rows, error) || FindHiddenDamage(db).Any()) {
        WriteLog("Database restore: the restored set is damaged (" + DescribeHiddenDamage(damage) +
                 ") and could not be rebuilt: " + error);
        return false;
    }
    WriteLog("Database restore: the restored set was damaged (" + DescribeHiddenDamage(damage) +
             "); it was rebuilt from its " + std::to_string(rows) + " rows");
    return true;
}

bool WriteIndex(const std::string& path, const BackupIndex& index)
{
    // The index is four 32-bit little-endian integers at offsets 0, 4, 8 and 12, so the file does
    // not depend on the machine's byte order.
    uint8_t bytes[kBackupIndexBytes];
    le::PutI32(bytes, 0, index.date);
    le::PutI32(bytes, 4, index.caseCount);
    le::PutI32(bytes, 8, index.liveCount);
    le::PutI32(bytes, 12, index.kind);
    ::chmod(path.c_str(), 0600);
    if (!WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes), nullptr,
                             kSetFileMode))
        return false;
    ::chmod(path.c_str(), kSetFileMode);
    return true;
}

// Moves a set out of the way under the first free name stem-N.
bool RetireSet(const std::string& folder, const std::string& stem)
{
    const std::string base = folder + "/" + stem;
    // Either file alone occupies the stem, so a leftover index without its database is moved away
    // as well.
    if (!PathExists(base + ".cmg") && !PathExists(base + ".cmgi"))
        return true;
    for (int n = 1; n < 1000; ++n) {
        const std::string moved = base + "-" + std::to_string(n);
        // Both names must be free, which keeps the two files of a set under one stem. If
        // "240115-1" has only an index, the set goes to "240115-2".
        if (PathExists(moved + ".cmg") || PathExists(moved + ".cmgi"))
            continue;
        if (PathExists(base + ".cmg") && !RenameWithoutReplacing(base + ".cmg", moved + ".cmg"))
            return false;
        if (PathExists(base + ".cmgi") && !RenameWithoutReplacing(base + ".cmgi", moved + ".cmgi"))
            return false;
        return true;
    }
    return false;
}

} // namespace

bool CopyDatabaseInto(CADODatabase& from, CADODatabase& to)
{
    // The destination is locked before the source, the same order as in RestoreDatabaseBackup. The
    // copy replaces the destination's whole content, so it is refused while a transaction is open
    // there.
    std::lock_guard lock(to.GetMutex());
    std::lock_guard sourceLock(from.GetMutex());
    return from.IsOpen() && to.IsOpen() && to.GetTransactionDepth() == 0 &&
           CopyDatabaseInto(from.GetHandle(), to.GetHandle());
}

std::vector<BackupSetRow> ListBackupSets(const std::string& folder)
{
    std::vector<BackupSetRow> rows;
    if (!DirectoryExists(folder))
        return rows;
    std::vector<std::string> files;
    ListFolderFiles(folder + "/", files, "*.cmgi", false);
    for (const std::string& file : files) {
        BackupSetRow row;
        // A name of five characters or fewer has no stem before ".cmgi". Files whose index cannot
        // be read are left out of the list.
        if (file.size() <= 5 || !ReadBackupIndex(folder + "/" + file, row.index))
            continue;
        row.stem = file.substr(0, file.size() - 5);
        rows.push_back(row);
    }
    return rows;
}

std::string BackupDateText(int32_t date)
{
    char digits[16];
    // Padding to six digits restores leading zeros lost in the number: 90305 becomes "090305" and
    // then "09-03-05". An eight-digit 20240115 gives "2024-01-15".
    std::snprintf(digits, sizeof digits, "%06d", date);
    const std::string text = digits;
    if (text.size() < 6)
        return text;
    const size_t n = text.size();
    return text.substr(0, n - 4) + "-" + text.substr(n - 4, 2) + "-" + text.substr(n - 2);
}

bool CheckDatabaseIntegrity(CADODatabase& db)
{
    CADOParameter result;
    // SQLite answers with the single row "ok" when it finds nothing wrong; otherwise the first row
    // describes a problem.
    return db.ExecuteScalar("PRAGMA integrity_check", {}, result) && result.AsText() == "ok";
}

DatabaseRestoreResult RestoreDatabaseBackup(CADODatabase& db, const std::string& backupFolder, const std::string& stem,
                                            bool keepSafetyCopy, const std::string& todayStem)
{
    // Both stems become parts of file paths, so they are checked before any path is built from
    // them.
    if (!IsPlainFileName(stem) || !IsPlainFileName(todayStem))
        return DatabaseRestoreResult::MissingSet;
    const std::string setPath = backupFolder + "/" + stem + ".cmg";
    if (!PathExists(setPath))
        return DatabaseRestoreResult::MissingSet;
    if (!db.IsOpen())
        return DatabaseRestoreResult::MissingLive;

    CADODatabase source;
    if (!source.Open(setPath, CADODatabase::OpenMode::ReadOnly) || !CheckDatabaseIntegrity(source))
        return DatabaseRestoreResult::BadSet;
    // A file can pass the integrity check and still be some other database, so the case table must
    // be there too.
    CADOParameter tables;
    if (!source.ExecuteScalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'CaseManage'", {},
                              tables) ||
        tables.AsInteger() != 1)
        return DatabaseRestoreResult::BadSet;
    // A set whose case table lost rows, or holds a case twice, is no way
    // back: what is made from its rows would be made down to them.
    if (const HiddenDamage damage = FindHiddenDamage(source); damage.CaseRowsLost() || damage.CaseRowsRepeated()) {
        WriteLog("Database restore: the set " + setPath + " is damaged (" + DescribeHiddenDamage(damage) +
                 "); it is not restored");
        return DatabaseRestoreResult::BadSet;
    }

    // The rollback copy: today's safety copy in the backup folder, or a
    // private file beside the live database that goes afterwards.
    std::string safetyPath;
    if (keepSafetyCopy) {
        safetyPath = backupFolder + "/" + todayStem + ".~tmp.cmg";
        ::chmod(safetyPath.c_str(), 0600);
    } else {
        safetyPath = db.GetPath() + ".restore-XXXXXX";
        // mkstemp fills in the XXXXXX in place and creates the file, which reserves a unique name.
        // The descriptor is closed at once because the backup works by path.
        const int fd = mkstemp(safetyPath.data());
        if (fd < 0)
            return DatabaseRestoreResult::SafetyCopyFailed;
        ::close(fd);
    }
    // Up to here the live database is untouched, so a failure needs no rollback.
    if (!db.BackupToFile(safetyPath)) {
        std::remove(safetyPath.c_str());
        return DatabaseRestoreResult::SafetyCopyFailed;
    }
    ::chmod(safetyPath.c_str(), keepSafetyCopy ? kSetFileMode : 0600);

    bool restored = false;
    {
        // Both locks are held from the transaction test to the end of the copy, so no other user
        // of these mutexes can begin a transaction in between.
        std::lock_guard lock(db.GetMutex());
        std::lock_guard sourceLock(source.GetMutex());
        restored = db.GetTransactionDepth() == 0 && CopyDatabaseInto(source.GetHandle(), db.GetHandle());
    }
    source.Close();
    if (restored)
        restored = CheckDatabaseIntegrity(db);
    // A set written before the case counts or the text index existed gets
    // them now.
    if (restored) {
        // The results are not tested, since the case list and text queries work without these
        // structures by walking the table. RebuildHiddenDamage comes last so that it also examines
        // what was just built.
        KeepCaseCounts(db);
        KeepCaseText(db);
        restored = RebuildHiddenDamage(db);
    }
    if (!restored) {
        CADODatabase rollback;
        if (rollback.Open(safetyPath, CADODatabase::OpenMode::ReadOnly)) {
            std::lock_guard lock(db.GetMutex());
            CopyDatabaseInto(rollback.GetHandle(), db.GetHandle());
        }
        // With keepSafetyCopy the temporary file stays in the backup folder after a failed
        // restore, still holding the database as it was.
        if (!keepSafetyCopy)
            std::remove(safetyPath.c_str());
        return DatabaseRestoreResult::RestoreFailed;
    }
    if (!keepSafetyCopy) {
        std::remove(safetyPath.c_str());
        return DatabaseRestoreResult::Restored;
    }

    // The database as it was becomes today's set.
    const std::string todayBase = backupFolder + "/" + todayStem;
    // When today's own set was the one restored, its content is now live and its files can give
    // way to the safety copy. Any other set of today is kept under a numbered name. From here on
    // IndexFailed means that the live database is restored but its former state was not fully
    // filed as a set.
    if (stem == todayStem) {
        ::chmod((todayBase + ".cmg").c_str(), 0600);
        std::remove((todayBase + ".cmg").c_str());
        std::remove((todayBase + ".cmgi").c_str());
    } else if (!RetireSet(backupFolder, todayStem)) {
        return DatabaseRestoreResult::IndexFailed;
    }
    if (!RenameWithoutReplacing(safetyPath, todayBase + ".cmg"))
        return DatabaseRestoreResult::IndexFailed;
    BackupIndex index;
    // The date is the last six characters of the stem, so "case240115" gives 240115. Base 10 is
    // stated so that "090305" is not read as octal.
    index.date = static_cast<int32_t>(
        std::strtol(todayStem.substr(todayStem.size() >= 6 ? todayStem.size() - 6 : 0).c_str(), nullptr, 10));
    {
        CADODatabase copy;
        // The counts come from the filed copy because the live database already holds the restored
        // rows.
        if (copy.Open(todayBase + ".cmg", CADODatabase::OpenMode::ReadOnly))
            CountCaseRecords(copy, index.caseCount, index.liveCount);
    }
    index.kind = 0;
    if (!WriteIndex(todayBase + ".cmgi", index))
        return DatabaseRestoreResult::IndexFailed;
    return DatabaseRestoreResult::Restored;
}

bool DeleteBackupSet(const std::string& backupFolder, const std::string& stem)
{
    if (!IsPlainFileName(stem))
        return false;
    const std::string base = backupFolder + "/" + stem;
    bool ok = true;
    for (const char* ext : {".cmg", ".cmgi"}) {
        const std::string path = base + ext;
        if (!PathExists(path))
            continue;
        ::chmod(path.c_str(), 0600);
        // The removal stands before `&& ok` so that the second file is still tried after the first
        // one failed. A file that is already gone counts as deleted.
        ok = std::remove(path.c_str()) == 0 && ok;
    }
    return ok;
}
