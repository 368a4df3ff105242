#include "platform/WorkFileHold.h"

#include "platform/AtomicFile.h"
#include "platform/WorkFileOwner.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The longest owner file read: a tag is 30 characters at most.
constexpr size_t kMostTagBytes = 256;

// Opens work to lock it: never through a link, and without waiting on a
// FIFO named like work. Results: the descriptor, -1 when it is no folder or
// plain file.
int OpenWork(const std::string& path, struct stat& st)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

int Lock(int fd, int operation)
{
    int result = 0;
    while ((result = ::flock(fd, operation)) != 0 && errno == EINTR) {
    }
    return result;
}

// Results: whether `path` names the file open as `st` now.
bool StillNamed(const std::string& path, const struct stat& st)
{
    struct stat named {};
    return ::lstat(path.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino;
}

} // namespace

CWorkFileHold::~CWorkFileHold()
{
    Release();
}

bool CWorkFileHold::HoldNewWorkFile(const std::string& path)
{
    Release();
    struct stat st {};
    const int fd = OpenWork(path, st);
    if (fd < 0)
        return false;
    // Shared: a clean-up's exclusive lock waits for it, and it waits for a
    // clean-up in progress. A file system without locks leaves the tag to
    // speak for the work (rule 2).
    Lock(fd, LOCK_SH);
    if (!StillNamed(path, st)) {
        ::close(fd);
        errno = ENOENT;
        return false;
    }
    m_fd = fd;
    return true;
}

bool CWorkFileHold::HoldOpenWorkFile(int fd)
{
    Release();
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return false;
    // The lock is the open file's, shared with `fd`: it lasts until both
    // are closed.
    Lock(own, LOCK_SH);
    m_fd = own;
    return true;
}

void CWorkFileHold::Release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool TakeAbandonedWorkFile(const std::string& path, std::string_view tag, CWorkFileHold& sweep)
{
    sweep.Release();
    struct stat st {};
    const int fd = OpenWork(path, st);
    if (fd < 0)
        return false;
    const bool locked = Lock(fd, LOCK_EX | LOCK_NB) == 0;
    bool abandoned = false;
    if (!locked && errno == EWOULDBLOCK) {
        abandoned = false; // a live process holds it
    } else if (!StillNamed(path, st)) {
        abandoned = false; // taken away meanwhile: it is no longer what was asked about
    } else if (!tag.empty()) {
        WorkFileOwner owner;
        abandoned = ParseWorkFileOwner(tag, owner) && IsWorkFileOwnerGone(owner);
    } else {
        abandoned = locked; // without locks or a tag nothing proves the end
    }
    if (!abandoned) {
        ::close(fd);
        return false;
    }
    sweep.m_fd = fd;
    return true;
}

bool ReadWorkFileTag(const std::string& path, std::string& tag)
{
    switch (ReadWholeFile(path, tag, nullptr, kMostTagBytes)) {
    case FileReadResult::Ok:
        return true;
    case FileReadResult::Missing:
        tag.clear();
        return true;
    case FileReadResult::Error:
        break;
    }
    return false;
}
