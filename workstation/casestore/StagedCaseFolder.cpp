#include "workstation/casestore/StagedCaseFolder.h"

#include "platform/AtomicFile.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/core/ProgramLog.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void SetError(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
}

std::string SystemError(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Results: the entry names of a folder; false when it cannot be read.
bool EntryNames(const std::string& folder, std::vector<std::string>& names)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const bool ok = errno == 0;
    ::closedir(dir);
    return ok;
}

// A file of the copy where no hard link can be made: its own copy.
bool CopyEntry(const std::string& from, const std::string& to, const struct stat& st)
{
    if (S_ISREG(st.st_mode))
        return CopyFileAtomically(from, to, true);
    if (!S_ISLNK(st.st_mode))
        return false;
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(from.c_str(), target.data(), target.size() - 1);
    if (n < 0)
        return false;
    target[static_cast<size_t>(n)] = '\0';
    return ::symlink(target.data(), to.c_str()) == 0;
}

// Rule 1: `to` becomes a folder of hard links to everything in `from`.
bool LinkTree(const std::string& from, const std::string& to, std::string* error)
{
    struct stat folder {};
    if (::stat(from.c_str(), &folder) != 0 || ::mkdir(to.c_str(), 0700) != 0) {
        SetError(error, SystemError("cannot copy the folder", from));
        return false;
    }
    std::vector<std::string> names;
    if (!EntryNames(from, names)) {
        SetError(error, SystemError("cannot read the folder", from));
        return false;
    }
    for (const std::string& name : names) {
        const std::string source = from + "/" + name;
        const std::string target = to + "/" + name;
        struct stat st {};
        if (::lstat(source.c_str(), &st) != 0) {
            SetError(error, SystemError("cannot read", source));
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!LinkTree(source, target, error))
                return false;
            continue;
        }
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), 0) == 0)
            continue;
        const int linkError = errno;
        const bool noLinks = linkError == EXDEV || linkError == EPERM || linkError == EMLINK || linkError == ENOTSUP ||
                             linkError == EOPNOTSUPP;
        if (!noLinks || !CopyEntry(source, target, st)) {
            errno = noLinks ? errno : linkError;
            SetError(error, SystemError("cannot copy", source));
            return false;
        }
    }
    if (::chmod(to.c_str(), folder.st_mode & 07777) != 0) {
        SetError(error, SystemError("cannot set the mode of", to));
        return false;
    }
    return true;
}

// Rule 3: what the work wrote reaches the disk before the exchange names
// it. Files the work never touched are still clean: syncing them is free.
bool SyncTree(const std::string& folder)
{
    std::vector<std::string> names;
    if (!EntryNames(folder, names))
        return false;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return false;
        if (S_ISDIR(st.st_mode)) {
            if (!SyncTree(path))
                return false;
            continue;
        }
        if (!S_ISREG(st.st_mode))
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return false;
        const bool synced = ::fsync(fd) == 0;
        ::close(fd);
        if (!synced)
            return false;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const bool synced = ::fsync(dir) == 0;
    ::close(dir);
    return synced;
}

void SyncFolder(const std::string& folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// The folder a path lies in, and its last name.
void SplitFolder(const std::string& path, std::string& parent, std::string& name)
{
    const size_t slash = path.rfind('/');
    parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SamePaths(const CasePaths& a, const CasePaths& b)
{
    using Pair = std::string[2];
    for (const Pair CasePaths::*pair :
         {&CasePaths::raw, &CasePaths::leadOff, &CasePaths::overload, &CasePaths::filtered, &CasePaths::beats,
          &CasePaths::beatIndex, &CasePaths::pace, &CasePaths::diagnose, &CasePaths::summary})
        for (int s = kWilsonLeads; s <= kFrankLeads; ++s)
            if ((a.*pair)[s] != (b.*pair)[s])
                return false;
    for (const std::string CasePaths::*single :
         {&CasePaths::fcgParam, &CasePaths::fcgDiag, &CasePaths::hfe, &CasePaths::hrv, &CasePaths::qt, &CasePaths::hrt,
          &CasePaths::stle, &CasePaths::ecgPos, &CasePaths::pacePm, &CasePaths::paceClass, &CasePaths::vlp,
          &CasePaths::vcgReport, &CasePaths::tvcg})
        if (a.*single != b.*single)
            return false;
    return true;
}

} // namespace

std::string CaseFolderOf(const CasePaths& paths)
{
    const std::string& raw = paths.raw[kWilsonLeads];
    const size_t slash = raw.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return {};
    const std::string folder = raw.substr(0, slash);
    return SamePaths(MakeCasePaths(folder), paths) ? folder : std::string();
}

CStagedCaseFolder::~CStagedCaseFolder()
{
    Abandon();
}

bool CStagedCaseFolder::Begin(const std::string& caseFolder, const std::string& kind, std::string* error)
{
    Abandon();
    std::string folder = caseFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::string parent, name;
    SplitFolder(folder, parent, name);
    if (name.empty() || name == "." || name == ".." || !IsFolder(folder)) {
        SetError(error, "no case folder " + caseFolder);
        return false;
    }
    const std::string stage = MakeStageFolder(parent, kind, name);
    if (stage.empty()) {
        SetError(error, SystemError("cannot make a stage folder in", parent));
        return false;
    }
    const std::string work = stage + "/files";
    if (!LinkTree(folder, work, error)) {
        RemoveWorkFolder(stage);
        return false;
    }
    m_caseFolder = folder;
    m_stage = stage;
    m_work = work;
    return true;
}

bool CStagedCaseFolder::Commit(std::string* error)
{
    if (!IsOpen()) {
        SetError(error, "no work to put in place");
        return false;
    }
    const std::string aside = m_stage + "/old";
    bool done = false;
    if (!SyncTree(m_work)) {
        SetError(error, SystemError("cannot write the new files of", m_caseFolder));
    } else if (!SwapInCaseFolder(m_work, m_caseFolder, aside)) {
        SetError(error, SystemError("cannot put the new files in place in", m_caseFolder));
    } else {
        std::string parent, name;
        SplitFolder(m_caseFolder, parent, name);
        SyncFolder(parent);
        done = true;
    }
    // A failed exchange that could not bring the old folder back leaves it
    // in the stage, for the start-up clean-up to give back.
    if (!done && !IsFolder(m_caseFolder) && IsFolder(aside)) {
        WriteLog("Case folder: the previous folder of " + m_caseFolder + " stays at " + aside);
    } else if (!RemoveWorkFolder(m_stage)) {
        WriteLog("Case folder: the stage " + m_stage + " could not be removed");
    }
    m_stage.clear();
    m_work.clear();
    return done;
}

void CStagedCaseFolder::Abandon()
{
    if (!IsOpen())
        return;
    if (!RemoveWorkFolder(m_stage))
        WriteLog("Case folder: the stage " + m_stage + " could not be removed");
    m_stage.clear();
    m_work.clear();
}
