/*
 * Opens a path without waiting, checks the type on the open descriptor rather than on the path,
 * and then makes the descriptor blocking again for its user.
 */
#include "pdfsift/PdfInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pdfsift {

int OpenRegularFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace pdfsift
