/*
 * Collects written bytes in a buffer, sends them to a hidden temporary file beside the target and
 * swaps that file in with a rename. Open starts a fresh round, Write calls Flush whenever the
 * buffer is full, Commit finishes the round and Discard clears away what is left of it. They share
 * the descriptor, the temporary name and the first failure, so a caller may write without checking
 * and test the result of Commit alone.
 */
#include "pdfsift/CPdfOutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace pdfsift {

namespace {

constexpr size_t kBufferBytes = 256 * 1024;

int g_injectedError = 0;
uint64_t g_injectedAfter = 0;

// The process's umask, read without changing it (umask(2) would, for every
// thread at once).
mode_t CurrentUmask()
{
    // When this file cannot be read or has no Umask line, 022 is assumed, which turns 0666 into
    // 0644.
    FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) {
        return 022;
    }
    mode_t mask = 022;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

} // namespace

void CPdfOutputFile::InjectFailureForTest(int errorNumber, uint64_t afterBytes)
{
    g_injectedError = errorNumber;
    g_injectedAfter = afterBytes;
}

CPdfOutputFile::~CPdfOutputFile()
{
    Discard();
}

bool CPdfOutputFile::Open(const std::string& path)
{
    Discard();
    m_status = PdfStatus::Ok;
    m_position = 0;
    m_written = 0;
    m_target = path;
    if (path.empty()) {
        Fail(ENOENT);
        return false;
    }
    const std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::string name = ".";
    name += target.filename().string();
    name += ".XXXXXX";
    // mkostemp replaces the six X in place, so this string afterwards holds the real name. For
    // out/a.pdf it starts as out/.a.pdf.XXXXXX; staying in the target's folder keeps the later
    // rename within one file system.
    std::string pattern = (folder / name).string();
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        Fail(errno);
        return false;
    }
    m_fd = fd;
    m_temporary = pattern;
    m_buffer.reserve(kBufferBytes);
    return true;
}

void CPdfOutputFile::Fail(int errorNumber)
{
    if (m_status == PdfStatus::Ok) {
        m_status = (errorNumber == ENOSPC || errorNumber == EDQUOT) ? PdfStatus::DiskFull : PdfStatus::Failed;
    }
}

void CPdfOutputFile::Write(const void* data, size_t length)
{
    if (m_status != PdfStatus::Ok || m_fd < 0) {
        return;
    }
    // Counts accepted bytes, buffered ones included, while m_written counts only what write(2) has
    // taken.
    m_position += length;
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        // Never 0 here, because a full buffer is flushed at once. With 262100 of 262144 bytes
        // used, a 100-byte write adds 44, flushes, then adds the other 56.
        const size_t room = kBufferBytes - m_buffer.size();
        const size_t part = length < room ? length : room;
        m_buffer.insert(m_buffer.end(), bytes, bytes + part);
        bytes += part;
        length -= part;
        if (m_buffer.size() == kBufferBytes && !Flush()) {
            return;
        }
    }
}

bool CPdfOutputFile::Flush()
{
    size_t done = 0;
    while (done < m_buffer.size()) {
        if (g_injectedError != 0 && m_written + (m_buffer.size() - done) > g_injectedAfter) {
            Fail(g_injectedError);
            return false;
        }
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail(errno);
            return false;
        }
        done += static_cast<size_t>(n);
        m_written += static_cast<uint64_t>(n);
    }
    m_buffer.clear();
    return true;
}

bool CPdfOutputFile::Commit()
{
    // A second Commit also ends here, since the first gave up the descriptor. Fail keeps an
    // earlier failure instead of EBADF.
    if (m_fd < 0 || m_status != PdfStatus::Ok) {
        Fail(EBADF);
        Discard();
        return false;
    }
    if (!Flush()) {
        Discard();
        return false;
    }
    // Synced before the rename, so that after a crash the target's name cannot lead to bytes that
    // never reached the disk.
    if (::fsync(m_fd) != 0) {
        Fail(errno);
        Discard();
        return false;
    }
    // The new file takes the old one's permissions, or the usual ones.
    struct stat old {};
    const mode_t mode = (::stat(m_target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ? (old.st_mode & 07777)
                                                                                      : (0666 & ~CurrentUmask());
    // Needed because mkostemp creates the file with access for its owner only.
    if (::fchmod(m_fd, mode) != 0) {
        Fail(errno);
        Discard();
        return false;
    }
    const int fd = m_fd;
    // Given up before close, so that Discard cannot close the same number again after another
    // thread has been handed it.
    m_fd = -1;
    if (::close(fd) != 0) {
        Fail(errno);
        Discard();
        return false;
    }
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        Fail(errno);
        Discard();
        return false;
    }
    m_temporary.clear();
    // Make the rename itself durable.
    std::filesystem::path folder = std::filesystem::path(m_target).parent_path();
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void CPdfOutputFile::Discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    m_buffer.clear();
}

} // namespace pdfsift
