#include "workstation/casestore/CaseDatabaseCheck.h"

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/AtomicFile.h"
#include "platform/ScratchFolder.h"
#include "workstation/casestore/CaseBackup.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kDamagedCopyInfix = ".damaged-";
constexpr const char* kScratchPrefix = "~casedb-";
constexpr const char* kRollbackCopyInfix = ".restore-"; // DatabaseRestore's, made with mkstemp
// Lines of the check kept for the log; the box shows the first few.
constexpr int kFindingsLogged = 20;
constexpr int kFindingsShown = 2;

// A restore's rollback copy of the live database and its journal: the
// restore itself is one transaction of the live file, so after a kill the
// copy is never the only one of anything.
bool IsRollbackCopyName(const std::string& name, const std::string& head)
{
    if (name.compare(0, head.size(), head) != 0)
        return false;
    std::string_view rest(name);
    rest.remove_prefix(head.size());
    if (rest.size() > 6 && rest.substr(6) == "-journal")
        rest = rest.substr(0, 6);
    return rest.size() == 6 &&
           rest.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") ==
               std::string_view::npos;
}

std::string WithoutTrailingSlash(const std::string& folder)
{
    return folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
}

// Results: true when both files hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b)
{
    struct stat sa {
    }, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0 || sa.st_size != sb.st_size)
        return false;
    const int fa = OpenRegularFileForReading(a);
    const int fb = OpenRegularFileForReading(b);
    bool same = fa >= 0 && fb >= 0;
    std::vector<char> bufferA(1 << 16), bufferB(1 << 16);
    while (same) {
        const ssize_t na = ::read(fa, bufferA.data(), bufferA.size());
        if (na <= 0) {
            same = na == 0 && ::read(fb, bufferB.data(), 1) == 0;
            break;
        }
        size_t got = 0;
        while (got < static_cast<size_t>(na)) {
            const ssize_t nb = ::read(fb, bufferB.data() + got, static_cast<size_t>(na) - got);
            if (nb <= 0)
                break;
            got += static_cast<size_t>(nb);
        }
        same = got == static_cast<size_t>(na) && std::memcmp(bufferA.data(), bufferB.data(), got) == 0;
    }
    if (fa >= 0)
        ::close(fa);
    if (fb >= 0)
        ::close(fb);
    return same;
}

// Rule 1: the newest earlier copy when it holds the same bytes, else a new
// one. Results: its path, "" with `error` when none could be made.
std::string KeepDamagedCopy(const std::string& path, const SYSTEMTIME& now, std::string& error)
{
    const std::filesystem::path file(path);
    const std::string folder = file.parent_path().string();
    const std::string head = file.filename().string() + kDamagedCopyInfix;
    std::vector<std::string> copies;
    for (const std::string& name : FolderEntryNames(folder))
        if (name.compare(0, head.size(), head) == 0)
            copies.push_back(name);
    if (!copies.empty()) {
        // The time in the name sorts as text.
        const std::string newest = folder + "/" + *std::max_element(copies.begin(), copies.end());
        if (SameBytes(path, newest))
            return newest;
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    std::string copy = path + kDamagedCopyInfix + stamp;
    for (int n = 1; PathExists(copy) && n < 100; ++n)
        copy = path + kDamagedCopyInfix + stamp + "-" + std::to_string(n);
    if (!CopyFileAtomically(path, copy, true, &error))
        return {};
    ::chmod(copy.c_str(), 0600);
    return copy;
}

// The text of a language key with each "%s" replaced by the next value.
std::string FillIn(const char* key, std::initializer_list<std::string> values)
{
    std::string text = g_language.GetString(key);
    size_t from = 0;
    for (const std::string& value : values) {
        const size_t at = text.find("%s", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

std::string Paragraphs(std::initializer_list<std::string> parts)
{
    std::string text;
    for (const std::string& part : parts)
        if (!part.empty())
            text += (text.empty() ? "" : "\n\n") + part;
    return text;
}

// The first findings of a check, for a box.
std::string ShownReason(const std::string& findings)
{
    size_t at = 0;
    for (int n = 0; n < kFindingsShown; ++n) {
        at = findings.find("; ", n == 0 ? 0 : at + 2);
        if (at == std::string::npos)
            return findings;
    }
    return findings.substr(0, at) + "; ...";
}

int64_t CountRows(CADODatabase& db)
{
    CADOParameter rows;
    return db.ExecuteScalar("SELECT COUNT(*) FROM CaseManage NOT INDEXED", {}, rows) ? rows.AsInteger() : -1;
}

std::string ColumnList()
{
    std::string list;
    for (const char* column : kCaseColumns)
        list += (list.empty() ? "" : ", ") + std::string(column);
    return list;
}

void LogCountsRepair(CADODatabase& db)
{
    std::vector<std::string> remade;
    std::string error;
    if (!KeepCountsInStep(db, remade, error))
        WriteLog("Case database: the counts beside the case table could not be checked: " + error);
    for (const std::string& what : remade)
        WriteLog("Case database: " + what + " disagreed with the case table and was made again from its rows");
}

} // namespace

bool QuickCheckDatabase(CADODatabase& db, std::string& findings)
{
    findings.clear();
    CADORecordset rs(db);
    if (!rs.Open("PRAGMA quick_check(" + std::to_string(kFindingsLogged) + ")")) {
        findings = rs.GetLastError();
        return false;
    }
    const std::string column = rs.GetFieldName(0);
    int lines = 0;
    bool sound = false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string text;
        rs.GetFieldValue(column, text);
        if (text == "ok" && lines == 0) {
            sound = true;
            continue;
        }
        sound = false;
        // One row may carry several lines, headed by the schema's name.
        size_t from = 0;
        while (from <= text.size() && lines < kFindingsLogged) {
            const size_t end = std::min(text.find('\n', from), text.size());
            const std::string line = text.substr(from, end - from);
            if (!line.empty() && line.rfind("***", 0) != 0) {
                findings += (findings.empty() ? "" : "; ") + line;
                ++lines;
            }
            from = end + 1;
        }
    }
    if (!rs.GetLastError().empty()) {
        findings += (findings.empty() ? "" : "; ") + rs.GetLastError();
        return false;
    }
    return sound && findings.empty();
}

CaseDatabaseFinding ExamineCaseDatabase(const std::string& programDir, const SYSTEMTIME& now)
{
    CaseDatabaseFinding finding;
    const std::string path = programDir + kCaseDatabaseFile;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            finding.file = CaseDatabaseFile::Missing;
        return finding;
    }
    if (S_ISREG(st.st_mode) && st.st_size == 0) {
        finding.file = CaseDatabaseFile::Empty;
        return finding;
    }
    {
        // Read-write, so that the journal of a write a crash cut short is
        // rolled back as any later opening would.
        CADODatabase check;
        if (!check.Open(path, CADODatabase::OpenMode::ReadWrite) && !check.Open(path, CADODatabase::OpenMode::ReadOnly))
            return finding;
        if (QuickCheckDatabase(check, finding.reason))
            return finding;
    }
    finding.damaged = true;
    finding.keptCopy = KeepDamagedCopy(path, now, finding.copyError);
    return finding;
}

bool IsCaseTableWhole(const std::string& path, const std::string& scratchFolder, std::string& finding)
{
    const std::string copy = scratchFolder + "/table.db";
    std::string error;
    if (!CopyFileAtomically(path, copy, false, &error)) {
        finding = "no scratch copy: " + error;
        return false;
    }
    bool whole = false;
    {
        CADODatabase db;
        // Every object but the table is unlisted (its pages stay, unread).
        if (db.Open(copy, CADODatabase::OpenMode::ReadWrite) && db.Execute("PRAGMA writable_schema = ON") &&
            db.Execute("DELETE FROM sqlite_master WHERE NOT (type = 'table' AND name = 'CaseManage')") &&
            db.Open(copy, CADODatabase::OpenMode::ReadWrite)) {
            CADOParameter tables;
            if (!db.ExecuteScalar("SELECT COUNT(*) FROM sqlite_master", {}, tables) || tables.AsInteger() != 1) {
                finding = "the case table is not in the schema";
            } else {
                CADORecordset rs(db);
                whole = rs.Open("PRAGMA quick_check(CaseManage)") && !rs.IsEOF();
                std::string text;
                if (whole)
                    rs.GetFieldValue(rs.GetFieldName(0), text);
                rs.MoveNext();
                whole = whole && text == "ok" && rs.IsEOF() && rs.GetLastError().empty();
                if (!whole)
                    finding = !text.empty() && text != "ok" ? text : rs.GetLastError();
            }
        } else {
            finding = db.GetLastError();
        }
    }
    std::remove(copy.c_str());
    return whole;
}

bool RebuildCaseDatabase(CADODatabase& db, const std::string& scratchFolder, int64_t& rows, std::string& error)
{
    rows = 0;
    const std::string freshPath = scratchFolder + "/rebuilt.db";
    std::remove(freshPath.c_str());
    CADODatabase fresh;
    const auto fail = [&](const std::string& what) {
        error = what;
        fresh.Close();
        std::remove(freshPath.c_str());
        return false;
    };
    if (!db.IsOpen())
        return fail("the case database is not open");
    if (!fresh.Open(freshPath, CADODatabase::OpenMode::ReadWriteCreate) || !CreateCaseTable(fresh))
        return fail(fresh.GetLastError());
    // The rows as the table holds them, read from the table alone (never
    // through an index); the indexes and the rest are made from them after.
    int copied = 0;
    {
        if (!fresh.Execute("ATTACH DATABASE ? AS damaged", {db.GetPath()}))
            return fail(fresh.GetLastError());
        CADOTransaction tx(fresh);
        const std::string columns = ColumnList();
        const bool ok = tx.IsActive() &&
                        fresh.Execute("INSERT INTO main.CaseManage (rowid, " + columns + ") SELECT rowid, " + columns +
                                          " FROM damaged.CaseManage NOT INDEXED",
                                      {}, &copied) &&
                        tx.Commit();
        const std::string copyError = fresh.GetLastError();
        fresh.Execute("DETACH DATABASE damaged");
        if (!ok)
            return fail(copyError);
    }
    fresh.Close();
    if (!OpenCaseDatabaseFile(fresh, freshPath) || !HasCaseCounts(fresh) || !HasCaseText(fresh) ||
        !HasCaseChanges(fresh))
        return fail("the rebuilt database is not complete: " + fresh.GetLastError());
    std::string findings;
    if (!QuickCheckDatabase(fresh, findings))
        return fail("the rebuilt database fails its check: " + findings);
    if (CountRows(fresh) != copied)
        return fail("the rebuilt database lacks rows");
    if (!CopyDatabaseInto(fresh, db))
        return fail("the rebuilt database could not be copied in: " + db.GetLastError());
    fresh.Close();
    std::remove(freshPath.c_str());
    if (!QuickCheckDatabase(db, findings)) {
        error = "the database fails its check after the rebuild: " + findings;
        return false;
    }
    rows = copied;
    return true;
}

bool KeepCountsInStep(CADODatabase& db, std::vector<std::string>& remade, std::string& error)
{
    remade.clear();
    const int64_t rows = CountRows(db);
    if (rows < 0) {
        error = db.GetLastError();
        return false;
    }
    for (const char* index : kCaseIndexes) {
        // A covering scan of the index itself (COUNT(*) would take the
        // smallest index, whichever that is).
        const std::string sql = std::string("SELECT COALESCE(SUM(1), 0) FROM CaseManage INDEXED BY ") + index;
        CADOParameter entries;
        if (!db.ExecuteScalar(sql, {}, entries)) {
            error = db.GetLastError();
            return false;
        }
        if (entries.AsInteger() == rows)
            continue;
        if (!db.Execute(std::string("REINDEX ") + index) || !db.ExecuteScalar(sql, {}, entries) ||
            entries.AsInteger() != rows) {
            error = std::string("the index ") + index + " could not be built again: " + db.GetLastError();
            return false;
        }
        remade.push_back(std::string("the index ") + index);
    }
    if (!HasCaseCounts(db))
        return true; // the case list then counts by walking the table
    // Rows per deletion mark, both ways: a mark missing on either side shows.
    static const char* const kByMark = "SELECT CaseBeDelete, COUNT(*) FROM CaseManage INDEXED BY CaseManage_Deleted "
                                       "GROUP BY 1";
    static const char* const kCountedByMark =
        "SELECT CaseBeDelete, SUM(Rows) FROM CaseCounts GROUP BY 1 HAVING SUM(Rows) <> 0";
    CADOParameter differ;
    if (!db.ExecuteScalar(std::string("SELECT (SELECT COUNT(*) FROM (") + kByMark + " EXCEPT " + kCountedByMark +
                              ")) + (SELECT COUNT(*) FROM (" + kCountedByMark + " EXCEPT " + kByMark + "))",
                          {}, differ)) {
        error = db.GetLastError();
        return false;
    }
    if (differ.AsInteger() == 0)
        return true;
    if (!RebuildCaseCounts(db)) {
        error = "the case counts could not be made again: " + db.GetLastError();
        return false;
    }
    remade.push_back("the case counts");
    return true;
}

int CountCaseFolders(const std::string& archiveDir)
{
    const std::string root = WithoutTrailingSlash(archiveDir);
    int folders = 0;
    for (const std::string& name : FolderEntryNames(root))
        if (IsCaseIdForm(name) && IsFolderNotLink(root + "/" + name))
            ++folders;
    return folders;
}

bool FindNewestBackupSet(const std::string& backupFolder, BackupSetRow& set)
{
    bool found = false;
    struct timespec newest {};
    for (const BackupSetRow& row : ListBackupSets(backupFolder)) {
        struct stat st {};
        if (::stat((backupFolder + "/" + row.stem + ".cmg").c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const bool newer = !found || st.st_mtim.tv_sec > newest.tv_sec ||
                           (st.st_mtim.tv_sec == newest.tv_sec && st.st_mtim.tv_nsec >= newest.tv_nsec);
        if (newer) {
            set = row;
            newest = st.st_mtim;
            found = true;
        }
    }
    return found;
}

int RemoveDatabaseScratch(const std::string& programDir)
{
    const std::string root = WithoutTrailingSlash(programDir);
    const std::string rollback = std::string(kCaseDatabaseFile) + kRollbackCopyInfix;
    int removed = 0;
    for (const std::string& name : FolderEntryNames(root)) {
        const std::string path = root + "/" + name;
        if (name.rfind(kScratchPrefix, 0) == 0 && IsFolderNotLink(path)) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
            removed += ec ? 0 : 1;
        } else if (IsRollbackCopyName(name, rollback) && ::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    if (removed > 0)
        WriteLog("Start-up: removed " + std::to_string(removed) +
                 " scratch folders and rollback copies that killed checks and restores of the case database left");
    return removed;
}

CaseDatabaseOutcome SettleCaseDatabase(CADODatabase& db, const CaseDatabaseFinding& finding,
                                       const std::string& programDir, const std::string& backupFolder,
                                       CStartupQuestions& user)
{
    using Answer = CStartupQuestions::Answer;
    const auto told = [](Answer answer, CaseDatabaseOutcome outcome) {
        return answer == Answer::Ended ? CaseDatabaseOutcome::Ended : outcome;
    };

    // Rule 5: made anew beside case folders.
    if (finding.file != CaseDatabaseFile::Present) {
        const int folders = CountCaseFolders(programDir + kArchiveFolder);
        if (folders == 0)
            return CaseDatabaseOutcome::Whole;
        const bool missing = finding.file == CaseDatabaseFile::Missing;
        WriteLog(std::string("Case database: ") + kCaseDatabaseFile +
                 (missing ? " was missing" : " was empty (0 bytes)") + " and has been made anew; Archive holds " +
                 std::to_string(folders) +
                 " case folders that it does not list (System Settings > Backup > DataBase Resume restores a "
                 "database backup); no automatic backup at this start");
        const std::string count = std::to_string(folders);
        return told(
            user.Tell(Paragraphs({FillIn(missing ? "IDS_TXT_DB_MISSING_ANEW" : "IDS_TXT_DB_EMPTY_ANEW", {count}),
                                  g_language.GetString("IDS_TXT_DB_RELIST")})),
            CaseDatabaseOutcome::Untrusted);
    }
    if (!finding.damaged) {
        LogCountsRepair(db);
        return CaseDatabaseOutcome::Whole;
    }

    WriteLog(std::string("Case database: ") + kCaseDatabaseFile + " is damaged: " + finding.reason);
    const std::string damaged = FillIn("IDS_TXT_DB_DAMAGED", {ShownReason(finding.reason)});
    const std::string goesOn = g_language.GetString("IDS_TXT_DB_GOES_ON");
    if (finding.keptCopy.empty()) {
        WriteLog("Case database: no copy of the damaged file could be made (" + finding.copyError +
                 "); it is left as it is, no automatic backup at this start");
        return told(user.Tell(Paragraphs({damaged, FillIn("IDS_TXT_DB_NOT_KEPT", {finding.copyError}), goesOn})),
                    CaseDatabaseOutcome::Untrusted);
    }
    WriteLog("Case database: the damaged file is kept as " + finding.keptCopy);
    const std::string kept = FillIn("IDS_TXT_DB_KEPT", {finding.keptCopy});

    // Rules 2 and 3: only indexes and what is made from the rows damaged.
    std::string what;
    {
        const ScratchFolder scratch(kScratchPrefix, WithoutTrailingSlash(programDir));
        std::string tableFinding;
        if (scratch.Path().empty()) {
            WriteLog("Case database: no scratch folder to check the case table in");
            what = g_language.GetString("IDS_TXT_DB_TABLE_DAMAGED");
        } else if (IsCaseTableWhole(finding.keptCopy, scratch.Path(), tableFinding)) {
            int64_t rows = 0;
            std::string error;
            if (RebuildCaseDatabase(db, scratch.Path(), rows, error)) {
                WriteLog("Case database: the case table is whole; the database was rebuilt from its " +
                         std::to_string(rows) + " rows");
                LogCountsRepair(db);
                return told(
                    user.Tell(Paragraphs({damaged, FillIn("IDS_TXT_DB_REBUILT", {std::to_string(rows)}), kept})),
                    CaseDatabaseOutcome::Whole);
            }
            WriteLog("Case database: the case table is whole but the database could not be rebuilt: " + error);
            what = FillIn("IDS_TXT_DB_NOT_REBUILT", {error});
        } else {
            WriteLog("Case database: the case table itself is damaged: " + tableFinding);
            what = g_language.GetString("IDS_TXT_DB_TABLE_DAMAGED");
        }
    }

    // Rule 4: the newest backup, when the user agrees.
    BackupSetRow set;
    if (backupFolder.empty() || !FindNewestBackupSet(backupFolder, set)) {
        WriteLog("Case database: no database backup to restore; the program goes on with the damaged database, "
                 "no automatic backup at this start");
        return told(user.Tell(Paragraphs({damaged, what, kept, goesOn})), CaseDatabaseOutcome::Untrusted);
    }
    const std::string date = BackupDateText(set.index.date);
    const Answer answer = user.Ask(Paragraphs(
        {damaged, what, kept, FillIn("IDS_TXT_DB_ASK_RESTORE", {date, std::to_string(set.index.caseCount)})}));
    if (answer == Answer::Ended)
        return CaseDatabaseOutcome::Ended;
    if (answer != Answer::Yes) {
        WriteLog("Case database: the restore of backup " + set.stem +
                 " was declined; the program goes on with the damaged database, no automatic backup at this start");
        return CaseDatabaseOutcome::Untrusted;
    }
    const DatabaseRestoreResult result = RestoreDatabaseBackup(db, backupFolder, set.stem, false, MakeBackupName());
    if (result != DatabaseRestoreResult::Restored) {
        WriteLog("Case database: backup " + set.stem + " could not be restored (" +
                 std::to_string(static_cast<int>(result)) + "); the program goes on with the damaged database");
        return told(user.Tell(Paragraphs({g_language.GetString("IDS_TXT_RESTOREDBFAIL"), goesOn})),
                    CaseDatabaseOutcome::Untrusted);
    }
    LogCountsRepair(db);
    const int64_t rows = CountRows(db);
    WriteLog("Case database: backup " + set.stem + " restored, " + std::to_string(rows) + " cases");
    return told(user.Tell(FillIn("IDS_TXT_DB_RESTORED", {date, std::to_string(rows)})), CaseDatabaseOutcome::Whole);
}
