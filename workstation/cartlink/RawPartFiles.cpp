/*
 * Creates and extends the raw files of a part, keeping raw, pace, lost and over at the same number
 * of seconds. Create empties the files, and AppendSecond then adds one second to all four or, on a
 * failure, cuts those already extended back to their old length. AppendBytes reports the length
 * before its write, which serves both that rollback and the running raw length.
 */
#include "workstation/cartlink/RawPartFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "workstation/cartlink/LinkLog.h"

static_assert(std::endian::native == std::endian::little, "the raw files are written in the machine's byte order");

namespace fs = std::filesystem;

namespace {

// Appends the bytes to an existing file. Results: the file's length before
// the append, or -1 when the file is missing or the write failed.
int64_t AppendBytes(const std::string& path, const void* bytes, size_t count)
{
    // Without O_CREAT a missing file is an error, so a deleted file is not silently begun again in
    // the middle of a part.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return -1;
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (done < count) {
        // write may take fewer bytes than asked, so the loop goes on from done; an interrupted
        // call is repeated.
        const ssize_t n = ::write(fd, p + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Take back what this append put there.
            if (::ftruncate(fd, st.st_size) != 0)
                LinkLog("raw file %s could not be cut back", path.c_str());
            ::close(fd);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    // A write error can surface as late as close; the descriptor is gone by then, so the cut goes
    // through the path.
    if (::close(fd) != 0) {
        ::truncate(path.c_str(), st.st_size);
        return -1;
    }
    return st.st_size;
}

} // namespace

RawPartPaths RawPartPathsOf(const CasePaths& paths, int part)
{
    const int p = part == 1 ? 1 : 0;
    return {paths.raw[p], paths.filtered[p], paths.pace[p], paths.leadOff[p], paths.overload[p]};
}

bool CRawPartFiles::Create()
{
    m_rawLength = 0;
    std::error_code ec;
    const fs::path folder = fs::path(m_paths.raw).parent_path();
    if (!folder.empty())
        fs::create_directories(folder, ec);
    bool ok = true;
    for (const std::string* path : {&m_paths.pace, &m_paths.raw, &m_paths.lost, &m_paths.over}) {
        const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::close(fd) != 0) {
            LinkLog("raw file %s cannot be created", path->c_str());
            // The loop goes on after a failure, so the log names every file that cannot be
            // created.
            ok = false;
        }
    }
    if (!m_paths.analysis.empty())
        fs::remove(m_paths.analysis, ec);
    return ok;
}

bool CRawPartFiles::AppendSecond(const int16_t* samples, int channels, const uint8_t* pace, const uint16_t* lost,
                                 const uint16_t* over)
{
    // One second is 1000 frames: 2 bytes per sample in raw, so 12 channels make 24000 bytes, then
    // 1 byte per frame in pace and 2 in lost and over.
    struct Piece {
        const std::string* path;
        const void* bytes;
        size_t count;
    } pieces[] = {{&m_paths.raw, samples, static_cast<size_t>(channels) * 2000},
                  {&m_paths.pace, pace, 1000},
                  {&m_paths.lost, lost, 2000},
                  {&m_paths.over, over, 2000}};
    int64_t before[4];
    for (int i = 0; i < 4; ++i) {
        before[i] = AppendBytes(*pieces[i].path, pieces[i].bytes, pieces[i].count);
        if (before[i] >= 0)
            continue;
        LinkLog("raw file %s cannot be appended", pieces[i].path->c_str());
        for (int j = 0; j < i; ++j)
            if (::truncate(pieces[j].path->c_str(), before[j]) != 0)
                LinkLog("raw file %s could not be cut back", pieces[j].path->c_str());
        return false;
    }
    m_rawLength = before[0] + static_cast<int64_t>(pieces[0].count);
    return true;
}
