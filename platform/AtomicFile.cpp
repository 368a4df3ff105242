/*
 * Replaces files whole and reads them whole, so that no reader meets a half-written one. Data goes
 * through CAtomicFileWriter in the order Open, Write, Commit: Open makes a temporary in the
 * target's folder, Write appends to it, and Commit syncs it and gives it the target's name. The
 * writer's descriptor and temporary name record what is still to be cleaned up, and its destructor
 * closes and unlinks whatever a failure left. WriteFileAtomically and CopyFileAtomically are built
 * on that writer, while RemoveAbandonedTemporaries clears away the named temporaries of writers
 * that died.
 */
#include "platform/AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// err is passed by value, so the caller's errno is captured before the string building here can
// change it. A null error means the caller wants no text.
void SetError(std::string* error, const std::string& what, const std::string& path, int err)
{
    if (error)
        *error = what + " " + path + ": " + std::strerror(err);
}

} // namespace

std::string WriteErrorText(int err)
{
    return err != 0 ? std::strerror(err) : "not written whole";
}

namespace {

// Gives a folder that can be opened for each form of path: "a.ini" gives ".", "/a.ini" gives "/",
// and "/etc/a.ini" gives "/etc".
std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Loops because write() may accept only part of the data; each round goes on from the first byte
// not yet taken. Empty data succeeds without a call.
bool WriteAll(int fd, std::string_view data)
{
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // A signal came before any byte was written, so the same piece is tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        // No progress and no errno: treated as a full disk, which ends the loop and gives the
        // caller an error number to report.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Makes a rename or link in the folder durable; a failure here no longer
// loses data.
void SyncFolderOf(const std::string& path)
{
    SyncToDisk(FolderOf(path));
}

// Gives the unnamed file of `fd` the name `path` (which must not exist).
bool LinkUnnamed(int fd, const std::string& path)
{
    // The /proc entry is a symbolic link to the open file; AT_SYMLINK_FOLLOW makes linkat name the
    // file itself, not the /proc entry. Unlike rename, a link never replaces an existing name.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Names the unnamed file beside `path` for the rename. Results: the name, or
// "" with errno set.
std::string LinkUnnamedBeside(int fd, const std::string& path)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, so concurrent writers need no lock around it.
    thread_local std::mt19937 random(std::random_device {}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = path + ".tmp-";
        // "sizeof kLetters - 1" leaves out the terminating NUL, giving 62 characters.
        // RemoveAbandonedTemporaries recognises names by these six letters or digits, so length
        // and alphabet must change in both places.
        for (int i = 0; i < 6; ++i)
            temp += kLetters[random() % (sizeof kLetters - 1)];
        if (LinkUnnamed(fd, temp))
            return temp;
        // Only a name already taken is worth another draw; any other error would come back for
        // every name.
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

} // namespace

CAtomicFileWriter::CAtomicFileWriter(std::string path) : m_path(std::move(path)) {}

// After a successful Commit both members are empty and nothing happens here. Otherwise closing is
// enough to free an unnamed file, and a named one is unlinked as well.
CAtomicFileWriter::~CAtomicFileWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
}

bool CAtomicFileWriter::Open(unsigned mode, std::string* error)
{
    // A writer serves one file at a time: a second Open would lose the descriptor or the name that
    // the destructor has to clean up.
    if (m_fd >= 0 || !m_temp.empty()) {
        SetError(error, "already open:", m_path, EINVAL);
        return false;
    }
    if (m_path.empty() || m_path.back() == '/') {
        SetError(error, "no file name in", "'" + m_path + "'", EINVAL);
        return false;
    }
    // Unnamed while written, where the file system and /proc allow naming
    // it afterwards.
    if (::access("/proc/self/fd", X_OK) == 0) {
        m_fd = ::open(FolderOf(m_path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        m_unnamed = m_fd >= 0;
    }
    // Reached when /proc is not usable or the file system refuses O_TMPFILE. This temporary has a
    // name from the start, so Commit skips the linking step for it.
    if (!m_unnamed) {
        // Not a dot name: folder walks skip dot entries, and a temporary left
        // by a crash must not make its folder undeletable.
        std::string temp = m_path + ".tmp-XXXXXX";
        // mkostemp writes the chosen letters over the X's in the buffer, so m_temp is set only
        // after it succeeds; a failure leaves no name to unlink.
        m_fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (m_fd < 0) {
            SetError(error, "cannot create a temporary file beside", m_path, errno);
            return false;
        }
        m_temp = temp;
    }
    // Held from now on: once named, a clean-up tells it from a killed one's.
    m_hold.HoldOpenWorkFile(m_fd);
    // Both ways of opening create the file as 0600. fchmod sets the wanted bits exactly, since the
    // umask does not apply to it, and does so before the file gets the target's name.
    if (::fchmod(m_fd, static_cast<mode_t>(mode & 07777)) != 0) {
        SetError(error, "cannot set the mode of a temporary file beside", m_path, errno);
        return false;
    }
    return true;
}

bool CAtomicFileWriter::Write(std::string_view data, std::string* error)
{
    if (m_fd < 0) {
        SetError(error, "not open:", m_path, EBADF);
        return false;
    }
    if (!WriteAll(m_fd, data)) {
        SetError(error, "cannot write", m_path, errno);
        return false;
    }
    return true;
}

// Whatever the result, a failure leaves the rest of the clean-up to the destructor. Once the
// descriptor is closed, neither Write nor Commit can be called again without "not open".
bool CAtomicFileWriter::Commit(bool replace, std::string* error)
{
    if (m_fd < 0) {
        SetError(error, "not open:", m_path, EBADF);
        return false;
    }
    // The data must be on disk before the name changes; otherwise a crash could leave the target's
    // name on a file whose contents were never written.
    if (::fsync(m_fd) != 0) {
        SetError(error, "cannot write", m_path, errno);
        return false;
    }
    if (m_unnamed) {
        // Without replacing, the file takes its name in one link that fails
        // on an existing one; otherwise it is named beside it and renamed.
        const bool named = replace ? !(m_temp = LinkUnnamedBeside(m_fd, m_path)).empty() : LinkUnnamed(m_fd, m_path);
        if (!named) {
            SetError(error, "cannot put in place", m_path, errno);
            return false;
        }
        if (!replace) {
            const int fd = m_fd;
            // Cleared before close, because the descriptor must not be closed a second time by the
            // destructor even when close reports an error.
            m_fd = -1;
            if (::close(fd) != 0) {
                ::unlink(m_path.c_str());
                SetError(error, "cannot write", m_path, errno);
                return false;
            }
            SyncFolderOf(m_path);
            return true;
        }
    }
    const int fd = m_fd;
    m_fd = -1;
    // close can report a write error that came late, so it is checked while the target still has
    // its old contents.
    if (::close(fd) != 0) {
        SetError(error, "cannot write", m_path, errno);
        return false;
    }
    const bool renamed =
        replace ? ::rename(m_temp.c_str(), m_path.c_str()) == 0 : RenameWithoutReplacing(m_temp, m_path);
    if (!renamed) {
        SetError(error, "cannot put in place", m_path, errno);
        return false;
    }
    // The temporary name no longer exists after the rename; clearing it keeps the destructor from
    // unlinking a file that another writer might since have made under that name.
    m_temp.clear();
    m_hold.Release();
    SyncFolderOf(m_path);
    return true;
}

size_t RemoveAbandonedTemporaries(const std::string& path)
{
    const std::string folder = FolderOf(path);
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // file name. "/etc/a.ini" gives the prefix "a.ini.tmp-".
    const std::string prefix = path.substr(path.find_last_of('/') + 1) + ".tmp-";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    // Names are collected first and unlinked after the folder is closed, so the walk does not run
    // over a folder that is changing.
    std::vector<std::string> left;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // The names the writers give: six letters or digits after the prefix.
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
            std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
            left.emplace_back(name);
    }
    ::closedir(dir);
    size_t removed = 0;
    for (const std::string& name : left) {
        const std::string temp = (folder.empty() ? std::string() : folder + "/") + name;
        CWorkFileHold sweep;
        struct stat st {};
        // The hold is taken before the file is looked at and unlinked, so a live writer's
        // temporary is passed over. lstat does not follow links, which limits removal to regular
        // files.
        if (TakeAbandonedWorkFile(temp, "", sweep) && ::lstat(temp.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::unlink(temp.c_str()) == 0)
            ++removed;
    }
    return removed;
}

int OpenRegularFileForReading(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    int problem = 0;
    if (::fstat(fd, &st) != 0)
        problem = errno;
    else if (S_ISDIR(st.st_mode))
        problem = EISDIR;
    else if (!S_ISREG(st.st_mode))
        problem = EINVAL;
    else {
        // Reads of a regular file wait for the disk as usual.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            problem = errno;
    }
    if (problem != 0) {
        ::close(fd);
        // close may change errno, so the reason found earlier is put back for the caller.
        errno = problem;
        return -1;
    }
    return fd;
}

FileReadResult ReadWholeFile(const std::string& path, std::string& data, std::string* error, size_t limit)
{
    data.clear();
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0) {
        // ENOTDIR means that a part of the path is no folder, so the file cannot exist either.
        if (errno == ENOENT || errno == ENOTDIR)
            return FileReadResult::Missing;
        SetError(error, errno == EINVAL ? "not a regular file:" : "cannot open", path, errno);
        return FileReadResult::Error;
    }
    std::string buffer;
    struct stat st {};
    // The size only saves reallocations and is capped by the limit; the loop below reads to the
    // real end even if the file grows or reports size 0.
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        buffer.reserve(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), limit)));
    char chunk[65536];
    for (;;) {
        // One byte past the limit tells a file of exactly limit bytes from a
        // longer one.
        const size_t left = limit - buffer.size();
        // With a limit of 10 and 10 bytes held, left is 0 and one byte is asked for: getting 0
        // means the file fits, getting 1 means it is too long.
        const ssize_t n = ::read(fd, chunk, left < sizeof chunk ? left + 1 : sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SetError(error, "cannot read", path, errno);
            ::close(fd);
            return FileReadResult::Error;
        }
        if (n == 0)
            break;
        if (static_cast<size_t>(n) > limit - buffer.size()) {
            if (error)
                *error = "larger than " + std::to_string(limit) + " bytes: " + path;
            ::close(fd);
            return FileReadResult::Error;
        }
        buffer.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    // The caller's string is filled only here, so on an error it stays empty instead of holding a
    // part.
    data.swap(buffer);
    return FileReadResult::Ok;
}

bool WriteFileAtomically(const std::string& path, std::string_view data, std::string* error, unsigned newFileMode)
{
    struct stat old {};
    const mode_t mode =
        ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : static_cast<mode_t>(newFileMode & 07777);
    CAtomicFileWriter file(path);
    // The chain stops at the first failure, and the destructor of file then removes the temporary.
    return file.Open(mode, error) && file.Write(data, error) && file.Commit(true, error);
}

bool CopyFileAtomically(const std::string& source, const std::string& destination, bool failIfExists,
                        std::string* error)
{
    const int in = OpenRegularFileForReading(source);
    if (in < 0) {
        SetError(error, errno == EINVAL || errno == EISDIR ? "not a file:" : "cannot open", source, errno);
        return false;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        SetError(error, "cannot read", source, errno);
        ::close(in);
        return false;
    }
    // An early answer that saves copying a large file for nothing. The deciding test is Commit
    // without replace, since the destination may appear during the copy.
    if (failIfExists && ::access(destination.c_str(), F_OK) == 0) {
        SetError(error, "already there:", destination, EEXIST);
        ::close(in);
        return false;
    }
    CAtomicFileWriter file(destination);
    bool ok = file.Open(st.st_mode & 07777, error);
    char chunk[65536];
    while (ok) {
        const ssize_t n = ::read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            SetError(error, "cannot read", source, errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else {
            ok = file.Write(std::string_view(chunk, static_cast<size_t>(n)), error);
        }
    }
    ::close(in);
    // A read or write error skips Commit, so a partly copied file never takes the destination's
    // name.
    return ok && file.Commit(!failIfExists, error);
}

bool SyncToDisk(const std::string& path)
{
    // Read access is enough for fsync and is the only way to open a folder. O_NONBLOCK and
    // O_NOCTTY keep the open from waiting on a FIFO or taking over a terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool RenameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two errors mean that the flag is not supported; others, EEXIST among them, are
    // the real answer and go to the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system cannot rename without replacing: a hard link fails on
    // an existing name just as well.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST)
        return false;
    // Nor link (FAT on a USB disk): look first; only this process writes there.
    if (::access(to.c_str(), F_OK) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}
