#include "workstation/casestore/CaseReadState.h"

#include "platform/AtomicFile.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/ProgramLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

// Every member path of a case, the recordings and analysis files first
// (kTracked of them): what a re-analysis or a restore replaces.
constexpr size_t kRecordings = 2;
constexpr size_t kTracked = 18;
std::vector<const std::string*> Members(const CasePaths& p)
{
    std::vector<const std::string*> members = {&p.raw[kWilsonLeads], &p.raw[kFrankLeads]};
    using Pair = std::string[2];
    for (const Pair CasePaths::*pair :
         {&CasePaths::leadOff, &CasePaths::overload, &CasePaths::filtered, &CasePaths::beats, &CasePaths::beatIndex,
          &CasePaths::pace, &CasePaths::diagnose, &CasePaths::summary})
        for (int s = kWilsonLeads; s <= kFrankLeads; ++s)
            members.push_back(&(p.*pair)[s]);
    for (const std::string CasePaths::*single :
         {&CasePaths::fcgParam, &CasePaths::fcgDiag, &CasePaths::hfe, &CasePaths::hrv, &CasePaths::qt, &CasePaths::hrt,
          &CasePaths::stle, &CasePaths::ecgPos, &CasePaths::pacePm, &CasePaths::paceClass, &CasePaths::vlp,
          &CasePaths::vcgReport, &CasePaths::tvcg, &CasePaths::qtDiag, &CasePaths::vlpDiag, &CasePaths::caseInfo})
        members.push_back(&(p.*single));
    return members;
}

std::vector<Identity> Identities(const CasePaths& paths)
{
    std::vector<Identity> found;
    for (const std::string* member : Members(paths))
        found.push_back(IdentityOf(*member));
    return found;
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Rule 3 between what the state read and what a case folder holds: the
// recording that is no longer the same file is a case replaced; any other
// recording or analysis file changed, a case analysed again.
CaseChange Compare(const std::vector<Identity>& read, const std::vector<Identity>& now)
{
    if (read.size() < kTracked || now.size() < kTracked)
        return CaseChange::Removed;
    const size_t recording = read[kWilsonLeads].present ? kWilsonLeads : kFrankLeads;
    if (read[recording].present && read[recording] != now[recording])
        return CaseChange::Replaced;
    for (size_t i = 0; i < kTracked; ++i)
        if (read[i] != now[i])
            return i < kRecordings && !read[i].present ? CaseChange::Replaced : CaseChange::Reanalysed;
    return CaseChange::None;
}

} // namespace

struct CCaseReadState::Impl {
    std::string caseFolder;
    CStagedCaseFolder copy;     // rule 1
    CasePaths paths;            // of the copy
    std::vector<Identity> read; // of the case's members as the state holds them

    // Rule 3 against the case folder as it stands, held while it is looked at.
    CaseChange Now() const
    {
        CCaseFolderRead held;
        if (!IsFolder(caseFolder) || !held.Open(caseFolder))
            return CaseChange::Removed;
        return Compare(read, Identities(held.Paths()));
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
    case CaseSaveOutcome::Saved:
    case CaseSaveOutcome::Failed:
        break;
    }
    return "";
}

std::string CaseSaveRefusalText(CaseSaveOutcome outcome, const std::string& caseFolder)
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
    impl->read = Identities(held.Paths());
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

namespace {

CaseSaveOutcome OutcomeOf(CaseChange change)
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

// The name a file the save made waits under in the state's copy until the
// set is in place.
std::string WaitingName(const std::string& member)
{
    return member + ".saved";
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
    const std::vector<const std::string*> own = Members(impl.paths);
    const auto refuse = [&](CaseChange change) {
        const CaseSaveOutcome outcome = OutcomeOf(change);
        const std::string why = CaseSaveRefusalText(outcome, impl.caseFolder);
        WriteLog("Case folder: " + why);
        return fail(outcome, why);
    };
    if (const CaseChange change = impl.Now(); change != CaseChange::None)
        return refuse(change);

    CaseChange refused = CaseChange::None;
    std::vector<Identity> made; // of every member once the set is made
    std::vector<bool> written;  // the members the save wrote or removed
    const auto dropWaiting = [&] {
        for (const std::string* member : own)
            ::unlink(WaitingName(*member).c_str());
    };
    std::string why;
    const bool placed = DoStagedWork(
        impl.caseFolder, kModuleStageKind,
        [&](const CStagedCaseFolder& stage, std::string& failure) {
            dropWaiting();
            // Against the case as it stands: a copy made before another
            // writer's is not put in place (StagedCaseFolder.h rule 8), so
            // this runs again on the newer state.
            refused = impl.Now();
            if (refused != CaseChange::None) {
                failure = CaseSaveRefusalText(OutcomeOf(refused), impl.caseFolder);
                return false;
            }
            const CasePaths staged = stage.Paths();
            const std::vector<Identity> before = Identities(staged);
            std::string reason;
            if (!write(staged, reason)) {
                failure =
                    "a file of the set for " + impl.caseFolder + " could not be written; none is put in place" +
                    (reason.empty() ? std::string() : ": " + NamedInCaseFolder(reason, stage.Work(), impl.caseFolder));
                return false;
            }
            made = Identities(staged);
            written.assign(made.size(), false);
            const std::vector<const std::string*> members = Members(staged);
            for (size_t i = 0; i < made.size(); ++i) {
                written[i] = made[i] != before[i];
                // Rule 4: the state's copy gets the file when it goes in place.
                if (written[i] && made[i].present && !TakeFile(*members[i], WaitingName(*own[i]))) {
                    failure =
                        "cannot keep " + *members[i] + " in the window's copy of the case: " + std::strerror(errno);
                    return false;
                }
            }
            return true;
        },
        &why);
    if (!placed) {
        dropWaiting();
        if (refused != CaseChange::None)
            return refuse(refused);
        if (!IsFolder(impl.caseFolder))
            return refuse(CaseChange::Removed);
        return fail(CaseSaveOutcome::Failed, why);
    }
    // Rule 4 for what stands in the case now: a file the set put in place,
    // or the case's own where the set changed nothing (no copy put in place).
    {
        CCaseFolderRead held;
        const std::vector<Identity> now = held.Open(impl.caseFolder) ? Identities(held.Paths()) : made;
        bool ours = now.size() == made.size();
        for (size_t i = 0; ours && i < kTracked; ++i)
            ours = now[i] == made[i] || now[i] == impl.read[i];
        for (size_t i = 0; i < made.size(); ++i) {
            const std::string& member = *own[i];
            if (!written[i] || !ours || now[i] != made[i]) {
                ::unlink(WaitingName(member).c_str());
                continue;
            }
            if (made[i].present)
                std::rename(WaitingName(member).c_str(), member.c_str());
            else
                ::unlink(member.c_str());
        }
        if (ours)
            for (size_t i = 0; i < kTracked; ++i)
                impl.read[i] = now[i];
    }
    return CaseSaveOutcome::Saved;
}
