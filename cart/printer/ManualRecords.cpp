/*
 * Keeps fixed-size manual print records in one runtime file, addressed by record number. The
 * functions share one descriptor under g_FrameLock: opening truncates the file, appending writes
 * at g_task.nBufDots and then advances it, and closing empties the file. Reads and appends before
 * a successful open give 0 and false.
 */
#include "cart/base/CartPaths.h"
#include "cart/printer/PrintTask.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* kRecordFile = ".printmpanual";
constexpr int kRecordBytes = 28;
int g_recordFd = -1;

// Record n's slot: after record 640000 the file goes on from record 1.
off_t Slot(int n)
{
    constexpr int kLast = 640000;
    // Slot 0 stays outside the wrap: record 640000 uses slot 640000, and 640001 gives 640000 %
    // 640000 + 1 = slot 1.
    const int slot = n <= kLast ? n : (n - 1) % kLast + 1;
    return static_cast<off_t>(slot) * kRecordBytes;
}

} // namespace

bool OpenManualRecords()
{
    std::lock_guard<std::mutex> lock(g_FrameLock);
    if (g_recordFd >= 0)
        close(g_recordFd);
    g_recordFd = OpenRuntimeFile(kRecordFile, O_RDWR | O_CREAT | O_TRUNC);
    return g_recordFd >= 0;
}

void CloseManualRecords()
{
    std::lock_guard<std::mutex> lock(g_FrameLock);
    if (g_recordFd >= 0) {
        if (ftruncate(g_recordFd, 0) != 0) {
            // An unemptied file is rewritten from record 0 by the next job.
        }
        close(g_recordFd);
    }
    g_recordFd = -1;
}

int ReadManualRecord(int n, uint8_t* record)
{
    std::lock_guard<std::mutex> lock(g_FrameLock);
    if (g_recordFd < 0)
        return 0;
    // The buffer needs room for 28 bytes; a slot past the end of the file gives 0, just as an
    // error does.
    const ssize_t got = pread(g_recordFd, record, kRecordBytes, Slot(n));
    return got < 0 ? 0 : static_cast<int>(got);
}

// Called with g_FrameLock held.
bool AppendManualRecord(const int16_t* lead, uint8_t pace, uint16_t leadOff, uint16_t overload)
{
    if (g_recordFd < 0)
        return false;
    uint8_t record[kRecordBytes] = {};
    // Styles from 6 up store leads 6 to 11, the others leads 0 to 5.
    const int first = g_task.nStyle >= 6 ? 6 : 0;
    record[0] = static_cast<uint8_t>(first);
    const int32_t count = 6;
    std::memcpy(record + 4, &count, 4);
    const uint16_t word =
        static_cast<uint16_t>((g_task.gain & 7) | (g_task.speed & 7) << 3 | (g_task.filterCode & 7) << 6);
    std::memcpy(record + 8, &word, 2);
    std::memcpy(record + 10, lead + first, 12);
    record[22] = pace;
    std::memcpy(record + 24, &leadOff, 2);
    std::memcpy(record + 26, &overload, 2);
    const int n = g_task.nBufDots;
    // A short write also fails and leaves nBufDots alone, so the next append reuses this slot.
    if (pwrite(g_recordFd, record, kRecordBytes, Slot(n)) != kRecordBytes)
        return false;
    g_task.nBufDots = n + 1;
    return true;
}
