#pragma once

// What took the place of the state of a case folder a window opened: the
// window says so when it keeps its edits from the new state (a beat edit,
// the review's close). Told by what the store records in the folder now
// (StagedCaseFolder.h rule 10).

#include <string>

class CCaseFileSet;

enum class CaseFolderChange {
    None,       // the files opened are still the folder's
    Analysed,   // an analysis, or other work on a copy of the folder, was put in place
    Restored,   // a restore from a case archive put another folder in place
    Downloaded, // the case was downloaded again
    Removed,    // the case folder is gone
};

// Results: what replaced the files `opened` holds, read from
// `caseFolder` now.
CaseFolderChange ChangeSinceOpened(const CCaseFileSet& opened, const std::string& caseFolder);
