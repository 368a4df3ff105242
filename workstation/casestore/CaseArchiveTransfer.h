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
// 2. Restore unpacks into a temporary folder inside Archive and moves the
//    files into the case folder only when the unpacking is complete; the
//    case's other files (its analysis results) stay.
// 3. Backup packs the case's raw files under their real names; the ZIP
//    lives in a private temporary file beside the archive.
// 4. Archives are written mode 0600.

// The raw files a case archive carries, in packing order.
extern const char* const kCaseArchiveMembers[4];

enum class CaseBackupResult { Written, Skipped, Failed };

// Writes <folder>/<CaseID>.ctb for one case. Skipped: no such row, the row
// is soft-deleted, or its CaseID has no case-ID form. Failed: the archive
// could not be written (no partial archive is left).
CaseBackupResult BackupCaseArchive(CADODatabase& db, const std::string& caseId, const std::string& archiveDir,
                                   const std::string& folder);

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
    Refused,   // damaged archive or a CaseID without a case-ID form
    Failed,    // unpacking or writing failed; the case is as it was
};

// Restores one archive into the table and Archive. `ask` is called with
// the CaseID and name when a live case of that CaseID exists.
CaseRestoreResult RestoreCaseArchive(CADODatabase& db, const std::string& archivePath, const std::string& archiveDir,
                                     OverwriteMemory& memory,
                                     const std::function<OverwriteAnswer(const std::string&, const std::string&)>& ask,
                                     std::string* caseId = nullptr);
