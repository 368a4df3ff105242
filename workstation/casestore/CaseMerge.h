#pragma once

#include <string>
#include <vector>

class CADODatabase;

// Merging another installation's case database into this one.
//
// Rules of a merge:
// 1. Only rows whose CaseID is absent here are brought in; a case present in
//    both stays where it is, row and folder.
// 2. A CaseID from the other database must have a case-ID form before it
//    names a folder; a row without one is skipped with its folder.
// 3. Folders move only between the two archive folders, never onto an
//    existing folder and never through a symbolic link; a case whose folder
//    name is already taken here is skipped whole.
// 4. Each row is inserted in its own transaction and only then is its folder
//    moved; a move that fails leaves the source folder where it was (a copy
//    across file systems is removed again before the source is touched).
// 5. The other program folder is held for the whole merge as its own
//    program holds it (ProgramFolderLock.h): while that program runs
//    nothing is merged (its database would keep rows whose folders went),
//    and it cannot start until the merge is done.
// 6. What was skipped (rules 1 to 3) and every folder that stayed (rule 4)
//    is reported by case number, so the user can be told.

// What a merge left out (rules 1 to 4), in the order met.
struct CaseMergeReport {
    std::vector<std::string> present;   // rule 1: the case number is taken here
    std::vector<std::string> nameTaken; // rule 3: a folder of its number is here
    int withoutNumber = 0;              // rule 2: rows with no case-ID form
    std::vector<std::string> notMoved;  // rule 4: merged, its folder stayed
};

inline constexpr int kMergeSourceRunning = -2;

// Brings every case of the database in `otherDbFolder` (its CaseManage.db)
// that this database lacks into `db` and moves its folder from
// `otherArchiveFolder` into the Archive folder of `programDir`. A table of
// the older 31-column layout is first given Custom5 .. Custom9. A database
// error ends the merge; what was merged before stays. `report`, when given,
// receives what was left out. Result: the number of cases merged;
// kMergeSourceRunning when the program of `otherDbFolder` runs (rule 5); -1
// when the other database cannot be opened or read.
int MergeCaseDatabase(CADODatabase& db, const std::string& programDir, const std::string& otherArchiveFolder,
                      const std::string& otherDbFolder, CaseMergeReport* report = nullptr);

// Rule 6: what to tell of `report` in the interface's language, a paragraph
// a kind, each naming its cases by number; "" when nothing was left out.
// `otherArchiveFolder` is where the folders that could not move stay.
std::string DescribeMergeReport(const CaseMergeReport& report, const std::string& otherArchiveFolder);

// Moves a case folder (rules 3 and 4). Result: true when `to` holds the
// folder and `from` is gone; false with `from` untouched otherwise.
bool MoveCaseFolder(const std::string& from, const std::string& to);
