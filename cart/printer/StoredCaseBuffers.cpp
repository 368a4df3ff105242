/*
 * Loads one stretch of a stored case from its four files into the buffers of a print task. The
 * entry counts of the files are compared first, one span is fitted to the shortest, and the same
 * span is then read from each. The task is touched only when everything has been read, so a failed
 * load leaves its buffers and g_nPrintStart as they were.
 */
#include "cart/printer/StoredCaseBuffers.h"

#include "cart/base/CartLog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

// Serves both as the wanted start and as the result: after a successful load it holds the fitted
// start, which the next load then begins from.
int g_nPrintStart = 0;

namespace {

// Entries of a file; -1 when it cannot be opened.
long EntriesOf(const std::string& path, int entrySize)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    // The division drops an incomplete entry at the end: 49 bytes of 24-byte records count as 2.
    return static_cast<long>(info.st_size / entrySize);
}

bool ReadSpan(const std::string& path, void* target, int entrySize, const PrintSpan& span)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const size_t want = static_cast<size_t>(span.length) * static_cast<size_t>(entrySize);
    size_t done = 0;
    auto* bytes = static_cast<uint8_t*>(target);
    // pread may return less than asked for, so reading goes on from the bytes already done. An
    // interrupted call is repeated; an error or an early end of file leaves done below want and
    // gives false.
    while (done < want) {
        const ssize_t got =
            pread(fd, bytes + done, want - done, static_cast<off_t>(span.start) * entrySize + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    close(fd);
    return done == want;
}

} // namespace

PrintSpan AdjustPrintSpan(int fileLength, int requested, int start)
{
    PrintSpan span;
    span.length = std::max(0, std::min(requested, fileLength));
    span.start = std::max(0, start);
    if (fileLength - span.start < span.length) {
        CART_LOG("start:%d length:%d file length:%d\n", span.start, span.length, fileLength);
        // With 12345 samples, 10000 requested and a start of 5000, only 7345 remain, so the start
        // becomes 12000 - 10000 = 2000. The length stays as it was, and start plus length stays
        // within the case.
        span.start = std::max(0, fileLength / 1000 * 1000 - span.length);
        CART_LOG("the start moves back to sample %d\n", span.start);
    }
    return span;
}

bool LoadStoredCaseIntoTask(const std::string& basePath, int requested, bool additionalLeads, PrintTask* task)
{
    const std::string lost = basePath + ".lost";
    const std::string over = basePath + ".over";
    const std::string pace = basePath + ".pace";
    const std::string recording = basePath + (additionalLeads ? ".recg" : ".ecg");
    const long lostEntries = EntriesOf(lost, 2);
    const long overEntries = EntriesOf(over, 2);
    if (lostEntries < 0 || overEntries < 0) {
        CART_LOG("open %s error pacefile!\n", (lostEntries < 0 ? lost : over).c_str());
        return false;
    }
    const long paceEntries = EntriesOf(pace, 1);
    if (paceEntries < 0) {
        CART_LOG("\nopen %s error pacefile!", pace.c_str());
        return false;
    }
    const long records = EntriesOf(recording, 24);
    if (records < 0) {
        CART_LOG("\nopen %s error when printing!", recording.c_str());
        return false;
    }
    // One span for all four files: fitted per file, a shorter lead-state
    // file would shift the marks against the waves.
    const long shortest = std::min({lostEntries, overEntries, paceEntries, records});
    // The cap of 2^30 keeps the count within an int before the cast.
    const PrintSpan span =
        AdjustPrintSpan(static_cast<int>(std::min<long>(shortest, 1L << 30)), requested, g_nPrintStart);
    if (span.length <= 0) {
        CART_LOG("\nopen %s error when printing!", recording.c_str());
        return false;
    }
    const size_t count = static_cast<size_t>(span.length);
    PrintBuffers buffers = AllocatePrintBuffers(count);
    bool ok = buffers.Complete();
    if (!ok)
        CART_LOG("malloc lostdatabuf err\n");
    // The chain stops at the first failure, so nothing is read into buffers that were not all
    // allocated, and both kinds of failure share the release below.
    ok = ok && ReadSpan(lost, buffers.leadOff, 2, span) && ReadSpan(over, buffers.overload, 2, span) &&
         ReadSpan(pace, buffers.pace, 1, span) && ReadSpan(recording, buffers.frames, 24, span);
    if (!ok) {
        buffers.Free();
        return false;
    }
    {
        // The slow file reading is done before the lock is taken; under it the buffers and their
        // lengths change together, so another holder of g_FrameLock sees either the old set or the
        // new one.
        std::lock_guard<std::mutex> lock(g_FrameLock);
        ReplacePrintBuffers(*task, buffers);
        task->nDots = span.length;
        task->nBufDots = span.length;
        task->buffering = 0;
    }
    g_nPrintStart = span.start;
    return true;
}
