#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CADODatabase;

// Soft deletion of cases and the database update that marks cases whose
// data is gone. Rows are never removed; every CaseID reaches SQL bound.

struct SoftDeleteResult {
    std::vector<std::string> alreadyDeleted; // skipped, in the order given
    std::vector<std::string> marked;         // marked now
    std::vector<std::string> refused;        // not touched: "<CaseID>: why", in the order given
};

// Marks the cases deleted and removes their folders under `archiveDir`
// (a folder only for a CaseID of a case-ID form, so that no row can name a
// path outside its own folder). Unknown CaseIDs are passed over. Result:
// false when the database failed (cases marked before stay marked).
bool SoftDeleteCases(CADODatabase& db, const std::vector<std::string>& caseIds, const std::string& archiveDir,
                     SoftDeleteResult& result);

// A row of the case list: its row id and the case number it showed.
struct ChosenCaseRow {
    int64_t rowId = 0;
    std::string caseId;
};

// Marks the rows chosen deleted and removes their folders as
// SoftDeleteCases does, each row by its id, so that a number two rows hold
// never marks or empties the other's case: a row that no longer holds the
// number it showed, or whose number another row holds too, is refused and
// left as it is. Result: false when the database failed.
bool SoftDeleteRows(CADODatabase& db, const std::vector<ChosenCaseRow>& rows, const std::string& archiveDir,
                    SoftDeleteResult& result);

enum class UpdateMarksResult {
    Done,           // every row looked at
    ArchiveMissing, // refused: Archive is missing or empty while live cases exist
    DatabaseError,  // stopped; rows marked before stay marked
};

// Marks every live case whose folder holds neither ecg.kdx nor vcg.kdx.
// `progress` (may be empty) is called with the rows done and the row count
// every 10 rows. `marked` counts the rows marked.
UpdateMarksResult UpdateCaseMarks(CADODatabase& db, const std::string& archiveDir,
                                  const std::function<void(int done, int total)>& progress, int& marked);

// Percent of `done` out of `total` for a progress bar, 0 when total is 0.
int ProgressPercent(int64_t done, int64_t total);
