/*
 * Overwrites the stored row of one case with an edited record and then looks up the signature
 * picture of its physician; a CaseID without a row is reported as Missing, not inserted.
 */
#include "workstation/casestore/CaseModify.h"

#include "platform/AdoRecordset.h"
#include "workstation/casestore/CaseRecord.h"

CaseUpdateResult UpdateCaseRow(CADODatabase& db, CASE_INFO& record, const std::string& programDir,
                               std::string& doctorSignPath)
{
    if (!IsCaseIdForm(record.CaseID))
        return CaseUpdateResult::Failed;
    CADORecordset rs(db);
    if (!rs.OpenTable("CaseManage", "WHERE CaseID = ?", {record.CaseID}))
        return CaseUpdateResult::Failed;
    if (rs.IsEOF())
        return CaseUpdateResult::Missing;
    std::string unused;
    // Each step runs only if the one before succeeded, so a failed write does not reach Update.
    if (!rs.Edit() || !WriteCaseRecord(rs, record, programDir, unused) || !rs.Update())
        return CaseUpdateResult::Failed;
    doctorSignPath = FindDoctorSignPicture(programDir, record.PhysicianName);
    return CaseUpdateResult::Updated;
}
