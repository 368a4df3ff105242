#include "workstation/casestore/CaseMerge.h"

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string WithSlash(const std::string& folder)
{
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// Copies regular files and folders only; a link or device inside a case
// folder is not part of a case. Result: false on the first failure.
bool CopyTree(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    if (!fs::create_directory(to, ec))
        return false;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
        const fs::file_status status = entry.symlink_status(ec);
        if (ec)
            return false;
        const fs::path target = to / entry.path().filename();
        if (fs::is_directory(status)) {
            if (!CopyTree(entry.path(), target))
                return false;
        } else if (fs::is_regular_file(status)) {
            if (!fs::copy_file(entry.path(), target, fs::copy_options::none, ec))
                return false;
        }
    }
    return !ec;
}

} // namespace

bool MoveCaseFolder(const std::string& from, const std::string& to)
{
    std::error_code ec;
    const fs::file_status source = fs::symlink_status(from, ec);
    if (ec || !fs::is_directory(source))
        return false;
    if (fs::exists(fs::symlink_status(to, ec)))
        return false;
    fs::rename(from, to, ec);
    if (!ec)
        return true;
    if (ec != std::errc::cross_device_link)
        return false;
    // Another file system: copy whole, then remove the source.
    if (!CopyTree(from, to)) {
        fs::remove_all(to, ec);
        return false;
    }
    fs::remove_all(from, ec);
    return !ec;
}

int MergeCaseDatabase(CADODatabase& db, const std::string& programDir, const std::string& otherArchiveFolder,
                      const std::string& otherDbFolder)
{
    CADODatabase other;
    const std::string otherPath = WithSlash(otherDbFolder) + kCaseDatabaseFile;
    std::error_code ec;
    if (!fs::is_regular_file(otherPath, ec) || !other.Open(otherPath, CADODatabase::OpenMode::ReadWrite))
        return -1;
    if (CountCaseColumns(other) == kOldCaseColumnCount && !AddCustomColumns(other))
        return -1;
    CADORecordset rows(other);
    if (!rows.Open("SELECT * FROM CaseManage ORDER BY CaseID DESC"))
        return -1;

    const std::string archive = WithSlash(programDir) + kArchiveFolder + "/";
    const std::string otherArchive = WithSlash(otherArchiveFolder);
    int merged = 0;
    SYSTEMTIME now;
    GetLocalTime(now);
    for (; !rows.IsEOF(); rows.MoveNext()) {
        std::string caseId;
        rows.GetFieldValue("CaseID", caseId);
        if (!IsCaseIdForm(caseId))
            continue; // rule 2
        CADOParameter present;
        if (!db.ExecuteScalar("SELECT COUNT(*) FROM CaseManage WHERE CaseID = ?", {caseId}, present))
            break;
        if (present.AsInteger() != 0)
            continue; // rule 1
        if (fs::exists(fs::symlink_status(archive + caseId, ec)))
            continue; // rule 3

        CASE_INFO record;
        if (!ReadCaseRecord(rows, record, now))
            break;
        // The signature path of the current case is not the merge's business.
        std::string unusedSignPath;
        CADOTransaction tx(db);
        CADORecordset insert(db);
        if (!tx.IsActive() || !insert.OpenTable("CaseManage", "WHERE 0") || !insert.AddNew()
            || !WriteCaseRecord(insert, record, programDir, unusedSignPath) || !insert.Update())
            break;
        insert.Close();
        if (!tx.Commit())
            break;
        ++merged;
        // Rule 4: a folder that cannot be moved stays in the other archive.
        fs::create_directories(archive, ec);
        MoveCaseFolder(otherArchive + caseId, archive + caseId);
    }
    return merged;
}
