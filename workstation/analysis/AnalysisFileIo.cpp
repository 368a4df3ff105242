/*
 * Wraps the POSIX file calls so that interrupted and partial transfers are handled in one place.
 * Appending goes through WriteAll and rolls back on failure, while CReadOnlyFile owns one
 * descriptor and reads by absolute offset.
 */
#include "workstation/analysis/AnalysisFileIo.h"

#include "platform/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace analysis {

namespace {

bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // write may accept only part of the data, so the loop goes on from the first unwritten
        // byte. A signal causes a retry, and a zero result counts as failure, which keeps the loop
        // from spinning.
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

int64_t FileLength(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool FileHasData(const std::string& path)
{
    return FileLength(path) > 0;
}

int StoredCopyMarkOffset(const std::string& filteredPath, const std::string& rawPath)
{
    // Only lengths are compared, not contents. Two missing files both measure -1 and so give 0.
    return FileLength(filteredPath) == FileLength(rawPath) ? 0 : kStoredCopyStart_samples;
}

bool CreateEmptyFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    return ::close(fd) == 0;
}

bool AppendToFile(const std::string& path, const void* data, size_t size, bool create)
{
    const int flags = O_WRONLY | O_CLOEXEC | (create ? O_CREAT : 0);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0)
        return false;
    // The old end is both the write position and the rollback point: if a 28-byte append to a
    // 56-byte file stops after 10 bytes, the file is cut back to 56. This relies on a single
    // writer at a time.
    const off_t oldLength = ::lseek(fd, 0, SEEK_END);
    bool ok = oldLength >= 0 && WriteAll(fd, data, size);
    if (!ok && oldLength >= 0) {
        // Keep whole records only.
        if (::ftruncate(fd, oldLength) != 0)
            ok = false;
    }
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

CReadOnlyFile::~CReadOnlyFile()
{
    Close();
}

bool CReadOnlyFile::Open(const std::string& path)
{
    Close();
    // A FIFO in a case folder must not hold the analysis in open().
    m_fd = OpenRegularFileForReading(path);
    if (m_fd < 0)
        return false;
    struct stat st {};
    // The length is taken from the open descriptor rather than the path, so it belongs to this
    // very file even if the name is replaced meanwhile.
    if (::fstat(m_fd, &st) != 0) {
        Close();
        return false;
    }
    m_length = static_cast<int64_t>(st.st_size);
    return true;
}

void CReadOnlyFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting both fields makes a second Close harmless and lets the object be opened again.
    m_fd = -1;
    m_length = 0;
}

int64_t CReadOnlyFile::ReadAt(int64_t offset, void* buffer, size_t size) const
{
    if (m_fd < 0 || offset < 0)
        return -1;
    auto* p = static_cast<uint8_t*>(buffer);
    size_t total = 0;
    while (total < size) {
        const ssize_t n =
            ::pread(m_fd, p + total, size - total, static_cast<off_t>(offset) + static_cast<off_t>(total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // An error after some bytes have arrived returns the partial count, so callers must
            // compare the result with the size they asked for.
            return total > 0 ? static_cast<int64_t>(total) : -1;
        }
        if (n == 0)
            break;
        total += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(total);
}

} // namespace analysis
