#pragma once

// Case folders that appear only when complete, and the start-up clean-up of
// what a killed run left in the case root.
//
// Rules:
// 1. A case folder is built in a stage folder inside the case root, named
//    "~<kind>-<case ID>-XXXXXX", and takes its case-ID name in one rename
//    only when every file is in it.
// 2. A case folder that takes its name before its table row exists carries
//    the marker file "~incomplete" until the row is written, and the case
//    root holds the journal "~incomplete-<case ID>" from just before the
//    rename until the marker is gone. The run that makes it holds it
//    (CWorkFileHold) from before the rename until the marker is gone.
// 3. Replacing an existing case folder exchanges the two folders in one
//    step where the file system allows it; elsewhere the old folder is moved
//    into the stage ("old") first and moved back when the new one cannot
//    take its place. An analysis of a stored case works on such a stage too
//    (StagedCaseFolder.h).
// 4. At start-up, before any case is worked on, the case root's own entries
//    are looked at (never the inside of every case folder, so a large
//    archive starts as fast as a small one):
//    - a stage whose run has ended (platform/WorkFileHold.h) is removed,
//      its "old" folder given back first when that is its case's only copy
//      (the case folder is missing); a stage of a run still at work (a tool
//      beside the program) stays;
//    - a journal whose case folder carries the marker: a folder whose run
//      is still at work (it holds the folder until its row is written,
//      platform/WorkFileHold.h) stays with its journal; otherwise the folder
//      is removed when no row names its case (its source, an import file or
//      an archive, is still where it was), and loses the marker when one
//      does; the journal goes;
//    - a recording journal (rule 5) whose case folder still carries the
//      recording marker, while the table has no row of its case, is a
//      recording the program died in: the folder is removed when it holds
//      no data, else moved into kUnsavedRecordingsFolder of the case root
//      as "<case ID>-<time of its last change>", which is no case and is
//      never listed, and the move is logged; with a row whose lead-system
//      code does not yet record the marked part, it is a later part cut off
//      in a saved case: only the files the marker names leave the folder,
//      the same way (as "<case ID>-<time>", removed when they hold no
//      data); a part the row records is saved and stays; the marker goes;
//    - empty folders of the case numbers right after the highest numbered
//      case (an import killed by an earlier version left them, and the next
//      import skipped their numbers) are removed.
//    Nothing else is touched: a folder that holds data stays, and nothing
//    that needs the table is done when it cannot be read.
// 5. The case folder of a new recording (New Patient and each recorded
//    part) carries the marker file "~recording" from when it is made until
//    its row is written or the folder is removed, and the case root holds
//    the journal "~recording-<case ID>" from just before the marker until
//    the marker is gone. The marker names the files of the part being
//    recorded, one plain name a line, before the first of them is written.

#include "platform/WorkFileHold.h"

#include <string>
#include <vector>

class CADODatabase;

inline constexpr const char* kRestoreStageKind = "restore";
inline constexpr const char* kImportStageKind = "import";
inline constexpr const char* kAnalysisStageKind = "analysis";
inline constexpr const char* kIncompleteCaseMarker = "~incomplete";
// What put a case folder in place whole, carried in the folder it put in
// place (StagedCaseFolder.h rule 10): one of the words below.
inline constexpr const char* kReplacedMarker = "~replaced";
inline constexpr const char* kReplacedByRestore = "restore";
inline constexpr const char* kReplacedByDownload = "download";
inline constexpr const char* kRecordingMarker = "~recording";
// Where start-up keeps the recordings the program died in.
inline constexpr const char* kUnsavedRecordingsFolder = "UnsavedRecordings";

// The file in a stage that names the process working in it
// (platform/WorkFileOwner.h), for earlier versions, which look for no hold.
inline constexpr const char* kStageOwnerFile = "owner";

// Makes a private stage folder (mode 0700) in `archiveDir` for `caseId`
// (may be empty when the ID is not known yet), which `hold` holds until the
// work in it is done. Results: its path without a trailing '/', or "" when
// it cannot be made.
std::string MakeStageFolder(const std::string& archiveDir, const std::string& kind, const std::string& caseId,
                            CWorkFileHold& hold);

// Rule 4 for one stage folder: removed when its run has ended, its "old"
// folder first given back to `caseFolder` ("" for none) when that is
// missing. Every clean-up of stages goes through here.
struct StageClearing {
    bool removed = false;
    bool givenBack = false;
};
StageClearing RemoveAbandonedStage(const std::string& stage, const std::string& caseFolder);

// Results: true when a file name is that of a temporary an interrupted write
// leaves: "<name>.tmp-XXXXXX" (atomic writes) or "<name>.part".
bool IsUnfinishedWriteName(const std::string& name);

// Removes a stage folder, or a case folder this run made, with everything in
// it. Results: true when it is gone.
bool RemoveWorkFolder(const std::string& folder);

// Rule 2. Writes the marker into a stage folder before it takes its name.
bool MarkCaseFolderIncomplete(const std::string& folder);
// Rule 2. Writes the journal of the case ID the marked folder is about to
// take. Results: true when written.
bool BeginIncompleteCase(const std::string& archiveDir, const std::string& caseId);
// The folder did not take that ID after all: only the journal goes.
void AbandonIncompleteCase(const std::string& archiveDir, const std::string& caseId);
// The row is written (or the folder removed): the folder's marker, then the
// journal go.
void FinishIncompleteCase(const std::string& archiveDir, const std::string& caseId);

// Rule 5. Makes the case folder of a recording with its parents, its
// journal and its marker (again, when the folder is there), the marker
// naming `partFiles` (names inside the folder; others are left out).
// Results: true when the folder is there and marked.
bool BeginRecordingFolder(const std::string& archiveDir, const std::string& caseId,
                          const std::vector<std::string>& partFiles = {});
// Rule 5. The recording's row is written, or its folder removed: the marker,
// then the journal go.
void EndRecordingFolder(const std::string& archiveDir, const std::string& caseId);

// Rule 3: puts the complete folder `staged` in the place of `target`. A
// previous `target` ends up at `aside` (which must not exist; inside the
// stage). Results: true when `target` holds what `staged` held; false with
// everything as it was.
bool SwapInCaseFolder(const std::string& staged, const std::string& target, const std::string& aside);
// Undoes SwapInCaseFolder: `target` goes back to `staged` and the folder at
// `aside`, when there is one, returns to `target`. Results: true when done.
bool SwapBackCaseFolder(const std::string& staged, const std::string& target, const std::string& aside);

// A recording, or a later part of one, the program died in, set aside.
struct SetAsideRecording {
    std::string caseId;
    std::string path;  // where its files are now
    bool part = false; // a later part of a saved case
};

struct InterruptedWorkReport {
    std::vector<SetAsideRecording> setAside;
    int stagesRemoved = 0;
    int casesGivenBack = 0;
    int incompleteRemoved = 0;
    int markersCleared = 0;
    int emptyRemoved = 0;
    int recordingsSetAside = 0;
    int partsSetAside = 0;
};

// Rule 4, over the case root `archiveDir` and the case table of `db`.
InterruptedWorkReport RemoveInterruptedWork(CADODatabase& db, const std::string& archiveDir);

// The part of rule 4 that needs no table: the stages, each "old" folder
// that is its case's only copy given back first. Start-up runs it whatever
// state the case database is in.
InterruptedWorkReport RemoveInterruptedStages(const std::string& archiveDir);

// Rule 4's case numbers: true when a recording of `caseId` lies among the
// unsaved recordings, so a new case does not take its number.
bool HasSetAsideRecording(const std::string& archiveDir, const std::string& caseId);
