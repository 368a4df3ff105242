#include "workstation/casestore/CaseTable.h"

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"

#include <string>
#include <vector>

const char* const kCaseColumns[kCaseColumnCount] = {
    "CaseID",       "CaseName",     "CaseSex",       "CaseBirthday", "CaseAge",       "CaseHeight",
    "CaseWeight",   "Office",       "CaseDoorID",    "CaseBedID",    "CaseHistoryID", "CaseInHospitalID",
    "CaseIDCard",   "CasePace",     "CaseInsureID",  "CaseTel",      "CaseFax",       "CaseAddress",
    "CaseEmail",    "HospitalName", "PhysicianName", "PhysicianTel", "PhysicianFax",  "CheckTime",
    "CaseBeDelete", "SampleFasion", "CaseRemark",    "Custom1",      "Custom2",       "Custom3",
    "Custom4",      "Custom5",      "Custom6",       "Custom7",      "Custom8",       "Custom9",
};

const char* const kCaseTextColumns[kCaseTextColumnCount] = {
    "CaseName", "Office", "PhysicianName", "Custom1", "Custom2", "Custom3", "Custom4", "CaseRemark", "CaseHistoryID"};

const char* const kCaseIndexes[kCaseIndexCount] = {"CaseManage_CaseID", "CaseManage_CheckTime", "CaseManage_Deleted"};

namespace {

const char* const kCreateTable =
    "CREATE TABLE IF NOT EXISTS CaseManage ("
    "CaseID TEXT NOT NULL, CaseName TEXT, CaseSex TEXT, CaseBirthday TEXT, CaseAge TEXT, "
    "CaseHeight TEXT, CaseWeight TEXT, Office TEXT, CaseDoorID TEXT, CaseBedID TEXT, "
    "CaseHistoryID TEXT, CaseInHospitalID TEXT, CaseIDCard TEXT, CasePace TEXT, CaseInsureID TEXT, "
    "CaseTel TEXT, CaseFax TEXT, CaseAddress TEXT, CaseEmail TEXT, HospitalName TEXT, "
    "PhysicianName TEXT, PhysicianTel TEXT, PhysicianFax TEXT, CheckTime TEXT, "
    "CaseBeDelete INTEGER NOT NULL DEFAULT 0, SampleFasion TEXT, CaseRemark TEXT, "
    "Custom1 TEXT, Custom2 TEXT, Custom3 TEXT, Custom4 TEXT, "
    "Custom5 VARCHAR(250) NULL, Custom6 VARCHAR(250) NULL, Custom7 VARCHAR(250) NULL, "
    "Custom8 VARCHAR(250) NULL, Custom9 VARCHAR(250) NULL)";

const char* const kCreateIndexes[] = {
    "CREATE UNIQUE INDEX IF NOT EXISTS CaseManage_CaseID ON CaseManage (CaseID)",
    "CREATE INDEX IF NOT EXISTS CaseManage_CheckTime ON CaseManage (CheckTime)",
    "CREATE INDEX IF NOT EXISTS CaseManage_Deleted ON CaseManage (CaseBeDelete, CaseID)",
};

// The bucket of a case ID (rule 5): the first 6 characters of the prefixed
// form "NN-NNNNNNN", the first 3 of any other ID; either form comes in
// buckets of ten thousand IDs, so a million cases make about a hundred
// buckets and a page skips at most one bucket's rows. The form is told by the third character, which both lengths
// keep, and within a form every ID is cut at one length; so the buckets
// follow the order of the IDs: every ID of a bucket sorts at or after the
// bucket's own text and before the next bucket's.
std::string BucketOf(const std::string& id)
{
    return CaseBucketSql(id);
}

// One key of CaseCounts gains or loses a row. `row` is NEW or OLD. IS
// compares NULLs as equal values, as GROUP BY does.
std::string CountChange(const std::string& row, int change)
{
    const std::string key = "Bucket IS " + BucketOf(row + ".CaseID") + " AND CaseBeDelete IS " + row +
                            ".CaseBeDelete AND SampleFasion IS " + row + ".SampleFasion";
    std::string sql = "UPDATE CaseCounts SET Rows = Rows + " + std::to_string(change) + " WHERE " + key + "; ";
    if (change > 0)
        sql += "INSERT INTO CaseCounts (Bucket, CaseBeDelete, SampleFasion, Rows) SELECT " + BucketOf(row + ".CaseID") +
               ", " + row + ".CaseBeDelete, " + row + ".SampleFasion, 1 WHERE changes() = 0; ";
    return sql;
}

struct SchemaObject {
    const char* name;
    std::string sql; // as sqlite_master keeps it
};

// The count table, its index and triggers, in the order they are made.
// Rows that fall to 0 stay, so a bucket's rowid names it for as long as
// the table lives.
const std::vector<SchemaObject>& CaseCountObjects()
{
    static const std::vector<SchemaObject> objects = {
        {"CaseCounts",
         "CREATE TABLE CaseCounts (Bucket, CaseBeDelete INTEGER, SampleFasion TEXT, Rows INTEGER NOT NULL)"},
        {"CaseCounts_Key", "CREATE INDEX CaseCounts_Key ON CaseCounts (Bucket, CaseBeDelete, SampleFasion)"},
        {"CaseCounts_Insert",
         "CREATE TRIGGER CaseCounts_Insert AFTER INSERT ON CaseManage BEGIN " + CountChange("NEW", 1) + "END"},
        {"CaseCounts_Delete",
         "CREATE TRIGGER CaseCounts_Delete AFTER DELETE ON CaseManage BEGIN " + CountChange("OLD", -1) + "END"},
        {"CaseCounts_Update", "CREATE TRIGGER CaseCounts_Update AFTER UPDATE OF CaseID, CaseBeDelete, SampleFasion ON "
                              "CaseManage BEGIN " +
                                  CountChange("OLD", -1) + CountChange("NEW", 1) + "END"},
    };
    return objects;
}

std::string TextColumnList(const std::string& row)
{
    std::string list;
    for (const char* column : kCaseTextColumns)
        list += (list.empty() ? "" : ", ") + row + column;
    return list;
}

// The text index, kept from the rows by triggers as the counts are. It is
// an external-content index on CaseManage's rowids: the rows stay the only
// copy of the text. A delete must name the values that were indexed, which
// OLD holds.
const std::vector<SchemaObject>& CaseTextObjects()
{
    static const std::string removeOld = "INSERT INTO CaseText (CaseText, rowid, " + TextColumnList("") +
                                         ") VALUES ('delete', OLD.rowid, " + TextColumnList("OLD.") + "); ";
    static const std::string addNew =
        "INSERT INTO CaseText (rowid, " + TextColumnList("") + ") VALUES (NEW.rowid, " + TextColumnList("NEW.") + "); ";
    static const std::vector<SchemaObject> objects = {
        {"CaseText", "CREATE VIRTUAL TABLE CaseText USING fts5(" + TextColumnList("") +
                         ", content='CaseManage', content_rowid='rowid', tokenize='trigram', columnsize=0)"},
        {"CaseText_Insert", "CREATE TRIGGER CaseText_Insert AFTER INSERT ON CaseManage BEGIN " + addNew + "END"},
        {"CaseText_Delete", "CREATE TRIGGER CaseText_Delete AFTER DELETE ON CaseManage BEGIN " + removeOld + "END"},
        {"CaseText_Update", "CREATE TRIGGER CaseText_Update AFTER UPDATE OF " + TextColumnList("") +
                                " ON CaseManage BEGIN " + removeOld + addNew + "END"},
    };
    return objects;
}

// The change log, kept by triggers as the counts are. An update logs the
// row's id before and, when it moved, after. Every write drops the entries
// past the newest kCaseChangesKept, one at a time.
const std::vector<SchemaObject>& CaseChangeObjects()
{
    static const std::string trim = "DELETE FROM CaseChanges WHERE Seq <= (SELECT MAX(Seq) FROM CaseChanges) - " +
                                    std::to_string(kCaseChangesKept) + "; ";
    static const std::string logOld = "INSERT INTO CaseChanges (Row, Stamp) VALUES (OLD.rowid, random()); ";
    static const std::vector<SchemaObject> objects = {
        {"CaseChanges", "CREATE TABLE CaseChanges (Seq INTEGER PRIMARY KEY, Row INTEGER, Stamp INTEGER NOT NULL)"},
        {"CaseChanges_Insert", "CREATE TRIGGER CaseChanges_Insert AFTER INSERT ON CaseManage BEGIN INSERT INTO "
                               "CaseChanges (Row, Stamp) VALUES (NEW.rowid, random()); " +
                                   trim + "END"},
        {"CaseChanges_Delete",
         "CREATE TRIGGER CaseChanges_Delete AFTER DELETE ON CaseManage BEGIN " + logOld + trim + "END"},
        {"CaseChanges_Update", "CREATE TRIGGER CaseChanges_Update AFTER UPDATE ON CaseManage BEGIN " + logOld +
                                   "INSERT INTO CaseChanges (Row, Stamp) SELECT NEW.rowid, random() WHERE NEW.rowid "
                                   "IS NOT OLD.rowid; " +
                                   trim + "END"},
    };
    return objects;
}

// Result: true when sqlite_master holds every object as it is made.
bool ObjectsInPlace(CADODatabase& db, const std::vector<SchemaObject>& objects)
{
    std::string pairs;
    std::vector<CADOParameter> params;
    for (const SchemaObject& object : objects) {
        pairs += pairs.empty() ? "(?, ?)" : ", (?, ?)";
        params.emplace_back(object.name);
        params.emplace_back(object.sql);
    }
    CADOParameter found;
    return db.ExecuteScalar("SELECT COUNT(*) FROM sqlite_master WHERE (name, sql) IN (VALUES " + pairs + ")", params,
                            found) &&
           found.AsInteger() == static_cast<int64_t>(objects.size());
}

// Drops whatever there is of a kept structure and makes it again, filled
// from the rows, in one transaction: `drops` first, then the objects up to
// `firstTrigger`, then `fills`, then the triggers.
bool RebuildKept(CADODatabase& db, const std::vector<std::string>& drops, const std::vector<SchemaObject>& objects,
                 size_t firstTrigger, const std::vector<std::string>& fills)
{
    CADOTransaction tx(db);
    if (!tx.IsActive())
        return false;
    for (const std::string& drop : drops)
        if (!db.Execute(drop))
            return false;
    for (size_t n = 0; n < firstTrigger; ++n)
        if (!db.Execute(objects[n].sql))
            return false;
    for (const std::string& fill : fills)
        if (!db.Execute(fill))
            return false;
    for (size_t n = firstTrigger; n < objects.size(); ++n)
        if (!db.Execute(objects[n].sql))
            return false;
    return tx.Commit();
}

} // namespace

std::string CaseBucketSql(const std::string& caseId)
{
    return "CASE WHEN substr(" + caseId + ", 3, 1) = '-' THEN substr(" + caseId + ", 1, 6) ELSE substr(" + caseId +
           ", 1, 3) END";
}

bool HasCaseCounts(CADODatabase& db)
{
    return ObjectsInPlace(db, CaseCountObjects());
}

bool KeepCaseCounts(CADODatabase& db)
{
    return HasCaseCounts(db) || RebuildCaseCounts(db);
}

bool RebuildCaseCounts(CADODatabase& db)
{
    return RebuildKept(db,
                       {"DROP TRIGGER IF EXISTS CaseCounts_Insert", "DROP TRIGGER IF EXISTS CaseCounts_Delete",
                        "DROP TRIGGER IF EXISTS CaseCounts_Update", "DROP TABLE IF EXISTS CaseCounts"},
                       CaseCountObjects(), 2,
                       {"INSERT INTO CaseCounts (Bucket, CaseBeDelete, SampleFasion, Rows) SELECT " +
                        BucketOf("CaseID") +
                        ", CaseBeDelete, SampleFasion, COUNT(*) FROM CaseManage GROUP BY 1, 2, 3"});
}

bool HasCaseText(CADODatabase& db)
{
    return ObjectsInPlace(db, CaseTextObjects());
}

bool KeepCaseText(CADODatabase& db)
{
    if (HasCaseText(db))
        return true;
    // Built, then merged into one segment: a look-up reads each trigram's
    // list once instead of from every segment the build left.
    return RebuildKept(
        db,
        {"DROP TRIGGER IF EXISTS CaseText_Insert", "DROP TRIGGER IF EXISTS CaseText_Delete",
         "DROP TRIGGER IF EXISTS CaseText_Update", "DROP TABLE IF EXISTS CaseText"},
        CaseTextObjects(), 1,
        {"INSERT INTO CaseText (CaseText) VALUES ('rebuild')", "INSERT INTO CaseText (CaseText) VALUES ('optimize')"});
}

bool HasCaseChanges(CADODatabase& db)
{
    return ObjectsInPlace(db, CaseChangeObjects());
}

bool KeepCaseChanges(CADODatabase& db)
{
    if (HasCaseChanges(db))
        return true;
    return RebuildKept(db,
                       {"DROP TRIGGER IF EXISTS CaseChanges_Insert", "DROP TRIGGER IF EXISTS CaseChanges_Delete",
                        "DROP TRIGGER IF EXISTS CaseChanges_Update", "DROP TABLE IF EXISTS CaseChanges"},
                       CaseChangeObjects(), 1, {"INSERT INTO CaseChanges (Row, Stamp) VALUES (NULL, random())"});
}

int CountCaseColumns(CADODatabase& db)
{
    CADORecordset rs(db);
    if (!rs.Open("SELECT * FROM CaseManage LIMIT 0"))
        return -1;
    return rs.GetFieldCount();
}

bool AddCustomColumns(CADODatabase& db)
{
    CADORecordset rs(db);
    if (!rs.Open("SELECT * FROM CaseManage LIMIT 0"))
        return false;
    bool missing[5] = {};
    bool any = false;
    for (int n = 0; n < 5; ++n) {
        missing[n] = rs.GetFieldIndex("Custom" + std::to_string(n + 5)) < 0;
        any = any || missing[n];
    }
    rs.Close();
    if (!any)
        return true;
    CADOTransaction tx(db);
    if (!tx.IsActive())
        return false;
    for (int n = 0; n < 5; ++n) {
        if (missing[n] &&
            !db.Execute("ALTER TABLE CaseManage ADD COLUMN Custom" + std::to_string(n + 5) + " VARCHAR(250) NULL"))
            return false;
    }
    return tx.Commit();
}

bool CreateCaseTable(CADODatabase& db)
{
    return db.Execute(kCreateTable);
}

bool OpenCaseDatabase(CADODatabase& db, const std::string& programDir)
{
    return OpenCaseDatabaseFile(db, programDir + kCaseDatabaseFile);
}

bool OpenCaseDatabaseFile(CADODatabase& db, const std::string& path)
{
    if (!db.Open(path, CADODatabase::OpenMode::ReadWriteCreate))
        return false;
    bool ok = CreateCaseTable(db) && AddCustomColumns(db);
    for (const char* sql : kCreateIndexes) {
        if (!ok)
            break;
        ok = db.Execute(sql);
    }
    if (ok && CountCaseColumns(db) < kCaseColumnCount) {
        db.SetError("the case table lacks columns");
        ok = false;
    }
    // Without the counts, the text index or the change log (a read-only
    // file) the case list walks or reads the whole table.
    if (ok && !KeepCaseCounts(db))
        db.ClearError();
    if (ok && !KeepCaseText(db))
        db.ClearError();
    if (ok && !KeepCaseChanges(db))
        db.ClearError();
    if (!ok) {
        const std::string error = db.GetLastError();
        db.Close();
        db.SetError(error);
    }
    return ok;
}
