#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void SetError(std::string* error, const std::string& what, const std::string& path, int err)
{
    if (error)
        *error = what + " " + path + ": " + std::strerror(err);
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view data)
{
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

FileReadResult ReadWholeFile(const std::string& path, std::string& data, std::string* error)
{
    data.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return FileReadResult::Missing;
        SetError(error, "cannot open", path, errno);
        return FileReadResult::Error;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        SetError(error, "cannot read", path, S_ISDIR(st.st_mode) ? EISDIR : errno);
        ::close(fd);
        return FileReadResult::Error;
    }
    std::string buffer;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SetError(error, "cannot read", path, errno);
            ::close(fd);
            return FileReadResult::Error;
        }
        if (n == 0)
            break;
        buffer.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    data.swap(buffer);
    return FileReadResult::Ok;
}

bool WriteFileAtomically(const std::string& path, std::string_view data, std::string* error,
                         unsigned newFileMode)
{
    if (path.empty() || path.back() == '/') {
        SetError(error, "no file name in", "'" + path + "'", EINVAL);
        return false;
    }
    // Not a dot name: folder walks skip dot entries, and a temporary left by a
    // crash must not make its folder undeletable.
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        SetError(error, "cannot create a temporary file beside", path, errno);
        return false;
    }
    struct stat old {};
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777)
                                                         : static_cast<mode_t>(newFileMode & 07777);
    bool ok = ::fchmod(fd, mode) == 0;
    int err = ok ? 0 : errno;
    if (ok && !WriteAll(fd, data)) {
        ok = false;
        err = errno;
    }
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        SetError(error, "cannot write", path, err);
        return false;
    }
    // Make the rename itself durable; a failure here no longer loses data.
    const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
