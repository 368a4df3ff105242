#include "workstation/casestore/CaseReadState.h"

#include "platform/AtomicFile.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/ProgramLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <set>
#include <vector>

namespace {

// A member as a path names it now: there or not, which file, and (for a
// writer that rewrites a file in place) its length and last change.
struct Identity {
    bool present = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t changed_ns = 0;
    bool operator==(const Identity& other) const
    {
        return present == other.present && (!present || (device == other.device && inode == other.inode &&
                                                         size == other.size && changed_ns == other.changed_ns));
    }
    bool operator!=(const Identity& other) const { return !(*this == other); }
};

Identity IdentityOf(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Every regular file of a folder by its name, as the folder holds it now.
using FolderState = std::map<std::string, Identity>;

FolderState StateOf(const std::string& folder)
{
    FolderState files;
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (dir == nullptr)
        return files;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (const Identity found = IdentityOf(folder + "/" + name); found.present)
            files[name] = found;
    }
    ::closedir(dir);
    return files;
}

Identity In(const FolderState& state, const std::string& name)
{
    const auto found = state.find(name);
    return found != state.end() ? found->second : Identity {};
}

// The recordings, then the analysis files: what a re-analysis or a restore
// replaces.
const std::vector<std::string>& TrackedNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list = {CaseMember::kRaw[kWilsonLeads], CaseMember::kRaw[kFrankLeads]};
        for (const auto* pair :
             {CaseMember::kLeadOff, CaseMember::kOverload, CaseMember::kFiltered, CaseMember::kBeats,
              CaseMember::kBeatIndex, CaseMember::kPace, CaseMember::kDiagnose, CaseMember::kSummary})
            for (int s = kWilsonLeads; s <= kFrankLeads; ++s)
                list.push_back(pair[s]);
        return list;
    }();
    return names;
}
constexpr size_t kRecordings = 2;

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Rule 3 between what the state read and what a case folder holds: the
// recording that is no longer the same file is a case replaced; any other
// recording or analysis file changed, a case analysed again.
CaseChange Compare(const FolderState& read, const FolderState& now)
{
    const std::vector<std::string>& tracked = TrackedNames();
    const std::string& recording =
        In(read, tracked[kWilsonLeads]).present ? tracked[kWilsonLeads] : tracked[kFrankLeads];
    if (In(read, recording).present && In(read, recording) != In(now, recording))
        return CaseChange::Replaced;
    for (size_t i = 0; i < tracked.size(); ++i)
        if (In(read, tracked[i]) != In(now, tracked[i]))
            return i < kRecordings && !In(read, tracked[i]).present ? CaseChange::Replaced : CaseChange::Reanalysed;
    return CaseChange::None;
}

} // namespace

struct CCaseReadState::Impl {
    std::string caseFolder;
    CStagedCaseFolder copy; // rule 1
    CasePaths paths;        // of the copy
    FolderState read;       // of the case's files as the state holds them

    // The case folder's files as they stand, the folder held while they are
    // looked at; false when it is gone.
    bool Current(FolderState& now) const
    {
        CCaseFolderRead held;
        if (!IsFolder(caseFolder) || !held.Open(caseFolder))
            return false;
        now = StateOf(held.Folder());
        return true;
    }
    // Rule 3 against the case folder as it stands.
    CaseChange Now() const
    {
        FolderState now;
        return Current(now) ? Compare(read, now) : CaseChange::Removed;
    }
};

const char* CaseSaveRefusalKey(CaseSaveOutcome outcome)
{
    switch (outcome) {
    case CaseSaveOutcome::Reanalysed:
        return "IDS_TXT_REANALYSEDCLOSE";
    case CaseSaveOutcome::Replaced:
        return "IDS_TXT_CASEREPLACEDCLOSE";
    case CaseSaveOutcome::Removed:
        return "IDS_TXT_CASEREMOVEDCLOSE";
    case CaseSaveOutcome::Rewritten:
        return "IDS_TXT_CASEREWRITTENCLOSE";
    case CaseSaveOutcome::Saved:
    case CaseSaveOutcome::Failed:
        break;
    }
    return "";
}

std::string CaseSaveRefusalText(CaseSaveOutcome outcome, const std::string& caseFolder, const std::string& name)
{
    switch (outcome) {
    case CaseSaveOutcome::Reanalysed:
        return "the case " + caseFolder +
               " was analysed again since the window read it; nothing is written over the new analysis";
    case CaseSaveOutcome::Replaced:
        return "the case folder " + caseFolder +
               " was replaced (restored or downloaded again) since the window read it; nothing is written into it";
    case CaseSaveOutcome::Removed:
        return "the case folder " + caseFolder + " was removed since the window read it; nothing is written";
    case CaseSaveOutcome::Rewritten:
        return "the file " + caseFolder + "/" + name +
               " was written by another window or program since the window read it; nothing is written over it";
    case CaseSaveOutcome::Saved:
    case CaseSaveOutcome::Failed:
        break;
    }
    return "";
}

CCaseReadState::CCaseReadState() = default;

CCaseReadState::~CCaseReadState() = default;

bool CCaseReadState::Open(const std::string& caseFolder, std::string* error)
{
    Close();
    auto impl = std::make_unique<Impl>();
    impl->caseFolder = caseFolder;
    while (impl->caseFolder.size() > 1 && impl->caseFolder.back() == '/')
        impl->caseFolder.pop_back();
    // The identities are taken under the same hold as the copy: one state.
    CCaseFolderRead held;
    if (!held.Open(impl->caseFolder, error) || !impl->copy.Begin(impl->caseFolder, kViewStageKind, error))
        return false;
    impl->read = StateOf(held.Folder());
    impl->paths = impl->copy.Paths();
    m_impl = std::move(impl);
    return true;
}

void CCaseReadState::Close()
{
    m_impl.reset();
}

bool CCaseReadState::IsOpen() const
{
    return m_impl != nullptr;
}

const std::string& CCaseReadState::CaseFolder() const
{
    static const std::string none;
    return m_impl != nullptr ? m_impl->caseFolder : none;
}

CaseChange CCaseReadState::Since() const
{
    return m_impl != nullptr ? m_impl->Now() : CaseChange::Removed;
}

const CasePaths& CCaseReadStateDoor::Paths(const CCaseReadState& state)
{
    static const CasePaths none;
    return state.m_impl != nullptr ? state.m_impl->paths : none;
}

std::string CCaseReadStateDoor::Folder(const CCaseReadState& state)
{
    return state.m_impl != nullptr ? state.m_impl->copy.Work() : std::string();
}

std::string CCaseReadStateDoor::AsCaseFolder(const CCaseReadState& state, std::string text)
{
    if (state.m_impl == nullptr)
        return text;
    const std::string& copy = state.m_impl->copy.Work();
    for (size_t at = text.find(copy); !copy.empty() && at != std::string::npos; at = text.find(copy, at))
        text.replace(at, copy.size(), state.m_impl->caseFolder);
    return text;
}

CaseSaveOutcome SaveRefusalOf(CaseChange change)
{
    switch (change) {
    case CaseChange::Reanalysed:
        return CaseSaveOutcome::Reanalysed;
    case CaseChange::Replaced:
        return CaseSaveOutcome::Replaced;
    case CaseChange::Removed:
        return CaseSaveOutcome::Removed;
    case CaseChange::None:
        break;
    }
    return CaseSaveOutcome::Saved;
}

namespace {

// The name a file the save made waits under in the state's copy until the
// set is in place.
std::string WaitingName(const std::string& file)
{
    return file + ".saved";
}

// A file of the stage linked (copied where the file system has no links)
// to `to`, replacing what was there.
bool TakeFile(const std::string& from, const std::string& to)
{
    ::unlink(to.c_str());
    if (::link(from.c_str(), to.c_str()) == 0)
        return true;
    return CopyFileAtomically(from, to, true);
}

} // namespace

CaseSaveOutcome CCaseReadStateDoor::Save(CCaseReadState& state,
                                         const std::function<bool(const CasePaths& staged, std::string& why)>& write,
                                         std::string* error)
{
    const auto fail = [&](CaseSaveOutcome outcome, const std::string& why) {
        if (error != nullptr)
            *error = why;
        return outcome;
    };
    if (state.m_impl == nullptr)
        return fail(CaseSaveOutcome::Removed, "no case was read");
    CCaseReadState::Impl& impl = *state.m_impl;
    const std::string own = impl.copy.Work();
    const auto refuse = [&](CaseSaveOutcome outcome, const std::string& name = std::string()) {
        const std::string why = CaseSaveRefusalText(outcome, impl.caseFolder, name);
        WriteLog("Case folder: " + why);
        return fail(outcome, why);
    };
    if (const CaseChange change = impl.Now(); change != CaseChange::None)
        return refuse(SaveRefusalOf(change));

    CaseSaveOutcome refused = CaseSaveOutcome::Saved;
    std::string rewritten;            // the file another writer wrote (Rewritten)
    FolderState made;                 // of the stage once the set is made
    std::vector<std::string> written; // the files the save made, replaced or removed
    std::vector<std::string> waiting; // their names waiting in the state's copy
    const auto dropWaiting = [&] {
        for (const std::string& name : waiting)
            ::unlink(WaitingName(own + "/" + name).c_str());
        waiting.clear();
    };
    std::string why;
    const bool placed = DoStagedWork(
        impl.caseFolder, kModuleStageKind,
        [&](const CStagedCaseFolder& stage, std::string& failure) {
            dropWaiting();
            written.clear();
            // Against the case as it stands: a copy made before another
            // writer's is not put in place (StagedCaseFolder.h rule 8), so
            // this runs again on the newer state.
            FolderState now;
            if (!impl.Current(now)) {
                refused = CaseSaveOutcome::Removed;
            } else if (const CaseChange change = Compare(impl.read, now); change != CaseChange::None) {
                refused = SaveRefusalOf(change);
            }
            if (refused != CaseSaveOutcome::Saved) {
                failure = CaseSaveRefusalText(refused, impl.caseFolder);
                return false;
            }
            const FolderState before = StateOf(stage.Work());
            std::string reason;
            if (!write(stage.Paths(), reason)) {
                failure =
                    "a file of the set for " + impl.caseFolder + " could not be written; none is put in place" +
                    (reason.empty() ? std::string() : ": " + NamedInCaseFolder(reason, stage.Work(), impl.caseFolder));
                return false;
            }
            made = StateOf(stage.Work());
            std::set<std::string> names;
            for (const auto& [name, identity] : before)
                names.insert(name);
            for (const auto& [name, identity] : made)
                names.insert(name);
            for (const std::string& name : names)
                if (In(made, name) != In(before, name))
                    written.push_back(name);
            // Rule 3: a file this save replaces is still the one the state
            // read; one another window or program wrote is not written over.
            for (const std::string& name : written)
                if (In(now, name) != In(impl.read, name)) {
                    refused = CaseSaveOutcome::Rewritten;
                    rewritten = name;
                    failure = CaseSaveRefusalText(refused, impl.caseFolder, name);
                    return false;
                }
            for (const std::string& name : written) {
                // Rule 4: the state's copy gets the file when it goes in place.
                if (!In(made, name).present)
                    continue;
                waiting.push_back(name);
                if (!TakeFile(stage.Work() + "/" + name, WaitingName(own + "/" + name))) {
                    failure = "cannot keep " + stage.Work() + "/" + name +
                              " in the window's copy of the case: " + std::strerror(errno);
                    return false;
                }
            }
            return true;
        },
        &why);
    if (!placed) {
        dropWaiting();
        if (refused != CaseSaveOutcome::Saved)
            return refuse(refused, rewritten);
        if (!IsFolder(impl.caseFolder))
            return refuse(CaseSaveOutcome::Removed);
        return fail(CaseSaveOutcome::Failed, why);
    }
    // Rule 4 for what stands in the case now: a file the set put in place,
    // or the case's own where the set changed nothing (no copy put in place).
    FolderState now;
    if (!impl.Current(now))
        now = made;
    bool ours = true;
    for (const std::string& name : TrackedNames())
        ours = ours && (In(now, name) == In(made, name) || In(now, name) == In(impl.read, name));
    for (const std::string& name : written) {
        const std::string file = own + "/" + name;
        if (!ours || In(now, name) != In(made, name)) {
            ::unlink(WaitingName(file).c_str());
            continue;
        }
        if (In(made, name).present)
            std::rename(WaitingName(file).c_str(), file.c_str());
        else
            ::unlink(file.c_str());
        impl.read[name] = In(now, name);
        if (!In(now, name).present)
            impl.read.erase(name);
    }
    if (ours)
        for (const std::string& name : TrackedNames()) {
            if (In(now, name).present)
                impl.read[name] = In(now, name);
            else
                impl.read.erase(name);
        }
    return CaseSaveOutcome::Saved;
}
