/*
 * Changes a case folder by working on a copy and then exchanging the two, so that readers meet the
 * old state or the new one. CStagedCaseFolder::Begin builds the copy in a stage folder beside the
 * case, Commit puts it in place and Abandon drops it; DoStagedWork runs this sequence and repeats
 * it when another writer came first. CCaseFolderRead and CCaseFileSet are the reading side. Both
 * sides meet in a lock on the folder, shared for reading and exclusive for the exchange, and a
 * folder's device and inode numbers tell whether it is still the one copied.
 */
#include "workstation/casestore/StagedCaseFolder.h"

#include "platform/AtomicFile.h"
#include "platform/WorkFileOwner.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/core/ProgramLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
    // Reads errno, so it must be called before another system call can change it.
    return what + " " + path + ": " + std::strerror(errno);
}

// The lstat does not follow links, so a symbolic link to a folder is not taken for a folder.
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
    // A null from readdir means either the end or an error, and only errno tells them apart, so it
    // has to be zero before the loop.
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
    // Regular files are copied and symbolic links made anew with the same target. Other kinds,
    // such as sockets or pipes, are refused, and that fails the whole copy.
    if (S_ISREG(st.st_mode))
        return CopyFileAtomically(from, to, true);
    if (!S_ISLNK(st.st_mode))
        return false;
    // Some file systems report size 0 for a link, so 255 bytes are assumed then. The extra byte is
    // for the closing zero, which readlink does not write.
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
    // The folder is made with mode 0700 so that entries can be created in it even when the
    // original is read-only; its real mode is set at the very end. On failure the half-built tree
    // stays, and the caller removes the whole stage.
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
        // A hard link shares its data with the case's file. Work in the stage must therefore
        // replace a file by a new one; writing into it in place would change the case at once.
        // With flag 0 a symbolic link is linked itself and not followed.
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), 0) == 0)
            continue;
        const int linkError = errno;
        // These errors mean that links cannot be made here: another file system, not permitted,
        // too many links, or not supported. Only then is a copy tried; any other error ends the
        // work.
        const bool noLinks = linkError == EXDEV || linkError == EPERM || linkError == EMLINK || linkError == ENOTSUP ||
                             linkError == EOPNOTSUPP;
        if (!noLinks || !CopyEntry(source, target, st)) {
            // The message should name the error that decided: the copy's when one was tried,
            // otherwise the link's.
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
    // Contents go first and the folder itself last, since syncing a file does not store its name;
    // the folder's own fsync does that. Symbolic links have no contents to sync and are covered by
    // their folder.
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

// The result is not reported: it is called after an exchange has succeeded, when there is nothing
// left to take back.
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
    // "/a/b" gives "/a" and "b", "/b" gives "/" and "b", and a bare "b" gives "." and "b". A
    // trailing slash would give an empty name, so callers strip it first.
    const size_t slash = path.rfind('/');
    parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Compares two path sets member by member through lists of member pointers. A path added to
// CasePaths has to be added here too, or CaseFolderOf takes a set that differs only in that path
// for an ordinary case folder.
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

// Rule 6: `folder` opened and locked, the lock taken on the folder that
// holds the name once the lock is held. Results: the descriptor; -1 with
// errno set when there is no folder.
int HoldFolder(const std::string& folder, int operation)
{
    // The lock belongs to the opened folder, not to its name. While this call waits, a writer may
    // exchange the folder, and the lock then sits on the old one. So the name is looked up again
    // once the lock is held, and if it leads to another inode, the loop opens the new folder.
    for (;;) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        int locked = 0;
        while ((locked = ::flock(fd, operation)) != 0 && errno == EINTR) {
        }
        struct stat held {
        }, named {};
        if (locked == 0 && ::fstat(fd, &held) == 0 && ::stat(folder.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return fd;
        // ESTALE serves as the sign to try again. If the name is gone altogether, the next open
        // fails and ends the loop with its own errno.
        const int error = locked == 0 ? ESTALE : errno;
        ::close(fd);
        // A folder exchanged while we waited: the new one is the case's.
        if (error != ESTALE) {
            errno = error;
            return -1;
        }
    }
}

// Rule 5: the stages of `kind` for case folder `name` in `parent` that a
// killed run left.
void RemoveKilledStages(const std::string& parent, const std::string& kind, const std::string& name)
{
    std::vector<std::string> names;
    if (!EntryNames(parent, names))
        return;
    // The rest after the head must hold no further dash. For a case "02" the head ends in "-02-";
    // an entry that goes on with "0000012-x" belongs to the case "02-0000012" and must be left
    // alone.
    const std::string head = "~" + kind + "-" + name + "-";
    for (const std::string& entry : names) {
        if (entry.size() <= head.size() || entry.compare(0, head.size(), head) != 0 ||
            entry.find('-', head.size()) != std::string::npos)
            continue;
        const std::string stage = parent + "/" + entry;
        if (RemoveAbandonedStage(stage, parent + "/" + name).removed)
            WriteLog("Case folder: removed the stage " + stage + " a killed run left");
    }
}

// Rule 8: a file the work wrote again holds the same bytes as the case's.
bool SameBytes(const std::string& a, const std::string& b)
{
    // Expects files of equal size, which SameTree has checked; more bytes in `b` after the end of
    // `a` would not be noticed. A file that cannot be opened counts as different, so the work is
    // put in place rather than dropped as unchanged.
    const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const int fb = fa < 0 ? -1 : ::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    bool same = fa >= 0 && fb >= 0;
    std::vector<char> bufferA(size_t {1} << 16), bufferB(bufferA.size());
    for (off_t offset = 0; same;) {
        const ssize_t n = ::pread(fa, bufferA.data(), bufferA.size(), offset);
        // Asks for exactly as many bytes as came from `a`, so the two buffers stay at the same
        // offset. A shorter answer makes the files count as different.
        const ssize_t m = n <= 0 ? n : ::pread(fb, bufferB.data(), static_cast<size_t>(n), offset);
        if (n < 0 && errno == EINTR)
            continue;
        same = n >= 0 && m == n && std::equal(bufferA.begin(), bufferA.begin() + n, bufferB.begin());
        if (n == 0)
            break;
        offset += n;
    }
    if (fa >= 0)
        ::close(fa);
    if (fb >= 0)
        ::close(fb);
    return same;
}

// Rule 8: whether folder `a` holds what `b` holds: the same names, kinds,
// modes and contents. A file the work never replaced is the case's own (one
// inode); only the files written again are read.
bool SameTree(const std::string& a, const std::string& b)
{
    struct stat folderA {
    }, folderB {};
    std::vector<std::string> namesA, namesB;
    if (::lstat(a.c_str(), &folderA) != 0 || ::lstat(b.c_str(), &folderB) != 0 || folderA.st_mode != folderB.st_mode ||
        !EntryNames(a, namesA) || !EntryNames(b, namesB))
        return false;
    // The order in which a folder lists its names is not defined, so both lists are sorted before
    // they are compared.
    std::sort(namesA.begin(), namesA.end());
    std::sort(namesB.begin(), namesB.end());
    if (namesA != namesB)
        return false;
    for (const std::string& name : namesA) {
        const std::string pathA = a + "/" + name, pathB = b + "/" + name;
        struct stat stA {
        }, stB {};
        if (::lstat(pathA.c_str(), &stA) != 0 || ::lstat(pathB.c_str(), &stB) != 0 ||
            (stA.st_mode & S_IFMT) != (stB.st_mode & S_IFMT))
            return false;
        if (S_ISDIR(stA.st_mode)) {
            if (!SameTree(pathA, pathB))
                return false;
        } else if (S_ISREG(stA.st_mode)) {
            // One inode means one file, so contents and mode are equal without reading. This keeps
            // the comparison cheap for the files that LinkTree linked and the work left alone.
            const bool linked = stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
            if (!linked && (stA.st_mode != stB.st_mode || stA.st_size != stB.st_size || !SameBytes(pathA, pathB)))
                return false;
        } else if (S_ISLNK(stA.st_mode)) {
            // Both buffers are one byte longer than the first target, so a longer second target
            // gives another count and does not pass as equal.
            std::string targetA(static_cast<size_t>(stA.st_size) + 1, '\0'), targetB(targetA.size(), '\0');
            const ssize_t n = ::readlink(pathA.c_str(), targetA.data(), targetA.size());
            const ssize_t m = ::readlink(pathB.c_str(), targetB.data(), targetB.size());
            if (n < 0 || n != m || targetA != targetB)
                return false;
        } else {
            // Other kinds of entries cannot be compared here and count as a difference, which
            // leads to an exchange.
            return false;
        }
    }
    return true;
}

} // namespace

// A failed open is not reported here: m_fd stays -1, and Identity and OpenMember then fail.
CCaseFolderRead::CCaseFolderRead(const std::string& folder)
{
    Open(folder);
}

CCaseFolderRead::~CCaseFolderRead()
{
    Close();
}

// An earlier hold is given up first. The shared lock lets several readers in at once, but an
// exchange waits until the last of them has closed, so a reader should not hold a folder longer
// than it needs.
bool CCaseFolderRead::Open(const std::string& folder, std::string* error)
{
    Close();
    m_fd = HoldFolder(folder, LOCK_SH);
    if (m_fd < 0) {
        SetError(error, SystemError("cannot open the case folder", folder));
        return false;
    }
    m_folder = folder;
    while (m_folder.size() > 1 && m_folder.back() == '/')
        m_folder.pop_back();
    m_paths = MakeCasePaths(m_folder);
    return true;
}

// Asks the held descriptor and not the path, so the answer is about the folder that is locked,
// whatever its name leads to.
bool CCaseFolderRead::Identity(uint64_t& device, uint64_t& inode) const
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return false;
    device = static_cast<uint64_t>(st.st_dev);
    inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

int CCaseFolderRead::OpenMember(const std::string& name) const
{
    if (m_fd < 0)
        return -1;
    int fd = -1;
    // Opening relative to the held folder gives a file of that very folder. A symbolic link as the
    // last part of the name is refused. The caller owns the descriptor and must close it.
    while ((fd = ::openat(m_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)) < 0 && errno == EINTR) {
    }
    return fd;
}

void CCaseFolderRead::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_folder.clear();
    m_paths = {};
}

CCaseFileSet::~CCaseFileSet()
{
    Close();
}

// Opens a list of files so that those of one folder come from one state. The outer loop finds the
// first path not yet done, holds its folder, and the inner loop opens the other paths of that
// folder under the same hold. The locks are gone on return, but the descriptors go on reading the
// files opened here even after an exchange. A folder that fails makes the result false, yet the
// others are still opened.
bool CCaseFileSet::Open(const std::vector<std::string>& paths, std::string* error)
{
    Close();
    bool whole = true;
    std::vector<bool> done(paths.size(), false);
    for (size_t i = 0; i < paths.size(); ++i) {
        if (done[i] || paths[i].empty())
            continue;
        const size_t slash = paths[i].rfind('/');
        // "/a/b.dat" gives the folder "/a" and the head "/a/"; "/b.dat" gives "/" for both, which
        // is why at least one character is kept.
        const std::string folder = slash == std::string::npos ? "." : paths[i].substr(0, std::max<size_t>(slash, 1));
        const std::string head = slash == std::string::npos ? std::string() : paths[i].substr(0, slash + 1);
        // Every file of this folder while it is held.
        CCaseFolderRead read;
        if (!read.Open(folder, whole ? error : nullptr)) {
            whole = false;
            continue;
        }
        for (size_t j = i; j < paths.size(); ++j) {
            const std::string& path = paths[j];
            // Only files directly in this folder belong to the group. A path with a further slash
            // after the head forms a group of its own.
            const bool here = slash == std::string::npos ? path.find('/') == std::string::npos
                                                         : path.compare(0, head.size(), head) == 0 &&
                                                               path.find('/', head.size()) == std::string::npos;
            if (done[j] || path.empty() || !here)
                continue;
            done[j] = true;
            // A path listed twice shares one entry and one descriptor.
            if (Find(path) != nullptr)
                continue;
            int fd = read.OpenMember(path.substr(head.size()));
            struct stat st {};
            // A folder, pipe or other special file is treated like a missing file.
            if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
                ::close(fd);
                fd = -1;
            }
            if (fd < 0)
                m_files.push_back({path});
            else
                m_files.push_back({path, fd, static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_dev),
                                   static_cast<uint64_t>(st.st_ino)});
        }
    }
    return whole;
}

void CCaseFileSet::Close()
{
    for (const File& file : m_files)
        if (file.fd >= 0)
            ::close(file.fd);
    m_files.clear();
}

const CCaseFileSet::File* CCaseFileSet::Find(const std::string& path) const
{
    for (const File& file : m_files)
        if (file.path == path)
            return &file;
    return nullptr;
}

bool CCaseFileSet::Has(const std::string& path) const
{
    const File* file = Find(path);
    return file != nullptr && file->fd >= 0;
}

uint64_t CCaseFileSet::Length(const std::string& path) const
{
    const File* file = Find(path);
    return file != nullptr ? file->length : 0;
}

size_t CCaseFileSet::ReadAt(const std::string& path, uint64_t offset, void* buffer, size_t count) const
{
    const File* file = Find(path);
    // The length is the one seen at opening, so bytes appended later are not read. With length
    // 100, offset 90 and count 20, ten bytes are read.
    if (file == nullptr || file->fd < 0 || buffer == nullptr || offset >= file->length)
        return 0;
    count = static_cast<size_t>(std::min<uint64_t>(count, file->length - offset));
    size_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pread(file->fd, static_cast<char*>(buffer) + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // If the file became shorter meanwhile, or a read fails, the bytes read so far are
        // returned; the caller has to compare the result with what it asked for.
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// Looks the names up again and compares device and inode with those opened. A replaced or removed
// file is noticed, and so is one that was missing at Open and is there now. Contents are not
// compared, so a write into the same file does not show.
bool CCaseFileSet::Current() const
{
    for (const File& file : m_files) {
        struct stat st {};
        const bool there = ::stat(file.path.c_str(), &st) == 0;
        if (file.fd < 0 ? there
                        : !there || static_cast<uint64_t>(st.st_dev) != file.device ||
                              static_cast<uint64_t>(st.st_ino) != file.inode)
            return false;
    }
    return true;
}

bool WriteCaseFileSet(const CasePaths& paths, const std::function<bool(const CasePaths& staged)>& write,
                      std::string* error)
{
    return WriteCaseFileSet(
        paths, [&](const CasePaths& staged, std::string&) { return write(staged); }, error);
}

// The work may run several times, each time on a fresh copy of the current folder, so it must not
// rely on what an earlier attempt left in the stage or in its own variables. After a success
// `error` may still hold the text of an attempt that lost, so it counts only when the result is
// false.
bool DoStagedWork(const std::string& caseFolder, const std::string& kind,
                  const std::function<bool(const CStagedCaseFolder& stage, std::string& error)>& work,
                  std::string* error)
{
    CStagedCaseFolder stage;
    for (;;) {
        if (!stage.Begin(caseFolder, kind, error))
            return false;
        std::string why;
        if (!work(stage, why)) {
            stage.Abandon();
            SetError(error, why);
            return false;
        }
        if (stage.Commit(error))
            return true;
        // Zero means that Commit failed for a reason of its own, which another attempt is not
        // expected to cure. Only a folder replaced by another writer leads to a new attempt, up to
        // kStagedWorkAttempts.
        if (stage.ReplacedCommits() == 0 || stage.ReplacedCommits() >= kStagedWorkAttempts)
            return false;
    }
}

std::string CaseFolderOf(const CasePaths& paths)
{
    const std::string& raw = paths.raw[kWilsonLeads];
    const size_t slash = raw.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return {};
    const std::string folder = raw.substr(0, slash);
    // The folder is taken from one path and then tested by building the whole set from it. If a
    // single path differs, the result is empty and WriteCaseFileSet writes to the given paths
    // directly, without a stage.
    return SamePaths(MakeCasePaths(folder), paths) ? folder : std::string();
}

CStagedCaseFolder::~CStagedCaseFolder()
{
    Abandon();
}

// Prepares a stage: removes what killed runs left for this case, makes the stage folder, writes
// its owner file and links the case's content into "files". Work still open from an earlier Begin
// is abandoned first.
bool CStagedCaseFolder::Begin(const std::string& caseFolder, const std::string& kind, std::string* error)
{
    Abandon();
    std::string folder = caseFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::string parent, name;
    SplitFolder(folder, parent, name);
    if (!name.empty() && name != "." && name != "..")
        for (const std::string& staged : {kind, std::string(kAnalysisStageKind), std::string(kModuleStageKind)})
            RemoveKilledStages(parent, staged, name);
    if (name.empty() || name == "." || name == ".." || !IsFolder(folder)) {
        SetError(error, "no case folder " + caseFolder);
        return false;
    }
    // The count is kept for the same folder, because DoStagedWork calls Begin again between
    // attempts and relies on it to stop.
    if (folder != m_caseFolder)
        m_replacedCommits = 0;
    const std::string stage = MakeStageFolder(parent, kind, name, m_hold);
    if (stage.empty()) {
        SetError(error, SystemError("cannot make a stage folder in", parent));
        return false;
    }
    const std::string work = stage + "/files";
    std::string why;
    // Written before the copy starts, so that a run killed while copying already leaves a stage
    // that names its owner.
    if (!WriteFileAtomically(stage + "/" + kStageOwnerFile, FormatWorkFileOwner(ThisWorkFileOwner()), &why)) {
        SetError(error, "cannot write in the stage " + stage + ": " + why);
        RemoveWorkFolder(stage);
        m_hold.Release();
        return false;
    }
    // The shared lock is held from taking the identity until the last link is made, so no exchange
    // through HoldFolder can mix two states in the copy. The order matters as well: PinFolder
    // compares with the numbers that Identity has just stored.
    CCaseFolderRead read;
    if (!read.Open(folder, error) || !read.Identity(m_device, m_inode) || !PinFolder(folder, error) ||
        !LinkTree(folder, work, error)) {
        Unpin();
        RemoveWorkFolder(stage);
        m_hold.Release();
        return false;
    }
    // Set only when everything has succeeded, which is why the failure paths above remove the
    // stage and release the hold themselves.
    m_caseFolder = folder;
    m_stage = stage;
    m_work = work;
    return true;
}

// Puts the work in place in steps: compare with the case, sync the new files, lock the case folder
// exclusively, check once more that it is the folder copied, then exchange. Whatever the result,
// the stage is closed afterwards, so another try needs a new Begin.
bool CStagedCaseFolder::Commit(std::string* error)
{
    if (!IsOpen()) {
        SetError(error, "no work to put in place");
        return false;
    }
    const std::string aside = m_stage + "/old";
    bool done = false;
    bool replaced = false;
    bool unchanged = false;
    {
        // Rule 8, with the folder held so that no exchange comes between.
        CCaseFolderRead read;
        uint64_t device = 0, inode = 0;
        // If the folder cannot be read here, both flags stay false and the steps below go on until
        // taking the exclusive lock reports the error.
        if (read.Open(m_caseFolder) && read.Identity(device, inode)) {
            replaced = device != m_device || inode != m_inode;
            unchanged = !replaced && SameTree(m_work, m_caseFolder);
        }
    }
    // Rule 10: the state put in place is this work's, whatever put the
    // copied one there.
    if (!replaced && !unchanged)
        ::unlink((m_work + "/" + kReplacedMarker).c_str());
    // Syncing can take long, so it comes before the exclusive lock and readers are not kept
    // waiting for it. It is skipped when no exchange will follow.
    const bool synced = replaced || unchanged || SyncTree(m_work);
    // Readers of the folder finish before it goes (rule 6).
    const int held = synced && !replaced && !unchanged ? HoldFolder(m_caseFolder, LOCK_EX) : -1;
    // Equal content is a success without an exchange. The folder keeps its inode, so other writers
    // who copied it are not forced to repeat their work.
    if (unchanged) {
        done = true;
    } else if (!synced) {
        SetError(error, SystemError("cannot write the new files of", m_caseFolder));
    } else if (replaced) {
        // Told below.
    } else if (held < 0) {
        SetError(error, SystemError("cannot open the case folder", m_caseFolder));
    } else if (struct stat st {}; ::fstat(held, &st) != 0 || static_cast<uint64_t>(st.st_dev) != m_device ||
                                  static_cast<uint64_t>(st.st_ino) != m_inode) {
        // The shared lock was given up before the sync, so another writer may have exchanged the
        // folder since the first check. Under the exclusive lock the answer can no longer change.
        replaced = true;
    } else if (!SwapInCaseFolder(m_work, m_caseFolder, aside)) {
        SetError(error, SystemError("cannot put the new files in place in", m_caseFolder));
    } else {
        std::string parent, name;
        SplitFolder(m_caseFolder, parent, name);
        // The exchange changes names in the parent folder, so that is the folder to sync.
        SyncFolder(parent);
        done = true;
    }
    // Released only after the exchange: a reader waiting in HoldFolder then gets its lock on the
    // old folder, sees that the name leads elsewhere and opens the new one.
    if (held >= 0)
        ::close(held);
    // Counts losses in a row; any other outcome, including an ordinary error, sets it back to 0.
    // DoStagedWork tells the two kinds of failure apart by this.
    m_replacedCommits = replaced ? m_replacedCommits + 1 : 0;
    if (replaced) {
        std::string text =
            "the case folder " + m_caseFolder + " was replaced by another writer while the work was done";
        if (m_replacedCommits >= kStagedWorkAttempts)
            text += "; the work was done " + std::to_string(m_replacedCommits) +
                    " times, and each time another writer's was put in place first";
        SetError(error, text);
    }
    // A failed exchange that could not bring the old folder back leaves it
    // in the stage, for the start-up clean-up to give back.
    if (!done && !IsFolder(m_caseFolder) && IsFolder(aside)) {
        WriteLog("Case folder: the previous folder of " + m_caseFolder + " stays at " + aside);
    } else if (!RemoveWorkFolder(m_stage)) {
        WriteLog("Case folder: the stage " + m_stage + " could not be removed");
    }
    Unpin();
    m_hold.Release();
    m_stage.clear();
    m_work.clear();
    return done;
}

// Keeps the copied folder open for as long as the stage lives. Without that, its inode could be
// freed after another writer's exchange and its number given to a new folder, which Commit would
// then take for the one copied. A descriptor opened before a failure is closed by the caller's
// Unpin.
bool CStagedCaseFolder::PinFolder(const std::string& folder, std::string* error)
{
    // Opened while the read holds the folder, so it is the folder copied.
    // Without a lock: the exchange's own hold must not wait for it.
    m_pin = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (m_pin >= 0 && ::fstat(m_pin, &st) == 0 && static_cast<uint64_t>(st.st_dev) == m_device &&
        static_cast<uint64_t>(st.st_ino) == m_inode)
        return true;
    SetError(error, SystemError("cannot open the case folder", folder));
    return false;
}

void CStagedCaseFolder::Unpin()
{
    if (m_pin >= 0)
        ::close(m_pin);
    m_pin = -1;
}

// Exchanges a folder made elsewhere for the case's folder under the exclusive lock, without the
// comparisons Commit makes. It reports through errno, which is why errno is looked after on each
// way out.
bool PutCaseFolderInPlace(const std::string& made, const std::string& caseFolder, const std::string& aside,
                          const std::string& replacedBy)
{
    // Rule 10, in the folder before it takes the case's place.
    if (!replacedBy.empty() && !WriteFileAtomically(made + "/" + kReplacedMarker, replacedBy + "\n")) {
        // The caller learns the reason from errno alone, so a failed write that left it at 0 must
        // still give an error.
        if (errno == 0)
            errno = EIO;
        return false;
    }
    const int held = HoldFolder(caseFolder, LOCK_EX);
    // No folder, or not one: the exchange below finds it and refuses what it must.
    if (held < 0 && errno != ENOENT && errno != ENOTDIR)
        return false;
    const bool placed = SwapInCaseFolder(made, caseFolder, aside);
    // Kept because the close and the sync below may change errno.
    const int error = errno;
    if (held >= 0)
        ::close(held);
    if (placed) {
        std::string parent, name;
        SplitFolder(caseFolder, parent, name);
        SyncFolder(parent);
    }
    errno = error;
    return placed;
}

// Drops the stage and leaves the case folder as it is. Begin and the destructor call it too, so
// work not committed is not put in place; a second call finds nothing open and returns.
void CStagedCaseFolder::Abandon()
{
    if (!IsOpen())
        return;
    if (!RemoveWorkFolder(m_stage))
        WriteLog("Case folder: the stage " + m_stage + " could not be removed");
    Unpin();
    m_hold.Release();
    m_stage.clear();
    m_work.clear();
}

bool WriteCaseFileSet(const std::string& caseFolder, const std::function<bool(const CasePaths& staged)>& write,
                      std::string* error)
{
    if (caseFolder.empty()) {
        SetError(error, "no case folder");
        return false;
    }
    return WriteCaseFileSet(MakeCasePaths(caseFolder), write, error);
}

// Takes one of two ways. Paths that form a whole case folder are written in a stage and appear
// together or not at all. Other paths are written where they are, and a failure there can leave
// part of the set written.
bool WriteCaseFileSet(const CasePaths& paths,
                      const std::function<bool(const CasePaths& staged, std::string& why)>& write, std::string* error)
{
    const std::string folder = CaseFolderOf(paths);
    std::string why;
    if (folder.empty()) {
        if (write(paths, why))
            return true;
        SetError(error, "a file of the set could not be written" + (why.empty() ? std::string() : ": " + why));
        return false;
    }
    return DoStagedWork(
        folder, kModuleStageKind,
        [&](const CStagedCaseFolder& stage, std::string& failure) {
            // The writer can run once per attempt, so a reason left from the last one must not
            // show up in this failure.
            why.clear();
            if (write(stage.Paths(), why))
                return true;
            failure = "a file of the set for " + folder + " could not be written; none is put in place";
            // The writer saw paths inside the stage, which is removed by the time the message is
            // read, so they are turned into the case's own paths.
            if (!why.empty())
                failure += ": " + NamedInCaseFolder(why, stage.Work(), folder);
            return false;
        },
        error);
}

bool WriteCaseFileSet(const std::string& caseFolder,
                      const std::function<bool(const CasePaths& staged, std::string& why)>& write, std::string* error)
{
    if (caseFolder.empty()) {
        SetError(error, "no case folder");
        return false;
    }
    return WriteCaseFileSet(MakeCasePaths(caseFolder), write, error);
}

std::string NamedInCaseFolder(std::string text, const std::string& work, const std::string& caseFolder)
{
    // An empty text is found at every position, so the loop below would go on inserting without
    // end.
    if (work.empty())
        return text;
    // The search goes on after the inserted name, so a case folder whose path itself contains
    // `work` is not replaced again. With work "/a/s/files" and case folder "/a/7", "/a/s/files/p"
    // becomes "/a/7/p".
    for (size_t at = text.find(work); at != std::string::npos; at = text.find(work, at + caseFolder.size()))
        text.replace(at, work.size(), caseFolder);
    return text;
}
