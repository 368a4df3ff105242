#pragma once

#include "workstation/casestore/CaseInfo.h"

#include <string>

class CADODatabase;

// Writing the edited patient data of a stored case back into its row.

enum class CaseUpdateResult {
    Updated, // the row holds the record
    Missing, // no row of that CaseID (it is not made)
    Failed,  // a database error, or a CaseID without a case-ID form; the row is unchanged
};

// Writes every column of `record` into the row of its CaseID, found by a
// bound parameter (the texts are cut to their limits as WriteCaseRecord
// does, and the cut texts stored back into the record). `doctorSignPath`
// becomes the physician's signature picture of the program folder, or ""
// when there is none.
CaseUpdateResult UpdateCaseRow(CADODatabase& db, CASE_INFO& record, const std::string& programDir,
                               std::string& doctorSignPath);
