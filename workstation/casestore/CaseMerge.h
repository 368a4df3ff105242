#pragma once

#include <string>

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

// Brings every case of the database in `otherDbFolder` (its CaseManage.db)
// that this database lacks into `db` and moves its folder from
// `otherArchiveFolder` into the Archive folder of `programDir`. A table of
// the older 31-column layout is first given Custom5 .. Custom9. A database
// error ends the merge; what was merged before stays. Result: the number of
// cases merged, or -1 when the other database cannot be opened or read.
int MergeCaseDatabase(CADODatabase& db, const std::string& programDir, const std::string& otherArchiveFolder,
                      const std::string& otherDbFolder);

// Moves a case folder (rules 3 and 4). Result: true when `to` holds the
// folder and `from` is gone; false with `from` untouched otherwise.
bool MoveCaseFolder(const std::string& from, const std::string& to);
