#pragma once

#include <functional>
#include <string>
#include <vector>

class CADODatabase;

// Backing cases up into case archives and restoring them.
//
// Rules:
// 1. A case ID read from an archive is accepted only in a case-ID form; it
//    names a folder and is bound into SQL, never pasted.
// 2. Backup packs every file of the case folder (CaseArchiveFiles): the raw
//    recording and marks, the analysis with the physician's edits, the
//    results and reports; the ZIP lives in a private temporary file beside
//    the archive, which appears only complete.
// 3. Restore brings back exactly the archived case: the archive is unpacked
//    into a stage folder inside Archive, and the complete folder replaces
//    the case folder in one step (InterruptedWork.h), so no file of the
//    case's earlier analysis stays beside the restored recording. Files an
//    older archive does not carry (it held the raw files only) are computed
//    again from the recording when the case is opened.
// 4. An archive without a raw recording (ecg.kdx or vcg.kdx) is refused: it
//    would leave the case without its samples; so is one whose recording is
//    not whole frames of the leads its case record names (16-bit samples a
//    frame; a Wilson file of a record that names none is taken for twelve
//    leads). Every check runs before the overwrite question.
// 5. Archives are written mode 0600.
// 6. The staging files of a backup in the chosen folder carry the writer's
//    tag (platform/WorkFileOwner.h): ".case-zip-<tag>-XXXXXX" (libzip adds
//    ".XXXXXX" while it writes) and ".case-ctb-<tag>-XXXXXX". A backup that
//    fails removes its own; those of a backup killed half way are removed
//    by the next backup run into that folder once their writer is proven
//    gone. No other file of the folder is touched.

// The files of the case folder a backup carries, as names: every plain
// file except the temporaries of unfinished writes, marker and dot files
// and the print file. Sorted by name.
std::vector<std::string> CaseArchiveFiles(const std::string& caseFolder);

enum class CaseBackupResult { Written, Skipped, Failed };

// Rule 6, for a backup run to call on its folder before its first case.
// Results: the number of files removed.
int RemoveStaleBackupFiles(const std::string& folder);

// Writes <folder>/<CaseID>.ctb for one case. Skipped: no such row, the row
// is soft-deleted, or its CaseID has no case-ID form. Failed: the archive
// could not be written (no partial archive is left; a full disk is named as
// such), also when the folder holds more files than an archive may unpack
// to, or cannot be held for the whole read, or the table holds the number
// in more than one row: the archive holds one state of the folder, never
// the files of two analyses, and one patient. The log and `why`, when
// given, say why it failed.
CaseBackupResult BackupCaseArchive(CADODatabase& db, const std::string& caseId, const std::string& archiveDir,
                                   const std::string& folder, std::string* why = nullptr);

// Answer to the overwrite question for a live case that exists.
enum class OverwriteAnswer { Yes, No, YesToAll, NoToAll, Cancel };

// The answer memory of one restore run: all-yes, all-no and cancel are
// kept so the question is asked no more.
class OverwriteMemory {
public:
    // 1 overwrite, 0 skip, -1 cancel; asks only while nothing is kept.
    int Decide(const std::function<OverwriteAnswer()>& ask);

private:
    enum class Kept { Ask, AllYes, AllNo, Cancel } m_kept = Kept::Ask;
};

enum class CaseRestoreResult {
    Restored,
    Skipped,   // the user kept the existing case
    Cancelled, // the user ended the run
    Refused,   // damaged archive, a CaseID without a case-ID form or no recording
    Failed,    // unpacking or writing failed; the case is as it was
};

// Restores one archive into the table and Archive. `ask` is called with
// the CaseID and name when a live case of that CaseID exists, once the
// archive has passed every check. A damaged database (CaseDatabaseCheck.h
// rule 12) is not written: Failed, naming the damage. The case's row is
// read from the table's own rows; a number held by two rows is Failed.
// `why`, when given, receives the reason of a Refused or Failed result
// (naming the entry where one is at fault).
CaseRestoreResult RestoreCaseArchive(CADODatabase& db, const std::string& archivePath, const std::string& archiveDir,
                                     OverwriteMemory& memory,
                                     const std::function<OverwriteAnswer(const std::string&, const std::string&)>& ask,
                                     std::string* caseId = nullptr, std::string* why = nullptr);
