#include "workstation/casestore/ImportedFileTable.h"

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/AtomicFile.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/core/FileUtils.h"

#include <algorithm>
#include <vector>

namespace {

constexpr size_t kDigestChars = 64;

bool IsDigestText(const std::string& text)
{
    if (text.size() != kDigestChars)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool EnsureTable(CADODatabase& db)
{
    return db.Execute("CREATE TABLE IF NOT EXISTS ImportedFiles (Digest TEXT PRIMARY KEY, CaseID TEXT NOT NULL)");
}

// Results: true when the question could be asked, with `has` the answer.
bool HasTable(CADODatabase& db, bool& has, std::string& error)
{
    CADOParameter count;
    if (!db.ExecuteScalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'ImportedFiles'", {},
                          count)) {
        error = db.GetLastError();
        return false;
    }
    has = count.AsInteger() > 0;
    return true;
}

// Rule 4: a row found through either index of the case table.
bool IsListed(CADODatabase& db, const std::string& caseId, bool& listed, std::string& error)
{
    CADOParameter found;
    if (!db.ExecuteScalar("SELECT EXISTS (SELECT 1 FROM CaseManage INDEXED BY CaseManage_CaseID "
                          "WHERE CaseID = ?1 AND CaseBeDelete = 0) OR EXISTS (SELECT 1 FROM CaseManage "
                          "INDEXED BY CaseManage_Deleted WHERE CaseBeDelete = 0 AND CaseID = ?1)",
                          {caseId}, found)) {
        error = db.GetLastError();
        return false;
    }
    listed = found.AsInteger() != 0;
    return true;
}

constexpr const char* kDigestIndex = "sqlite_autoindex_ImportedFiles_1";

// Rule 6: whether the table's key index lists the digest while the table
// lacks its row. Results: false when it cannot be asked (an index that
// cannot be read tells nothing).
bool IndexOutlivesRow(CADODatabase& db, const std::string& digest)
{
    CADOParameter listed;
    return db.ExecuteScalar(std::string("SELECT EXISTS (SELECT 1 FROM ImportedFiles INDEXED BY ") + kDigestIndex +
                                " WHERE Digest = ?1) AND NOT EXISTS (SELECT 1 FROM ImportedFiles NOT INDEXED "
                                "WHERE Digest = ?1)",
                            {digest}, listed) &&
           listed.AsInteger() != 0;
}

// Rule 5: rows the key index lists that the table lacks. Results: -1 when
// it cannot be counted.
long long RowsOnlyIndexed(CADODatabase& db)
{
    CADOParameter count;
    if (!db.ExecuteScalar(std::string("SELECT COUNT(*) FROM (SELECT rowid FROM ImportedFiles INDEXED BY ") +
                              kDigestIndex + " EXCEPT SELECT rowid FROM ImportedFiles NOT INDEXED)",
                          {}, count))
        return -1;
    return count.AsInteger();
}

// The case IDs the table lists (soft-deleted ones too), sorted. Results:
// false when the table cannot be read.
bool ListedCaseIds(CADODatabase& db, std::vector<std::string>& ids, std::string& error)
{
    ids.clear();
    CADORecordset rs(db);
    if (!rs.Open("SELECT CaseID FROM CaseManage NOT INDEXED")) {
        error = rs.GetLastError();
        return false;
    }
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string id;
        rs.GetFieldValue("CaseID", id);
        ids.push_back(id);
    }
    if (!rs.GetLastError().empty()) {
        error = rs.GetLastError();
        return false;
    }
    std::sort(ids.begin(), ids.end());
    return true;
}

// The lines of the table's integrity check: "ok" when sound.
bool CheckTable(CADODatabase& db, std::string& findings, std::string& error)
{
    findings.clear();
    CADORecordset rs(db);
    if (!rs.Open("PRAGMA integrity_check(ImportedFiles)")) {
        error = rs.GetLastError();
        return false;
    }
    const std::string column = rs.GetFieldName(0);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string line;
        rs.GetFieldValue(column, line);
        findings += (findings.empty() ? "" : "; ") + line;
    }
    if (!rs.GetLastError().empty()) {
        error = rs.GetLastError();
        return false;
    }
    return true;
}

// Rule 5. A row cannot be deleted while its index misses it, nor the index
// built again while a digest is there twice: the rows (each digest's
// newest) are set aside, and the table is made again from its own
// statements and filled with them, row ids kept. Results: true when done,
// in one transaction.
bool MakeTableAgain(CADODatabase& db)
{
    std::vector<std::string> statements;
    {
        CADORecordset rs(db);
        if (!rs.Open("SELECT sql FROM sqlite_master WHERE tbl_name = 'ImportedFiles' AND sql IS NOT NULL "
                     "ORDER BY type = 'table' DESC"))
            return false;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            std::string sql;
            rs.GetFieldValue("sql", sql);
            statements.push_back(sql);
        }
    }
    if (statements.empty()) {
        db.SetError("the table's statement is missing");
        return false;
    }
    CADOTransaction tx(db);
    if (!tx.IsActive() ||
        !db.Execute("CREATE TEMP TABLE ImportedFilesKept AS SELECT rowid AS KeptRow, Digest, CaseID FROM "
                    "ImportedFiles NOT INDEXED WHERE rowid IN "
                    "(SELECT MAX(rowid) FROM ImportedFiles NOT INDEXED GROUP BY Digest)") ||
        !db.Execute("DROP TABLE main.ImportedFiles"))
        return false;
    for (const std::string& sql : statements)
        if (!db.Execute(sql))
            return false;
    return db.Execute("INSERT INTO main.ImportedFiles (rowid, Digest, CaseID) SELECT KeptRow, Digest, CaseID FROM "
                      "temp.ImportedFilesKept") &&
           db.Execute("DROP TABLE temp.ImportedFilesKept") && tx.Commit();
}

} // namespace

bool FindImportedCase(CADODatabase& db, const std::string& digest, std::string& caseId, std::string& error)
{
    caseId.clear();
    error.clear();
    bool has = false;
    if (!HasTable(db, has, error))
        return false;
    if (!has)
        return true;
    // Newest first: the case a replacing write would have kept.
    std::vector<std::string> cases;
    {
        CADORecordset rs(db);
        if (!rs.Open("SELECT CaseID FROM ImportedFiles NOT INDEXED WHERE Digest = ? ORDER BY rowid DESC", {digest})) {
            error = rs.GetLastError();
            return false;
        }
        for (; !rs.IsEOF(); rs.MoveNext()) {
            std::string id;
            rs.GetFieldValue("CaseID", id);
            cases.push_back(id);
        }
        if (!rs.GetLastError().empty()) {
            error = rs.GetLastError();
            return false;
        }
    }
    for (const std::string& id : cases) {
        bool listed = false;
        if (!IsListed(db, id, listed, error))
            return false;
        if (listed) {
            caseId = id;
            return true;
        }
    }
    return true;
}

bool FindImportedDocument(CADODatabase& db, const std::string& archiveDir, const std::string& digest,
                          ImportedDocument& found, std::string& error)
{
    found = {};
    if (!FindImportedCase(db, digest, found.caseId, error))
        return false;
    std::string root = archiveDir;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (!found.caseId.empty()) {
        // Rule 7: the folder has the last word on the document it came from.
        const std::string kept =
            IsCaseIdForm(found.caseId) ? KeptImportedDigest(root + "/" + found.caseId) : std::string();
        if (kept.empty() || kept == digest)
            return true;
        found.damage = "the table of the imported files (ImportedFiles) pairs the document with case " + found.caseId +
                       ", whose folder keeps the digest of another document";
        error = found.damage;
        found.caseId.clear();
        return false;
    }
    // Rule 6: what the table lost, and what no row lists, is asked of the
    // case folders themselves.
    bool has = false;
    if (!HasTable(db, has, error))
        return false;
    const bool rowLost = has && IndexOutlivesRow(db, digest);
    std::vector<std::string> listed;
    if (!ListedCaseIds(db, listed, error))
        return false;
    for (const std::string& name : FolderEntryNames(root)) {
        const std::string folder = root + "/" + name;
        if (!IsCaseIdForm(name))
            continue;
        const bool isListed = std::binary_search(listed.begin(), listed.end(), name);
        // A listed case's folder is opened only when the table lost rows;
        // a marked folder is another run's work, no case yet.
        if ((isListed && !rowLost) || !IsFolderNotLink(folder) || PathExists(folder + "/" + kIncompleteCaseMarker) ||
            PathExists(folder + "/" + kRecordingMarker) || KeptImportedDigest(folder) != digest)
            continue;
        bool live = false;
        if (isListed && !IsListed(db, name, live, error))
            return false;
        if (isListed && !live)
            continue; // a deleted case: the document may come in again (rule 2)
        found.caseId = name;
        found.unlisted = !isListed;
        return true;
    }
    return true;
}

bool RememberImportedCase(CADODatabase& db, const std::string& digest, const std::string& caseId)
{
    // Where the index misses the digest's row this adds a second one; the
    // lookup takes the newest, and start-up keeps only that (rule 5).
    return EnsureTable(db) &&
           db.Execute("INSERT OR REPLACE INTO ImportedFiles (Digest, CaseID) VALUES (?, ?)", {digest, caseId});
}

bool KeepImportedDigest(const std::string& folder, const std::string& digest, std::string& error)
{
    if (!IsDigestText(digest)) {
        error = "no document digest to keep";
        return false;
    }
    return WriteFileAtomically(folder + "/" + kImportedFromFile, digest + "\n", &error);
}

std::string KeptImportedDigest(const std::string& caseFolder)
{
    std::string text;
    if (ReadWholeFile(caseFolder + "/" + kImportedFromFile, text, nullptr, kDigestChars + 2) != FileReadResult::Ok)
        return {};
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return IsDigestText(text) ? text : std::string();
}

bool RememberKeptDigest(CADODatabase& db, const std::string& caseFolder, const std::string& caseId)
{
    const std::string digest = KeptImportedDigest(caseFolder);
    return digest.empty() || RememberImportedCase(db, digest, caseId);
}

bool KeepImportedFilesWhole(CADODatabase& db, const std::string& archiveDir, ImportedFilesRepair& repair,
                            std::string& error)
{
    repair = {};
    error.clear();
    bool has = false;
    if (!HasTable(db, has, error))
        return false;
    if (!has)
        return true;
    std::string findings;
    if (!CheckTable(db, findings, error))
        return false;
    if (findings == "ok")
        return true;
    // Rows the index lists that the table lacks are rows the table lost:
    // the index alone cannot give them back (it holds no case ID), the case
    // folders can.
    const long long lost = RowsOnlyIndexed(db);
    if (!MakeTableAgain(db)) {
        error = "the table ImportedFiles (" + findings + ") could not be made whole: " + db.GetLastError();
        return false;
    }
    std::string after;
    if (!CheckTable(db, after, error))
        return false;
    if (after != "ok") {
        error = "the table ImportedFiles is not whole after its index was built again: " + after;
        return false;
    }
    repair.remade = true;
    if (lost <= 0)
        return true;
    repair.lostRows = static_cast<int>(lost);
    std::vector<std::string> listed;
    if (!ListedCaseIds(db, listed, error))
        return false;
    std::string root = archiveDir;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    CADOTransaction tx(db);
    if (!tx.IsActive()) {
        error = db.GetLastError();
        return false;
    }
    for (const std::string& id : listed) {
        const std::string digest = IsCaseIdForm(id) ? KeptImportedDigest(root + "/" + id) : std::string();
        int added = 0;
        if (digest.empty())
            continue;
        // A row that survived keeps its case.
        if (!db.Execute("INSERT OR IGNORE INTO ImportedFiles (Digest, CaseID) VALUES (?, ?)", {digest, id}, &added)) {
            error = "the documents the case folders keep could not be recorded: " + db.GetLastError();
            return false;
        }
        repair.takenFromFolders += added;
    }
    if (!tx.Commit()) {
        error = db.GetLastError();
        return false;
    }
    return true;
}
