/*
 * Buffers live frames in memory, keeps them in four ring files and cuts saved cases out of those
 * files. CReviewRing::Add fills a block and Flush writes it out, so frames since the last flush
 * are not yet on disk. SaveCaseFromReview shares no object with the ring: it reads the files by
 * folder and position, so the position passed in has to count flushed frames, as Offset() does.
 */
#include "cart/acquisition/CaseFiles.h"

#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const char* const kReviewNames[4] = {".reviewecg", ".reviewpace", ".reviewlost", ".reviewover"};
// Bytes per frame in the matching file of kReviewNames: twelve 16-bit samples make 24, then one
// pace byte and two 16-bit status words.
const int kRecordBytes[4] = {24, 1, 2, 2};

// A short write goes on from done, and a result of 0 counts as failure, so the loop cannot spin.
// In append mode offset is ignored and the data goes to the end of the file.
bool WriteAll(int fd, const void* data, size_t size, off_t offset, bool append)
{
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n =
            append ? write(fd, p + done, size - done) : pwrite(fd, p + done, size - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// End of file before size bytes gives false, so a review file that is too short is reported as a
// read failure.
bool ReadAll(int fd, void* data, size_t size, off_t offset)
{
    char* p = static_cast<char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, p + done, size - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

void PutLe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t(v >> 8);
}

} // namespace

CReviewRing::CReviewRing(std::string folder) : m_folder(std::move(folder)) {}

// The files have to go because the first lap appends: records left from an earlier recording would
// shift the new ones. The constructor leaves them alone, so this belongs before the first Add.
void CReviewRing::Reset()
{
    for (const char* name : kReviewNames)
        unlink((m_folder + name).c_str());
    m_offset = 0;
    m_freezeDots = 0;
}

bool CReviewRing::Add(const LiveFrame& frame, uint8_t pace, uint16_t leadoff, uint16_t over, bool hold)
{
    if (hold) {
        ++m_freezeDots;
        return true;
    }
    const int i = m_freezeDots;
    const int slot = i % kReviewBlock;
    m_frames[slot] = frame;
    m_pace[slot] = pace;
    m_leadoff[slot] = leadoff;
    m_over[slot] = over;
    bool ok = true;
    // True at i = 999, 1999, 2999 and so on, when the last slot has just been filled. m_offset is
    // set before Flush, which works out the block's place from it.
    if (i >= kReviewBlock - 1 && (i - (kReviewBlock - 1)) % kReviewBlock == 0) {
        m_offset = i + 1;
        ok = Flush();
        if (!ok)
            ++m_failedBlocks;
    }
    m_freezeDots = i + 1;
    return ok;
}

bool CReviewRing::Flush()
{
    // The files hold little-endian records whatever the host.
    std::vector<uint8_t> blocks[4];
    blocks[0].resize(24 * kReviewBlock);
    blocks[1].assign(m_pace, m_pace + kReviewBlock);
    blocks[2].resize(2 * kReviewBlock);
    blocks[3].resize(2 * kReviewBlock);
    for (int f = 0; f < kReviewBlock; ++f) {
        for (int lead = 0; lead < kLeads; ++lead)
            PutLe16(&blocks[0][size_t(24 * f + 2 * lead)], uint16_t(m_frames[f].samples[lead]));
        PutLe16(&blocks[2][size_t(2 * f)], m_leadoff[f]);
        PutLe16(&blocks[3][size_t(2 * f)], m_over[f]);
    }
    // The first 300 blocks grow the files, later ones overwrite in place. At m_offset 301000
    // append is false and frameOffset is 300000 % 300000 = 0, so the oldest block is replaced.
    const bool append = m_offset <= kReviewFrames;
    const off_t frameOffset = off_t((m_offset - kReviewBlock) % kReviewFrames);
    bool ok = true;
    for (int k = 0; k < 4; ++k) {
        const std::string path = m_folder + kReviewNames[k];
        const int flags = append ? (O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW) : (O_WRONLY | O_NOFOLLOW);
        const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
        if (fd < 0) {
            ok = false;
            continue;
        }
        if (!WriteAll(fd, blocks[k].data(), blocks[k].size(), frameOffset * kRecordBytes[k], append))
            ok = false;
        if (close(fd) != 0)
            ok = false;
    }
    return ok;
}

// Uses local time. Fourteen digits and the terminator fill id, nineteen characters and the
// terminator fill dateTime.
void MakeCaseId(time_t when, char id[15], char dateTime[20])
{
    struct tm t {};
    localtime_r(&when, &t);
    const int year = (t.tm_year + 1900) % 10000;
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", year, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec);
    std::snprintf(id, 15, "%.14s", text);
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    std::snprintf(dateTime, 20, "%.19s", text);
}

CaseSaveResult SaveCaseFromReview(const std::string& reviewFolder, int position, int frames, int minFrames,
                                  const std::string& archiveDir, const std::string& id, bool recg,
                                  const std::function<bool()>& stop)
{
    // With position 2000, frames 10000 and minFrames 3000, count is 2000 and the result is NoData.
    const int available = position < kReviewFrames ? position : kReviewFrames;
    const int count = frames < available ? frames : available;
    if (count <= 0 || count < minFrames)
        return CaseSaveResult::NoData;

    int inputs[4] = {-1, -1, -1, -1};
    auto closeInputs = [&inputs] {
        for (int& fd : inputs) {
            if (fd >= 0)
                close(fd);
            fd = -1;
        }
    };
    for (int k = 0; k < 4; ++k) {
        inputs[k] = open((reviewFolder + kReviewNames[k]).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (inputs[k] < 0) {
            closeInputs();
            return CaseSaveResult::ReadFailed;
        }
    }
    const char* const extensions[4] = {recg ? ".recg" : ".ecg", ".pace", ".lost", ".over"};
    std::string paths[4];
    std::vector<std::unique_ptr<CAtomicFileWriter>> writers;
    for (int k = 0; k < 4; ++k) {
        paths[k] = archiveDir + id + extensions[k];
        writers.push_back(std::make_unique<CAtomicFileWriter>(paths[k]));
        if (!writers.back()->Open(0600)) {
            closeInputs();
            return CaseSaveResult::WriteFailed;
        }
    }

    std::vector<char> buffer(24 * kReviewBlock);
    const int first = position - count;
    CaseSaveResult result = CaseSaveResult::Saved;
    for (int f = first; f < position && result == CaseSaveResult::Saved;) {
        if (stop && stop()) {
            result = CaseSaveResult::Interrupted;
            break;
        }
        const int ringFrame = f % kReviewFrames;
        // A run stops at a block boundary, at position and at the ring's end, so it fits the
        // one-block buffer and no read wraps. From f = 299500 to position 300500 the runs are ring
        // frames 299500 to 299999, then 0 to 499.
        int run = kReviewBlock - ringFrame % kReviewBlock;
        run = run < position - f ? run : position - f;
        run = run < kReviewFrames - ringFrame ? run : kReviewFrames - ringFrame;
        for (int k = 0; k < 4; ++k) {
            const size_t bytes = size_t(run) * size_t(kRecordBytes[k]);
            if (!ReadAll(inputs[k], buffer.data(), bytes, off_t(ringFrame) * kRecordBytes[k])) {
                result = CaseSaveResult::ReadFailed;
                break;
            }
            if (!writers[size_t(k)]->Write(std::string_view(buffer.data(), bytes))) {
                result = CaseSaveResult::WriteFailed;
                break;
            }
        }
        f += run;
    }
    closeInputs();
    if (result != CaseSaveResult::Saved)
        return result; // the writers drop their temporaries

    // Commits wait until the whole copy is done, so a failed copy puts nothing under the final
    // names. If .lost (k = 2) fails, the sample and .pace files are removed again.
    for (int k = 0; k < 4; ++k) {
        if (!writers[size_t(k)]->Commit(true)) {
            for (int j = 0; j < k; ++j)
                unlink(paths[j].c_str());
            return CaseSaveResult::WriteFailed;
        }
    }
    return CaseSaveResult::Saved;
}
