#include "workstation/casestore/CaseTable.h"

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"

const char* const kCaseColumns[kCaseColumnCount] = {
    "CaseID",       "CaseName",     "CaseSex",       "CaseBirthday", "CaseAge",       "CaseHeight",
    "CaseWeight",   "Office",       "CaseDoorID",    "CaseBedID",    "CaseHistoryID", "CaseInHospitalID",
    "CaseIDCard",   "CasePace",     "CaseInsureID",  "CaseTel",      "CaseFax",       "CaseAddress",
    "CaseEmail",    "HospitalName", "PhysicianName", "PhysicianTel", "PhysicianFax",  "CheckTime",
    "CaseBeDelete", "SampleFasion", "CaseRemark",    "Custom1",      "Custom2",       "Custom3",
    "Custom4",      "Custom5",      "Custom6",       "Custom7",      "Custom8",       "Custom9",
};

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

} // namespace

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

bool OpenCaseDatabase(CADODatabase& db, const std::string& programDir)
{
    if (!db.Open(programDir + kCaseDatabaseFile, CADODatabase::OpenMode::ReadWriteCreate))
        return false;
    bool ok = db.Execute(kCreateTable) && AddCustomColumns(db);
    for (const char* sql : kCreateIndexes) {
        if (!ok)
            break;
        ok = db.Execute(sql);
    }
    if (ok && CountCaseColumns(db) < kCaseColumnCount) {
        db.SetError("the case table lacks columns");
        ok = false;
    }
    if (!ok) {
        const std::string error = db.GetLastError();
        db.Close();
        db.SetError(error);
    }
    return ok;
}
