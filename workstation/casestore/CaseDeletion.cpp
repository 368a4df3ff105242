/*
 * Deletes cases by setting CaseBeDelete to 1 in their CaseManage row and then removing their
 * folder under Archive. Cases arrive by number, by row id together with the number shown, or from
 * a scan that looks for folders without recordings; that scan sets marks and removes no folder.
 * Each change is its own statement with no transaction around the loop, so a failure part way
 * keeps what went before, and the result lists or the count tell how far it came. Recordsets live
 * in inner blocks so that they are gone before the UPDATE on the same connection.
 */
#include "workstation/casestore/CaseDeletion.h"

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/core/FileUtils.h"

#include <dirent.h>

bool SoftDeleteCases(CADODatabase& db, const std::vector<std::string>& caseIds, const std::string& archiveDir,
                     SoftDeleteResult& result)
{
    for (const std::string& caseId : caseIds) {
        int deleted = 0;
        {
            CADORecordset rs(db);
            if (!rs.Open("SELECT CaseBeDelete FROM CaseManage WHERE CaseID = ?", {caseId}))
                return false;
            if (rs.IsEOF())
                continue; // no such row
            rs.GetFieldValue("CaseBeDelete", deleted);
        }
        if (deleted != 0) {
            // A number given twice ends here the second time: {"A", "A"} with a live row puts A in
            // `marked` first and then in `alreadyDeleted`.
            result.alreadyDeleted.push_back(caseId);
            continue;
        }
        // The mark comes before the folder: when the UPDATE fails, the function returns with the
        // recording still on disk and the row still live.
        if (!db.Execute("UPDATE CaseManage SET CaseBeDelete = 1 WHERE CaseID = ?", {caseId}))
            return false;
        if (IsCaseIdForm(caseId))
            DeleteFolderTree(archiveDir + "/" + caseId);
        result.marked.push_back(caseId);
    }
    return true;
}

bool SoftDeleteRows(CADODatabase& db, const std::vector<ChosenCaseRow>& rows, const std::string& archiveDir,
                    SoftDeleteResult& result)
{
    for (const ChosenCaseRow& row : rows) {
        // The table's own rows, never an index that may list a row under a
        // number it no longer holds.
        CADOParameter holders;
        if (!db.ExecuteScalar("SELECT COUNT(*) FROM CaseManage NOT INDEXED WHERE CaseID = ?", {row.caseId}, holders))
            return false;
        std::string caseId;
        int deleted = 0;
        bool present = false;
        {
            CADORecordset rs(db);
            if (!rs.Open("SELECT CaseID, CaseBeDelete FROM CaseManage WHERE rowid = ?", {row.rowId}))
                return false;
            present = !rs.IsEOF();
            if (present) {
                rs.GetFieldValue("CaseID", caseId);
                rs.GetFieldValue("CaseBeDelete", deleted);
            }
        }
        // Asked before the number of holders, so a row that has gone or changed its number is
        // refused for that reason, whatever its old number's count is.
        if (!present || caseId != row.caseId) {
            result.refused.push_back(row.caseId + ": the row no longer holds this case");
            continue;
        }
        // The count includes rows already marked deleted, so a live row is refused even when its
        // only twin is a deleted one.
        if (holders.AsInteger() > 1) {
            result.refused.push_back(row.caseId + ": the case table holds " + std::to_string(holders.AsInteger()) +
                                     " rows of this case, which share one folder");
            continue;
        }
        if (deleted != 0) {
            result.alreadyDeleted.push_back(row.caseId);
            continue;
        }
        if (!db.Execute("UPDATE CaseManage SET CaseBeDelete = 1 WHERE rowid = ? AND CaseID = ?",
                        {row.rowId, row.caseId}))
            return false;
        if (IsCaseIdForm(row.caseId))
            DeleteFolderTree(archiveDir + "/" + row.caseId);
        result.marked.push_back(row.caseId);
    }
    return true;
}

namespace {

// True when the folder exists and holds at least one entry besides . and ..
bool FolderHasEntries(const std::string& path)
{
    // A folder that cannot be opened counts as empty, so UpdateCaseMarks refuses to run on an
    // unreadable Archive just as on a missing one.
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

} // namespace

int ProgressPercent(int64_t done, int64_t total)
{
    if (total <= 0 || done <= 0)
        return 0;
    if (done >= total)
        return 100;
    // Multiplies before dividing, as done / total alone would be 0 in whole numbers. The result
    // rounds down: 199 of 200 gives 99, and 100 appears only once `done` reaches `total`.
    return static_cast<int>(done * 100 / total);
}

UpdateMarksResult UpdateCaseMarks(CADODatabase& db, const std::string& archiveDir,
                                  const std::function<void(int, int)>& progress, int& marked)
{
    marked = 0;
    CADOParameter liveCount;
    // With no live case there is nothing to mark, so a missing Archive is then no reason to
    // refuse.
    if (!db.ExecuteScalar("SELECT COUNT(*) FROM CaseManage WHERE CaseBeDelete = 0", {}, liveCount))
        return UpdateMarksResult::DatabaseError;
    // An unmounted or lost Archive would otherwise look like every case lost its data.
    if (liveCount.AsInteger() > 0 && !FolderHasEntries(archiveDir))
        return UpdateMarksResult::ArchiveMissing;

    // Deleted rows are counted too, because the loop below steps over them and counts them in its
    // progress.
    CADOParameter total;
    if (!db.ExecuteScalar("SELECT COUNT(*) FROM CaseManage", {}, total))
        return UpdateMarksResult::DatabaseError;
    // Lost cases are only collected while reading and marked afterwards, so a read that fails
    // leaves every row as it was.
    std::vector<std::string> lost;
    {
        CADORecordset rs(db);
        if (!rs.Open("SELECT CaseID, CaseBeDelete FROM CaseManage ORDER BY CaseID"))
            return UpdateMarksResult::DatabaseError;
        int i = 0;
        for (; !rs.IsEOF(); rs.MoveNext(), ++i) {
            std::string caseId;
            int deleted = 0;
            rs.GetFieldValue("CaseID", caseId);
            rs.GetFieldValue("CaseBeDelete", deleted);
            // `i` is the number of rows finished before this one: 25 rows report 10 and 20, and no
            // call follows for the last five.
            if (i > 0 && i % 10 == 0 && progress)
                progress(i, static_cast<int>(total.AsInteger()));
            if (deleted)
                continue;
            const std::string folder = archiveDir + "/" + caseId + "/";
            if (!PathExists(folder + "ecg.kdx") && !PathExists(folder + "vcg.kdx"))
                lost.push_back(caseId);
        }
        // Tells a read that broke off from one that reached the last row, before anything is
        // marked.
        if (!rs.GetLastError().empty())
            return UpdateMarksResult::DatabaseError;
    }
    for (const std::string& caseId : lost) {
        int changed = 0;
        // Asking for CaseBeDelete = 0 keeps the count right when two live rows share a number: it
        // stands in `lost` twice, the first UPDATE changes 2 rows, the second 0, and `marked`
        // grows by 2.
        if (!db.Execute("UPDATE CaseManage SET CaseBeDelete = 1 WHERE CaseID = ? AND CaseBeDelete = 0", {caseId},
                        &changed))
            return UpdateMarksResult::DatabaseError;
        marked += changed;
    }
    return UpdateMarksResult::Done;
}
