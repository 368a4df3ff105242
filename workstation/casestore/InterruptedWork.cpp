#include "workstation/casestore/InterruptedWork.h"

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/AtomicFile.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The suffix mkdtemp and mkostemp fill in.
constexpr size_t kUniqueChars = 6;
// New stage folders a clean-up may take before they are held.
constexpr int kStageAttempts = 8;

bool IsFile(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool StartsWith(const std::string& text, const std::string& head)
{
    return text.compare(0, head.size(), head) == 0;
}

// Results: 1 when the table has a row of the case, 0 when it has none, -1
// when the table cannot be read (nothing is then removed).
int RowExists(CADODatabase& db, const std::string& caseId)
{
    CADORecordset rs(db);
    if (!rs.Open("SELECT 1 FROM CaseManage WHERE CaseID = ?", {caseId}))
        return -1;
    return rs.IsEOF() ? 0 : 1;
}

constexpr const char* kJournalPrefix = "~incomplete-";
constexpr const char* kRecordingJournalPrefix = "~recording-";

std::string JournalPath(const std::string& archiveDir, const std::string& caseId)
{
    return archiveDir + "/" + kJournalPrefix + caseId;
}

std::string WithoutTrailingSlash(const std::string& folder)
{
    return folder.empty() || folder.back() != '/' ? folder : folder.substr(0, folder.size() - 1);
}

std::string RecordingJournalPath(const std::string& archiveDir, const std::string& caseId)
{
    return WithoutTrailingSlash(archiveDir) + "/" + kRecordingJournalPrefix + caseId;
}

// Results: true when no file in the folder (the marker aside) holds a byte.
// The files a recording starts with are there from its first moment, empty.
bool HoldsNoData(const std::string& folder)
{
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename() == kRecordingMarker)
            continue;
        std::error_code sizeError;
        if (!it->is_directory(sizeError) && (!it->is_regular_file(sizeError) || it->file_size(sizeError) != 0))
            return false;
    }
    return !error;
}

// The time of the last change of `paths` (and what is in them) as the
// unsaved recordings' names carry it.
std::string ChangeStamp(const std::vector<std::string>& paths)
{
    std::time_t changed = 0;
    const auto see = [&changed](const std::string& path) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && st.st_mtime > changed)
            changed = st.st_mtime;
    };
    for (const std::string& path : paths) {
        see(path);
        std::error_code error;
        if (IsFolderNotLink(path))
            for (std::filesystem::recursive_directory_iterator it(path, error), end; !error && it != end;
                 it.increment(error))
                see(it->path());
    }
    if (changed == 0)
        changed = std::time(nullptr);
    std::tm local {};
    localtime_r(&changed, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

// Gives `take` the names "<case ID>-<stamp>" in the unsaved recordings, then
// with "-2", "-3"... while it fails with EEXIST. Results: the name taken, ""
// when none could be.
std::string TakeAsideName(const std::string& root, const std::string& caseId, const std::string& stamp,
                          const std::function<bool(const std::string&)>& take)
{
    const std::string aside = root + "/" + kUnsavedRecordingsFolder;
    if (!MakeDirectoryPath(aside))
        return {};
    const std::string name = aside + "/" + caseId + "-" + stamp;
    for (int n = 1; n < 100; ++n) {
        const std::string target = n == 1 ? name : name + "-" + std::to_string(n);
        if (take(target))
            return target;
        if (errno != EEXIST)
            break;
    }
    return {};
}

// Moves a recording the program died in to the unsaved recordings, named by
// its case ID and the time it last changed. Results: the new path, "" when
// it could not be moved (it then stays where it is).
std::string SetRecordingAside(const std::string& root, const std::string& caseId)
{
    const std::string folder = root + "/" + caseId;
    return TakeAsideName(root, caseId, ChangeStamp({folder}),
                         [&folder](const std::string& target) { return RenameWithoutReplacing(folder, target); });
}

// The part files a recording marker names, one a line. Only plain names
// count, so a damaged marker never reaches outside its folder. Results:
// false when the marker cannot be read.
bool MarkedPartFiles(const std::string& folder, std::vector<std::string>& names)
{
    std::string text;
    if (ReadWholeFile(folder + "/" + kRecordingMarker, text) != FileReadResult::Ok)
        return false;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string name = text.substr(start, end - start);
        if (IsPlainFileName(name) && name != kRecordingMarker &&
            std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
        start = end + 1;
    }
    return true;
}

// Whether the case's row already records the part whose files `names`
// lists (its raw file tells which): the kill came after the row was written
// and before the marker went, so the part is saved and stays. Results: 1
// when recorded, 0 when not, -1 when the row cannot be read.
int RowRecordsPart(CADODatabase& db, const std::string& caseId, const std::vector<std::string>& names)
{
    int part = -1;
    for (int p = kWilsonLeads; p <= kFrankLeads; ++p)
        if (std::find(names.begin(), names.end(), CaseMember::kRaw[p]) != names.end())
            part = p;
    if (part < 0)
        return 0;
    CADORecordset rs(db);
    std::string code;
    if (!rs.Open("SELECT SampleFasion FROM CaseManage WHERE CaseID = ?", {caseId}) || rs.IsEOF() ||
        !rs.GetFieldValue("SampleFasion", code))
        return -1;
    // Tens digit: the Wilson lead set recorded (0 none); units digit: 1 when
    // the Frank leads are.
    int value = 0;
    for (const char c : code) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
        if (value > 1000)
            return -1;
    }
    return (part == kWilsonLeads ? value / 10 > 0 : value % 10 == 1) ? 1 : 0;
}

// A later part cut off in a case whose row is written: only its files leave
// the case folder, moved into the unsaved recordings (removed when they hold
// no data), so the case is read as it was saved. Results: false when a file
// could not be taken out (the folder then stays marked for the next start);
// `aside` is the folder they went to, "" when none.
bool SetPartAside(const std::string& root, const std::string& caseId, const std::vector<std::string>& names,
                  std::string& aside)
{
    const std::string folder = root + "/" + caseId;
    std::vector<std::string> present;
    bool holdsData = false;
    for (const std::string& name : names) {
        struct stat st {};
        if (::lstat((folder + "/" + name).c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        present.push_back(folder + "/" + name);
        holdsData = holdsData || !S_ISREG(st.st_mode) || st.st_size != 0;
    }
    if (!holdsData) {
        bool removed = true;
        for (const std::string& path : present)
            removed = ::unlink(path.c_str()) == 0 && removed;
        return removed;
    }
    aside = TakeAsideName(root, caseId, ChangeStamp(present),
                          [](const std::string& target) { return ::mkdir(target.c_str(), 0755) == 0; });
    if (aside.empty())
        return false;
    for (const std::string& path : present) {
        const std::string name = std::filesystem::path(path).filename();
        if (::rename(path.c_str(), (aside + "/" + name).c_str()) != 0) {
            WriteLog("Start-up: " + path + " could not be moved to " + aside + ": " + std::strerror(errno));
            return false;
        }
    }
    return true;
}

// The highest case number of the table's plain "%07d" IDs; 0 when none, -1
// when the table cannot be read.
long long HighestPlainCaseNumber(CADODatabase& db)
{
    CADOParameter highest;
    if (!db.ExecuteScalar("SELECT MAX(CAST(CaseID AS INTEGER)) FROM CaseManage WHERE length(CaseID) BETWEEN 7 AND 10 "
                          "AND CaseID NOT GLOB '*[^0-9]*'",
                          {}, highest))
        return -1;
    return highest.IsNull() ? 0 : highest.AsInteger();
}

std::string StageName(const std::string& kind, const std::string& caseId)
{
    return "~" + kind + "-" + caseId + "-";
}

// The case ID a stage folder was made for, "" when none.
std::string StageCaseId(const std::string& name)
{
    const size_t first = name.find('-');
    if (name.size() < first + 2 + kUniqueChars || first == std::string::npos)
        return {};
    return name.substr(first + 1, name.size() - first - 2 - kUniqueChars);
}

} // namespace

std::string MakeStageFolder(const std::string& archiveDir, const std::string& kind, const std::string& caseId,
                            CWorkFileHold& hold)
{
    if (!MakeDirectoryPath(archiveDir))
        return {};
    // A clean-up may take the new folder before it is held: another is made.
    for (int attempt = 0; attempt < kStageAttempts; ++attempt) {
        std::string pattern = archiveDir + "/" + StageName(kind, caseId) + std::string(kUniqueChars, 'X');
        if (mkdtemp(pattern.data()) == nullptr)
            return {};
        if (hold.HoldNewWorkFile(pattern))
            return pattern;
    }
    return {};
}

StageClearing RemoveAbandonedStage(const std::string& stage, const std::string& caseFolder)
{
    StageClearing clearing;
    std::string tag;
    CWorkFileHold sweep;
    if (!IsFolderNotLink(stage) || !ReadWorkFileTag(stage + "/" + kStageOwnerFile, tag) ||
        !TakeAbandonedWorkFile(stage, tag, sweep))
        return clearing;
    // An "old" folder that is its case's only copy goes back first.
    const std::string old = stage + "/old";
    if (!caseFolder.empty() && IsFolderNotLink(old) && !IsFolderNotLink(caseFolder)) {
        if (::rename(old.c_str(), caseFolder.c_str()) != 0) {
            WriteLog("Case folder: " + caseFolder + " stays at " + old + ": " + std::strerror(errno));
            return clearing;
        }
        WriteLog("Clean-up: case folder " + std::filesystem::path(caseFolder).filename().string() +
                 " was left in a stage by an interrupted run and is put back from " + stage);
        clearing.givenBack = true;
    }
    clearing.removed = RemoveWorkFolder(stage);
    return clearing;
}

bool IsUnfinishedWriteName(const std::string& name)
{
    const size_t temp = name.rfind(".tmp-");
    if (temp != std::string::npos && temp > 0 && name.size() == temp + 5 + kUniqueChars)
        return true;
    return name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0;
}

bool RemoveWorkFolder(const std::string& folder)
{
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return !error;
}

bool MarkCaseFolderIncomplete(const std::string& folder)
{
    return WriteFileAtomically(folder + "/" + kIncompleteCaseMarker, "", nullptr, 0600);
}

bool BeginIncompleteCase(const std::string& archiveDir, const std::string& caseId)
{
    return WriteFileAtomically(JournalPath(archiveDir, caseId), caseId, nullptr, 0600);
}

void AbandonIncompleteCase(const std::string& archiveDir, const std::string& caseId)
{
    ::unlink(JournalPath(archiveDir, caseId).c_str());
}

void FinishIncompleteCase(const std::string& archiveDir, const std::string& caseId)
{
    // The marker first: a journal without a marker names no folder to remove.
    ::unlink((archiveDir + "/" + caseId + "/" + kIncompleteCaseMarker).c_str());
    AbandonIncompleteCase(archiveDir, caseId);
}

bool BeginRecordingFolder(const std::string& archiveDir, const std::string& caseId,
                          const std::vector<std::string>& partFiles)
{
    if (!IsCaseIdForm(caseId))
        return false;
    std::string names;
    for (const std::string& name : partFiles)
        if (IsPlainFileName(name) && name.find('\n') == std::string::npos)
            names += name + "\n";
    const std::string folder = WithoutTrailingSlash(archiveDir) + "/" + caseId;
    return MakeDirectoryPath(WithoutTrailingSlash(archiveDir)) &&
           WriteFileAtomically(RecordingJournalPath(archiveDir, caseId), caseId, nullptr, 0600) &&
           MakeDirectoryPath(folder) && WriteFileAtomically(folder + "/" + kRecordingMarker, names, nullptr, 0600);
}

void EndRecordingFolder(const std::string& archiveDir, const std::string& caseId)
{
    if (!IsCaseIdForm(caseId))
        return;
    // The marker first: a journal without a marker names no folder.
    ::unlink((WithoutTrailingSlash(archiveDir) + "/" + caseId + "/" + kRecordingMarker).c_str());
    ::unlink(RecordingJournalPath(archiveDir, caseId).c_str());
}

bool SwapInCaseFolder(const std::string& staged, const std::string& target, const std::string& aside)
{
    if (!IsFolderNotLink(target))
        return RenameWithoutReplacing(staged, target);
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        if (::rename(staged.c_str(), aside.c_str()) != 0)
            WriteLog("Case folder: the replaced folder stays at " + staged);
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // No exchange on this file system: the old folder steps aside first and
    // comes back when the new one cannot take its place.
    if (::rename(target.c_str(), aside.c_str()) != 0)
        return false;
    if (::rename(staged.c_str(), target.c_str()) == 0)
        return true;
    if (::rename(aside.c_str(), target.c_str()) != 0)
        WriteLog("Case folder: the previous folder of " + target + " stays at " + aside);
    return false;
}

bool SwapBackCaseFolder(const std::string& staged, const std::string& target, const std::string& aside)
{
    if (::rename(target.c_str(), staged.c_str()) != 0)
        return false;
    return !IsFolderNotLink(aside) || ::rename(aside.c_str(), target.c_str()) == 0;
}

InterruptedWorkReport RemoveInterruptedStages(const std::string& archiveDir)
{
    InterruptedWorkReport report;
    const std::string root = WithoutTrailingSlash(archiveDir);
    for (const std::string& name : FolderEntryNames(root)) {
        const std::string path = root + "/" + name;
        if (name[0] != '~' || StartsWith(name, kJournalPrefix) || StartsWith(name, kRecordingJournalPrefix) ||
            !IsFolderNotLink(path))
            continue;
        const std::string caseId = StageCaseId(name);
        const StageClearing clearing = RemoveAbandonedStage(path, IsCaseIdForm(caseId) ? root + "/" + caseId : "");
        report.casesGivenBack += clearing.givenBack ? 1 : 0;
        report.stagesRemoved += clearing.removed ? 1 : 0;
    }
    return report;
}

bool HasSetAsideRecording(const std::string& archiveDir, const std::string& caseId)
{
    const std::string head = caseId + "-";
    for (const std::string& name : FolderEntryNames(WithoutTrailingSlash(archiveDir) + "/" + kUnsavedRecordingsFolder))
        if (StartsWith(name, head))
            return true;
    return false;
}

InterruptedWorkReport RemoveInterruptedWork(CADODatabase& db, const std::string& archiveDir)
{
    InterruptedWorkReport report = RemoveInterruptedStages(archiveDir);
    const std::string root = WithoutTrailingSlash(archiveDir);
    std::vector<std::string> journals;
    std::vector<std::string> recordings;
    for (const std::string& name : FolderEntryNames(root)) {
        if (StartsWith(name, kJournalPrefix))
            journals.push_back(name.substr(std::strlen(kJournalPrefix)));
        else if (StartsWith(name, kRecordingJournalPrefix))
            recordings.push_back(name.substr(std::strlen(kRecordingJournalPrefix)));
    }
    for (const std::string& caseId : journals) {
        const std::string folder = root + "/" + caseId;
        if (IsCaseIdForm(caseId) && IsFile(folder + "/" + kIncompleteCaseMarker)) {
            // An import or restore holds its folder until the row is
            // written: only a folder no live run holds is looked at, and
            // it stays held while the row is asked for and it is removed.
            std::string tag;
            CWorkFileHold sweep;
            if (!ReadWorkFileTag(folder + "/" + kStageOwnerFile, tag) || !TakeAbandonedWorkFile(folder, tag, sweep))
                continue; // at work, or it cannot be told: the journal stays for the next start
            const int row = RowExists(db, caseId);
            if (row < 0)
                continue; // the table cannot tell: everything stays for the next start
            if (row == 1)
                ++report.markersCleared;
            else if (RemoveWorkFolder(folder))
                ++report.incompleteRemoved;
            else
                continue;
            FinishIncompleteCase(root, caseId);
        } else {
            AbandonIncompleteCase(root, caseId);
        }
    }
    // Recordings the program died in: kept, but never as cases.
    for (const std::string& caseId : recordings) {
        const std::string folder = root + "/" + caseId;
        if (IsCaseIdForm(caseId) && IsFile(folder + "/" + kRecordingMarker)) {
            const int row = RowExists(db, caseId);
            if (row < 0)
                continue;
            if (row == 0) {
                if (HoldsNoData(folder)) {
                    if (!RemoveWorkFolder(folder))
                        continue;
                    ++report.emptyRemoved;
                } else {
                    const std::string aside = SetRecordingAside(root, caseId);
                    if (aside.empty()) {
                        WriteLog("Start-up: the unsaved recording of case " + caseId + " could not be set aside");
                        continue;
                    }
                    ::unlink((aside + "/" + kRecordingMarker).c_str());
                    WriteLog("Start-up: the recording of case " + caseId +
                             " was cut off before it was saved; it is kept, not as a case, in " + aside);
                    report.setAside.push_back({caseId, aside, false});
                    ++report.recordingsSetAside;
                }
            } else {
                std::vector<std::string> names;
                std::string aside;
                if (!MarkedPartFiles(folder, names))
                    continue;
                const int saved = RowRecordsPart(db, caseId, names);
                if (saved < 0)
                    continue;
                if (saved == 1)
                    names.clear();
                if (!SetPartAside(root, caseId, names, aside)) {
                    WriteLog("Start-up: the cut-off part of case " + caseId + " could not be taken out of the case");
                    continue;
                }
                if (!aside.empty()) {
                    WriteLog("Start-up: a later part of case " + caseId +
                             " was cut off before it was saved; the case stays as it was saved and the part's "
                             "files are kept, not as a case, in " +
                             aside);
                    report.setAside.push_back({caseId, aside, true});
                    ++report.partsSetAside;
                }
            }
        }
        if (IsCaseIdForm(caseId))
            EndRecordingFolder(root, caseId);
        else
            ::unlink((root + "/" + kRecordingJournalPrefix + caseId).c_str());
    }
    // Empty folders right after the highest numbered case.
    for (long long n = HighestPlainCaseNumber(db) + 1, tries = 0; n > 0 && tries < 1000; ++n, ++tries) {
        char id[24];
        std::snprintf(id, sizeof id, "%07lld", n);
        if (::rmdir((root + "/" + id).c_str()) != 0)
            break; // missing, or holding data
        ++report.emptyRemoved;
    }
    if (report.stagesRemoved + report.incompleteRemoved + report.emptyRemoved + report.casesGivenBack +
            report.markersCleared + report.recordingsSetAside >
        0)
        WriteLog("Start-up: cleared what interrupted runs left in the case root (" +
                 std::to_string(report.stagesRemoved) + " unfinished restores, imports or analyses, " +
                 std::to_string(report.incompleteRemoved + report.emptyRemoved) + " unlisted case folders, " +
                 std::to_string(report.casesGivenBack) + " case folders put back)");
    return report;
}
