#include "workstation/analysis/AnalysisFileIo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace analysis {

namespace {

bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int64_t FileLength(const std::filesystem::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool FileHasData(const std::filesystem::path& path)
{
    return FileLength(path) > 0;
}

bool CreateEmptyFile(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    return ::close(fd) == 0;
}

bool AppendToFile(const std::filesystem::path& path, const void* data, size_t size, bool create)
{
    const int flags = O_WRONLY | O_CLOEXEC | (create ? O_CREAT : 0);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return false;
    const off_t oldLength = ::lseek(fd, 0, SEEK_END);
    bool ok = oldLength >= 0 && WriteAll(fd, data, size);
    if (!ok && oldLength >= 0) {
        // Keep whole records only.
        if (::ftruncate(fd, oldLength) != 0) ok = false;
    }
    if (::close(fd) != 0) ok = false;
    return ok;
}

bool WriteFileAtomic(const std::filesystem::path& path, const void* data, size_t size)
{
    CAtomicFile file;
    return file.Open(path) && file.Write(data, size) && file.Commit();
}

bool CopyFileAtomic(const std::filesystem::path& src, const std::filesystem::path& dst)
{
    CReadOnlyFile in;
    if (!in.Open(src)) return false;
    CAtomicFile out;
    if (!out.Open(dst)) return false;
    std::vector<uint8_t> buffer(1 << 16);
    int64_t offset = 0;
    for (;;) {
        const int64_t n = in.ReadAt(offset, buffer.data(), buffer.size());
        if (n < 0) return false;
        if (n == 0) break;
        if (!out.Write(buffer.data(), static_cast<size_t>(n))) return false;
        offset += n;
    }
    return out.Commit();
}

CReadOnlyFile::~CReadOnlyFile()
{
    Close();
}

bool CReadOnlyFile::Open(const std::filesystem::path& path)
{
    Close();
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) return false;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        return false;
    }
    m_length = static_cast<int64_t>(st.st_size);
    return true;
}

void CReadOnlyFile::Close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_length = 0;
}

int64_t CReadOnlyFile::ReadAt(int64_t offset, void* buffer, size_t size) const
{
    if (m_fd < 0 || offset < 0) return -1;
    auto* p = static_cast<uint8_t*>(buffer);
    size_t total = 0;
    while (total < size) {
        const ssize_t n = ::pread(m_fd, p + total, size - total, static_cast<off_t>(offset) + static_cast<off_t>(total));
        if (n < 0) {
            if (errno == EINTR) continue;
            return total > 0 ? static_cast<int64_t>(total) : -1;
        }
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(total);
}

CAtomicFile::~CAtomicFile()
{
    Discard();
}

bool CAtomicFile::Open(const std::filesystem::path& target)
{
    Discard();
    m_target = target;
    std::string pattern = target.string() + ".tmpXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    m_fd = ::mkstemp(name.data());
    if (m_fd < 0) return false;
    ::fchmod(m_fd, 0644);
    m_temp = name.data();
    m_failed = false;
    return true;
}

bool CAtomicFile::Write(const void* data, size_t size)
{
    if (m_fd < 0 || m_failed) return false;
    if (!WriteAll(m_fd, data, size)) m_failed = true;
    return !m_failed;
}

bool CAtomicFile::Commit()
{
    if (m_fd < 0 || m_failed) {
        Discard();
        return false;
    }
    bool ok = ::fsync(m_fd) == 0;
    ok = (::close(m_fd) == 0) && ok;
    m_fd = -1;
    if (ok) ok = ::rename(m_temp.c_str(), m_target.c_str()) == 0;
    if (!ok) ::unlink(m_temp.c_str());
    m_temp.clear();
    return ok;
}

void CAtomicFile::Discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

}  // namespace analysis
