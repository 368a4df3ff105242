#pragma once

// A case folder changed as a whole: the work is done on a copy of the folder,
// and the copy takes the folder's place in one step once the work is
// complete. The analysis (re-analysis, the measurement after a recording)
// writes a case this way.
//
// Rules:
// 1. The copy is made in a stage folder beside the case folder,
//    "~<kind>-<folder name>-XXXXXX" (InterruptedWork.h), of hard links to the
//    case's files (copies where the file system has no hard links), so it
//    costs neither room nor time whatever the recording's length.
// 2. The work replaces files of the copy (a temporary renamed over it, or the
//    file removed and made anew); it never writes into a file of the copy in
//    place, since that file is still the case's own.
// 3. Commit makes the new files durable and exchanges the copy with the case
//    folder in one step (SwapInCaseFolder): a reader sees the whole folder as
//    it was or the whole new one, never a mix.
// 4. Until Commit the case folder is untouched: Abandon, the destructor, a
//    failed Commit or a killed process leave it as it was (the start-up
//    clean-up removes a killed run's stage, RemoveInterruptedWork).
// 5. The process that made a stage holds it while it works in it, and the
//    stage names that process (platform/WorkFileHold.h, WorkFileOwner.h);
//    Begin removes the stages of its kind and case whose run has ended (and
//    those of the analysis and the modules), also one whose owner file a
//    cut-off removal took first, giving back a case folder a killed
//    exchange left in one.
// 6. A reader of a case's files holds the folder (CCaseFolderRead) for the
//    whole read; Commit waits for the readers of the folder it replaces, and
//    Begin copies the folder while holding it. So a read takes every file
//    from one state of the folder, and a copy is one state too. A copy
//    whose case folder was replaced meanwhile (another analysis put in
//    place) is not put in place over it.
// 7. A reader that reads again later (a window that draws on every paint)
//    opens its files while it holds the folder (CCaseFileSet), or links
//    them into a private copy (CCaseReadState, CaseReadState.h, every
//    analysis module's window), and reads from them afterwards without
//    holding it: what it shows stays the state opened, never a mix with an
//    analysis put in place meanwhile, until it opens the set again. What
//    such a window saves goes in place only onto the state it read.
// 8. Commit puts nothing in place when the copy holds what the case folder
//    holds: the folder stays the same folder, so a writer beside it finds
//    it unreplaced. A writer tells the folder it copied by its device and
//    inode, and keeps that folder open until its stage ends, so no folder
//    made meanwhile can take the same number. A writer whose copy is not put in place because another
//    writer's was meanwhile (rule 6) does its work again on a copy of the
//    new state (DoStagedWork, WriteCaseFileSet), at most
//    kStagedWorkAttempts times, so two writers of different files both land.
// 9. Code outside the case store takes the paths of a case's files from
//    here: a reader from the folder it holds (CCaseFolderRead::Paths), a
//    writer from its stage (CStagedCaseFolder::Paths, WriteCaseFileSet), an
//    engine a module window calls from the window's read state
//    (CaseReadStateFiles.h). A reader that cannot hold the folder says why
//    and reads nothing. The build's layering check refuses any other way
//    to name a case's file, and a module window's build has none of these.
// 10. A folder put in place whole (a restore, a case downloaded again)
//    carries the marker file kReplacedMarker naming what put it there
//    (InterruptedWork.h); a stage that puts changed files in place drops
//    it from its copy. So a folder's state tells what made it, and a window
//    whose files were replaced can tell by what (CaseFolderChange.h).

#ifdef CORVELLA_MODULE_WINDOW
#error "a module window reads and saves its case through its read state (CaseReadState.h), never by a hold's paths"
#endif

#include "platform/WorkFileHold.h"
#include "workstation/core/CaseMemberFiles.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The stage of a module's calculation: its files go in place as one set.
inline constexpr const char* kModuleStageKind = "module";

// Rule 8: how many times a writer does its work while other writers put
// the case folder in place first each time (as a busy handler that gives up
// after a few tries).
inline constexpr int kStagedWorkAttempts = 5;

// Results: the folder whose members `paths` names (MakeCasePaths of it gives
// `paths`); "" when the paths are not the members of one folder.
std::string CaseFolderOf(const CasePaths& paths);

// `text` with the files of a stage's copy (`work`) named as the case's own:
// the copy is gone by the time anyone reads the text, and is no place the
// user knows.
std::string NamedInCaseFolder(std::string text, const std::string& work, const std::string& caseFolder);

// Writes a set of a case's files as one: `write` makes them with the paths
// of a stage of the case folder, and the stage takes the folder's place
// only when it returns true (rule 8: `write` may be called again, on a copy
// of a newer state). Paths that are not the members of one folder are
// written where they are. The exchange waits for the folder's readers
// (rule 6), so this thread must hold no CCaseFolderRead of it.
// Results: true when the whole set is in place; false (error says why)
// with the case as it was.
bool WriteCaseFileSet(const CasePaths& paths, const std::function<bool(const CasePaths& staged)>& write,
                      std::string* error = nullptr);
// The same for the files of the case folder `caseFolder`.
bool WriteCaseFileSet(const std::string& caseFolder, const std::function<bool(const CasePaths& staged)>& write,
                      std::string* error = nullptr);
// The same, `write` telling in `why` why a file could not be made; the
// error then ends with it, a file of the stage named as the case's own
// ("cannot write <case folder>/hrv.kdx: No space left on device").
bool WriteCaseFileSet(const CasePaths& paths,
                      const std::function<bool(const CasePaths& staged, std::string& why)>& write,
                      std::string* error = nullptr);
bool WriteCaseFileSet(const std::string& caseFolder,
                      const std::function<bool(const CasePaths& staged, std::string& why)>& write,
                      std::string* error = nullptr);

// Rule 8: does `work` on a copy of `caseFolder` in a stage of `kind` (its
// argument is the stage: Work() the copy's folder, Paths() its files) and
// puts the copy in place; when
// another writer's copy was put in place meanwhile, does it again on a new
// copy. `work` returns false (its error says why) to put nothing in place.
// The exchange waits for the folder's readers, so this thread must hold no
// CCaseFolderRead of it. Results: true when the case folder holds what the
// work made; false (error says why) with the case as it was.
class CStagedCaseFolder;
bool DoStagedWork(const std::string& caseFolder, const std::string& kind,
                  const std::function<bool(const CStagedCaseFolder& stage, std::string& error)>& work,
                  std::string* error = nullptr);

// Rules 3 and 6 for a folder made whole elsewhere (a download, a restore):
// `made` takes the place of `caseFolder` in one step once the folder's
// readers are done, the replaced folder going to `aside` (which must not
// exist); a case without a folder gets `made` as its folder. `replacedBy`
// (rule 10: kReplacedByRestore, kReplacedByDownload) is recorded in `made`
// first; "" records nothing (a folder given back as it was). Results: true
// when `caseFolder` holds what `made` held; false (errno set) with both as
// they were.
bool PutCaseFolderInPlace(const std::string& made, const std::string& caseFolder, const std::string& aside,
                          const std::string& replacedBy);

// Rule 6: holds one state of a case folder while its files are read.
class CCaseFolderRead {
public:
    CCaseFolderRead() = default;
    // Opens `folder`; IsOpen() tells whether it could.
    explicit CCaseFolderRead(const std::string& folder);
    ~CCaseFolderRead();
    CCaseFolderRead(const CCaseFolderRead&) = delete;
    CCaseFolderRead& operator=(const CCaseFolderRead&) = delete;

    // Results: true when the folder at `folder` is held; false (error says
    // why) when there is none.
    bool Open(const std::string& folder, std::string* error = nullptr);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // Results: the held folder's device and inode; false when none is held.
    bool Identity(uint64_t& device, uint64_t& inode) const;
    // Rule 9: the held folder (no trailing '/') and the paths of its
    // members, for reads while it is held; empty when none is held, so a
    // read that did not take the hold finds nothing.
    const std::string& Folder() const { return m_folder; }
    const CasePaths& Paths() const { return m_paths; }
    // Opens member `name` of the held folder for reading. Results: the
    // descriptor (the caller closes it); -1 when there is none.
    int OpenMember(const std::string& name) const;

private:
    int m_fd = -1;
    std::string m_folder;
    CasePaths m_paths;
};

// Rule 7: files of a case opened from one state of their folder.
class CCaseFileSet {
public:
    CCaseFileSet() = default;
    ~CCaseFileSet();
    CCaseFileSet(const CCaseFileSet&) = delete;
    CCaseFileSet& operator=(const CCaseFileSet&) = delete;

    // Opens the files at `paths` ("" is skipped), each folder of them held
    // while its files are opened; a missing file is read as missing.
    // Results: false (error says why) when a folder cannot be opened; the
    // files of the folders that could are open then.
    bool Open(const std::vector<std::string>& paths, std::string* error = nullptr);
    void Close();
    // Results: whether the file at `path` was opened.
    bool Has(const std::string& path) const;
    // Results: its length as opened; 0 when it was not.
    uint64_t Length(const std::string& path) const;
    // Reads up to `count` bytes from `offset` of the file at `path`.
    // Results: the bytes read, fewer near its end; 0 when it was not opened.
    size_t ReadAt(const std::string& path, uint64_t offset, void* buffer, size_t count) const;
    // Results: whether every path still names the file opened (a missing
    // one is still missing): no other version of these files was put in
    // place since Open. A set of a module's files put in place beside them
    // leaves them current.
    bool Current() const;

private:
    struct File {
        std::string path;
        int fd = -1; // -1: missing at Open
        uint64_t length = 0;
        uint64_t device = 0;
        uint64_t inode = 0;
    };
    const File* Find(const std::string& path) const;

    std::vector<File> m_files;
};

class CStagedCaseFolder {
public:
    CStagedCaseFolder() = default;
    ~CStagedCaseFolder();
    CStagedCaseFolder(const CStagedCaseFolder&) = delete;
    CStagedCaseFolder& operator=(const CStagedCaseFolder&) = delete;

    // Rule 1. A stage still open is abandoned first. Results: true when
    // Work() holds the copy; false (error says why) with nothing left behind.
    bool Begin(const std::string& caseFolder, const std::string& kind, std::string* error = nullptr);
    bool IsOpen() const { return !m_stage.empty(); }
    // The copy to work on, without a trailing '/'; "" when none is open.
    const std::string& Work() const { return m_work; }
    const std::string& CaseFolder() const { return m_caseFolder; }
    // Rule 9: the paths of the copy's members; empty when none is open.
    CasePaths Paths() const { return IsOpen() ? MakeCasePaths(m_work) : CasePaths {}; }

    // Rules 3 and 8. Results: true when the case folder holds what Work()
    // held; false (error says why) with the case folder as it was. The
    // stage is closed either way.
    bool Commit(std::string* error = nullptr);
    // Rule 4: the copy goes, the case folder stays as it was.
    void Abandon();
    // Rule 8: how many Commits in a row, of copies of this case folder,
    // found another writer's copy put in place since Begin; 0 after any
    // other end. The error of the kStagedWorkAttempts-th says so.
    int ReplacedCommits() const { return m_replacedCommits; }

private:
    std::string m_caseFolder;
    std::string m_stage;
    std::string m_work;
    // Rule 8: the copied folder, kept open from Begin to the end of the
    // stage so that its inode number is not handed to another folder (ext4
    // gives a freed one to the next folder made) while it is compared.
    bool PinFolder(const std::string& folder, std::string* error);
    void Unpin();

    uint64_t m_device = 0;
    uint64_t m_inode = 0;
    int m_pin = -1;
    CWorkFileHold m_hold; // of the stage (rule 5)
    int m_replacedCommits = 0;
};
