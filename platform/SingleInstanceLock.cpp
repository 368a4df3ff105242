/*
 * Takes an exclusive flock on a named file and keeps the descriptor open for as long as the lock
 * is wanted. Both ways of acquiring first drop a lock already held, then differ only in how they
 * open the file; Take does the locking and owns the descriptor from then on.
 */
#include "platform/SingleInstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

CSingleInstanceLock::~CSingleInstanceLock()
{
    Release();
}

CSingleInstanceLock::Result CSingleInstanceLock::Acquire(const std::string& folder, const std::string& name)
{
    Release();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = folder + "/" + name;
    return Take(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
}

CSingleInstanceLock::Result CSingleInstanceLock::AcquireShared(const std::string& folder, const std::string& name)
{
    Release();
    const std::string path = folder + "/" + name;
    // O_EXCL tells a file made here from one that was already there, so the mode is changed only
    // on a new file.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        // Whatever the creator's umask: the other accounts must open it.
        ::fchmod(fd, 0644);
    } else {
        fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    return Take(fd);
}

CSingleInstanceLock::Result CSingleInstanceLock::Take(int fd)
{
    if (fd < 0)
        return Result::Unavailable;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return Result::Acquired;
        }
        if (errno == EINTR)
            continue;
        // errno is read before close, which may overwrite it.
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? Result::HeldElsewhere : Result::Unavailable;
    }
}

void CSingleInstanceLock::Release()
{
    // Closing the descriptor gives up the lock; the file itself stays in the folder.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
