/*
 * Takes the cases of another program's database into this one, row by row, and moves a case's
 * folder once its row is committed. MergeCaseDatabase holds the other program's folder, opens its
 * database, widens an old table and then walks the rows in descending CaseID order. A case that
 * cannot be taken is skipped and noted in the report, while a row that cannot be read or written
 * ends the walk and leaves the cases already committed in place. DescribeMergeReport turns that
 * report into text for the user.
 */
#include "workstation/casestore/CaseMerge.h"

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/AtomicFile.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/ImportedFileTable.h"
#include "workstation/casestore/ProgramFolderLock.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/ProgramLog.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <initializer_list>

namespace fs = std::filesystem;

namespace {

// An empty folder stays empty: a slash added to it would name the root of the file system.
std::string WithSlash(const std::string& folder)
{
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// Copies the regular files and folders in `from` into the folder `to`,
// which the caller made; a link or device inside a case folder is not part
// of a case. Each file is synced before the source can be removed.
// Result: false on the first failure.
bool CopyTreeInto(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::directory_iterator it(from, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Asks about the entry itself, so a link to a folder is not followed out of the case
        // folder.
        const fs::file_status status = it->symlink_status(ec);
        if (ec)
            return false;
        const fs::path target = to / it->path().filename();
        if (fs::is_directory(status)) {
            // create_directory also gives false when the target already exists, so nothing is
            // copied into a folder found there.
            if (!fs::create_directory(target, ec) || !CopyTreeInto(it->path(), target))
                return false;
        } else if (fs::is_regular_file(status)) {
            if (!CopyFileAtomically(it->path().string(), target.string(), true))
                return false;
        }
    }
    // A failed increment leaves the iterator at the end, so only ec tells a broken listing from a
    // finished one.
    return !ec;
}

std::string Numbers(const std::vector<std::string>& ids)
{
    // A box names this many; the log has them all.
    constexpr size_t kShown = 30;
    std::string list;
    for (size_t n = 0; n < ids.size() && n < kShown; ++n)
        list += (n == 0 ? "" : ", ") + ids[n];
    // 31 numbers give the first 30 and then ", … (31)"; exactly 30 are listed without a total.
    return ids.size() > kShown ? list + ", … (" + std::to_string(ids.size()) + ")" : list;
}

} // namespace

std::string DescribeMergeReport(const CaseMergeReport& report, const std::string& otherArchiveFolder)
{
    std::string text;
    // Puts a blank line between paragraphs but none before the first; a report with nothing in it
    // gives "".
    const auto add = [&text](const std::string& paragraph) { text += (text.empty() ? "" : "\n\n") + paragraph; };
    if (!report.present.empty())
        add(g_language.GetString("IDS_TXT_IMPORT_SKIPPED", {Numbers(report.present)}));
    if (!report.nameTaken.empty())
        add(g_language.GetString("IDS_TXT_IMPORT_NAME_TAKEN", {Numbers(report.nameTaken)}));
    if (report.withoutNumber > 0)
        add(g_language.GetString("IDS_TXT_IMPORT_NO_NUMBER", {std::to_string(report.withoutNumber)}));
    if (!report.notMoved.empty())
        add(g_language.GetString("IDS_TXT_IMPORT_NOT_MOVED", {otherArchiveFolder, Numbers(report.notMoved)}));
    return text;
}

bool MoveCaseFolder(const std::string& from, const std::string& to)
{
    std::error_code ec;
    // The status is that of the name itself, so a link to a folder is refused as a source.
    const fs::file_status source = fs::symlink_status(from, ec);
    if (ec || !fs::is_directory(source))
        return false;
    // The errno of this call decides below whether a copy is tried, so no other call may come
    // between. Only EXDEV leads to the copy; a name already in use, for one, ends in false.
    if (RenameWithoutReplacing(from, to))
        return true;
    // Another file system: copy whole, then remove the source. Only a folder
    // made here is removed again.
    if (errno != EXDEV || !fs::create_directory(to, ec))
        return false;
    if (!CopyTreeInto(from, to)) {
        fs::remove_all(to, ec);
        return false;
    }
    fs::remove_all(from, ec);
    return !ec;
}

int MergeCaseDatabase(CADODatabase& db, const std::string& programDir, const std::string& otherArchiveFolder,
                      const std::string& otherDbFolder, CaseMergeReport* report)
{
    CaseMergeReport own;
    // Stands in for a report the caller did not ask for, so the loop can note skipped cases
    // without testing for null.
    CaseMergeReport& left = report ? *report : own;
    left = {};
    // Rule 5: held from before the first read to the last move.
    CSingleInstanceLock otherProgram;
    if (HoldProgramFolder(otherDbFolder, otherProgram) == CSingleInstanceLock::Result::HeldElsewhere) {
        WriteLog("Merge: the program of " + otherDbFolder + " is running; nothing is merged");
        return kMergeSourceRunning;
    }
    CADODatabase other;
    const std::string otherPath = WithSlash(otherDbFolder) + kCaseDatabaseFile;
    std::error_code ec;
    // Opened for writing because an old table gets its missing columns in the other database
    // itself, before its rows are read.
    if (!fs::is_regular_file(otherPath, ec) || !other.Open(otherPath, CADODatabase::OpenMode::ReadWrite)) {
        WriteLog("Merge: cannot open " + otherPath + " " + other.GetLastError());
        return -1;
    }
    if (CountCaseColumns(other) == kOldCaseColumnCount && !AddCustomColumns(other)) {
        WriteLog("Merge: cannot add the custom columns to " + otherPath + " " + other.GetLastError());
        return -1;
    }
    CADORecordset rows(other);
    if (!rows.Open("SELECT * FROM CaseManage ORDER BY CaseID DESC")) {
        WriteLog("Merge: cannot read " + otherPath + " " + rows.GetLastError());
        return -1;
    }

    const std::string archive = WithSlash(programDir) + kArchiveFolder + "/";
    const std::string otherArchive = WithSlash(otherArchiveFolder);
    int merged = 0;
    // One time for the whole merge, so that every row is read against the same moment.
    SYSTEMTIME now;
    GetLocalTime(now);
    for (; !rows.IsEOF(); rows.MoveNext()) {
        std::string caseId;
        rows.GetFieldValue("CaseID", caseId);
        if (!IsCaseIdForm(caseId)) { // rule 2
            WriteLog("Merge: skipped a case without a case-ID form");
            ++left.withoutNumber;
            continue;
        }
        // Asked anew for each row, so it also sees the rows this merge has committed: a number
        // that occurs twice in the other table is merged once and then reported as present.
        CADOParameter present;
        if (!db.ExecuteScalar("SELECT COUNT(*) FROM CaseManage WHERE CaseID = ?", {caseId}, present)) {
            WriteLog("Merge: stopped at " + caseId + " " + db.GetLastError());
            break;
        }
        if (present.AsInteger() != 0) { // rule 1
            WriteLog("Merge: skipped " + caseId + ", its case number is taken here");
            left.present.push_back(caseId);
            continue;
        }
        // symlink_status makes a link whose target is gone count as a taken name too.
        if (fs::exists(fs::symlink_status(archive + caseId, ec))) { // rule 3
            WriteLog("Merge: skipped " + caseId + ", its folder name is taken");
            left.nameTaken.push_back(caseId);
            continue;
        }

        CASE_INFO record;
        if (!ReadCaseRecord(rows, record, now)) {
            WriteLog("Merge: stopped at " + caseId + ", the row cannot be read");
            break;
        }
        // The signature path of the current case is not the merge's business.
        std::string unusedSignPath;
        // One transaction for each case, so stopping at a later one does not undo those before it.
        CADOTransaction tx(db);
        CADORecordset insert(db);
        // "WHERE 0" selects no rows: the recordset is opened only to add one.
        if (!tx.IsActive() || !insert.OpenTable("CaseManage", "WHERE 0") || !insert.AddNew() ||
            !WriteCaseRecord(insert, record, programDir, unusedSignPath) || !insert.Update()) {
            WriteLog("Merge: stopped at " + caseId + " " + insert.GetLastError() + db.GetLastError());
            break;
        }
        insert.Close();
        if (!tx.Commit()) {
            WriteLog("Merge: stopped at " + caseId + " " + db.GetLastError());
            break;
        }
        // Counts committed rows, so the result includes cases whose folder then could not be
        // moved.
        ++merged;
        // Rule 4: a folder that cannot be moved stays in the other archive.
        fs::create_directories(archive, ec);
        // The folder follows the commit: had it moved first, a failed insert would leave it here
        // without a row. The digest is recorded only for a folder that arrived, and a failure
        // there is just logged.
        if (!MoveCaseFolder(otherArchive + caseId, archive + caseId)) {
            WriteLog("Merge: the folder of " + caseId + " stays in " + otherArchive);
            left.notMoved.push_back(caseId);
        } else if (!RememberKeptDigest(db, archive + caseId, caseId))
            WriteLog("Merge: case " + caseId +
                     " is merged, but the document it was imported from is not recorded: " + db.GetLastError());
    }
    // The loop also ends when reading the rows fails; the error text shows this, and the cases
    // merged until then are still returned.
    if (!rows.GetLastError().empty())
        WriteLog("Merge: stopped reading " + otherPath + " " + rows.GetLastError());
    return merged;
}
