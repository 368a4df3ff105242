/*
 * Mostly stateless conversions from setting values, baud rates and times, plus a few routines that
 * read the device. Three pieces of state live here: the pace latch and the delay percentage are
 * atomics, and the storage measure is guarded by a mutex. The drift-filter functions translate in
 * both directions through one list, chosen anew on each call from the factory switches, so a list
 * position means something only while those switches stay unchanged. Paths come from the CartPath
 * table, which lets a redirected device root reach the serial number and archive space code too.
 */
#include "cart/base/CartHelpers.h"

#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>
#include <fcntl.h>
#include <string>
#include <thread>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

std::atomic<uint8_t> g_PaceLatch {0};
std::atomic<int> g_delayPercent {100};
std::mutex g_storageMeasureLock;
StorageMeasure g_storageMeasure;

// Stored drift-filter values by list position, for each switch setting.
struct DftList {
    const int* values;
    int count;
    int unknownValuePosition;
};

// The four lists hold the same values in the same order, except that 7 is put in front when
// dft001hz_switch is on and 6 goes before the final 2 when dft067hz_switch is on. Position 3 is
// thus value 4 in kOff but 3 in kBoth. The count returned must match the array, since both lookups
// rely on it for their bounds.
DftList CurrentDftList()
{
    static const int kOff[] = {0, 3, 4, 5, 1, 2};
    static const int kOnly067[] = {0, 3, 4, 5, 1, 6, 2};
    static const int kOnly001[] = {7, 0, 3, 4, 5, 1, 2};
    static const int kBoth[] = {7, 0, 3, 4, 5, 1, 6, 2};
    const bool with001 = g_BkSettings.dft001hz_switch != 0;
    const bool with067 = g_BkSettings.dft067hz_switch != 0;
    if (!with001 && !with067)
        return {kOff, 6, 1};
    if (!with001)
        return {kOnly067, 7, 0};
    if (!with067)
        return {kOnly001, 7, 1};
    return {kBoth, 8, 1};
}

} // namespace

long long GetFileSize(const char* path)
{
    struct stat info {};
    if (path == nullptr || stat(path, &info) != 0)
        return 0;
    return info.st_size;
}

// With no descriptor sets, select just waits: 0 means the time ran out, -1 that it failed or a
// signal cut the wait short.
int SleepSelect(int descriptorCount, long seconds, long microseconds)
{
    timeval timeout {seconds, microseconds};
    return select(descriptorCount, nullptr, nullptr, nullptr, &timeout);
}

int ShellDelayMs(int nominalMs)
{
    // Multiplied as long long, so a long pause cannot overflow before the division. The result is
    // rounded down: 500 ms at 10 percent gives 50, and 5 ms gives 0.
    return static_cast<int>(static_cast<long long>(nominalMs) * g_delayPercent / 100);
}

void SetShellDelayPercent(int percent)
{
    g_delayPercent = percent < 0 ? 0 : percent;
}

void ShellSleepMs(int nominalMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ShellDelayMs(nominalMs)));
}

// The tests must run from the highest rate down, as the first match wins: 100000 fails at 115200
// and gets B57600. Anything below 75, zero and negative values included, ends at B50.
speed_t BaudToSpeed(int baud)
{
    if (baud >= 1000000)
        return B1000000;
    if (baud >= 921600)
        return B921600;
    if (baud >= 576000)
        return B576000;
    if (baud >= 500000)
        return B500000;
    if (baud >= 460800)
        return B460800;
    if (baud >= 230400)
        return B230400;
    if (baud >= 115200)
        return B115200;
    if (baud >= 57600)
        return B57600;
    if (baud >= 38400)
        return B38400;
    if (baud >= 19200)
        return B19200;
    if (baud >= 9600)
        return B9600;
    if (baud >= 4800)
        return B4800;
    if (baud >= 2400)
        return B2400;
    if (baud >= 1800)
        return B1800;
    if (baud >= 1200)
        return B1200;
    if (baud >= 600)
        return B600;
    if (baud >= 300)
        return B300;
    if (baud >= 200)
        return B200;
    if (baud >= 150)
        return B150;
    if (baud >= 134)
        return B134;
    if (baud >= 110)
        return B110;
    if (baud >= 75)
        return B75;
    return B50;
}

void FormatCaseTimeTexts(char* caseId, char* dateTime)
{
    const time_t now = time(nullptr);
    tm local {};
    localtime_r(&now, &local);
    // Formatted wide, then cut to the fields' sizes (a year beyond 9999
    // cannot overrun them).
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    // 14 digits and the terminator fill the 15 bytes exactly; the date text below likewise takes
    // 19 of its 20.
    std::snprintf(caseId, 15, "%.14s", text);
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::snprintf(dateTime, 20, "%.19s", text);
}

void SetStorageMeasure(StorageMeasure measure)
{
    std::lock_guard<std::mutex> lock(g_storageMeasureLock);
    g_storageMeasure = std::move(measure);
}

int GetArchiveFsUsage(unsigned& totalKiB, unsigned& freeKiB)
{
    totalKiB = 0;
    freeKiB = 0;
    const std::string& path =
        CartPath(g_Settings.storagedevice == 1 ? CartPathId::UsbMountPoint : CartPathId::InternalStorage);
    StorageMeasure measure;
    {
        std::lock_guard<std::mutex> lock(g_storageMeasureLock);
        // The function is copied under the lock and called after it is released, so a slow measure
        // does not hold up SetStorageMeasure, and a measure may itself call it without a deadlock.
        measure = g_storageMeasure;
    }
    unsigned long long total = 0, free = 0;
    if (measure) {
        if (!measure(path, total, free))
            return 0;
    } else {
        struct statfs info {};
        if (statfs(path.c_str(), &info) != 0)
            return 0;
        const unsigned long long block = static_cast<unsigned long long>(info.f_bsize);
        total = static_cast<unsigned long long>(info.f_blocks) * block;
        // f_bavail counts the blocks an unprivileged user can still get, which leaves out those
        // reserved for root.
        free = static_cast<unsigned long long>(info.f_bavail) * block;
    }
    total /= 1024;
    // Free space is capped at the total, so callers can subtract the two without going below zero.
    free = std::min(free / 1024, total);
    // Cut to 32 bits a disk's numbers would read as nearly full and the
    // space check would delete cases.
    while (total > std::numeric_limits<unsigned>::max()) {
        // Both are halved together, which keeps their ratio. An 8 TiB disk is 2^33 KiB and takes
        // two rounds to reach 2^31; 2^32 is still one too many for 32 bits.
        total >>= 1;
        free >>= 1;
    }
    totalKiB = static_cast<unsigned>(total);
    freeKiB = static_cast<unsigned>(free);
    return 1;
}

int LampTimeoutSeconds(int lamp)
{
    static const int kSeconds[] = {30, 60, 120, 300, 600};
    // This setting counts from 0, so 0 means 30 seconds and 4 means 600. The two functions below
    // count from 1 and keep 0 for off.
    return lamp >= 0 && lamp <= 4 ? kSeconds[lamp] : 0;
}

int ScreenSaverTimeoutSeconds(int screensaver)
{
    static const int kSeconds[] = {30, 60, 120, 300, 600};
    return screensaver >= 1 && screensaver <= 5 ? kSeconds[screensaver - 1] : 0;
}

int AutoPowerOffTimeoutSeconds(int autodown)
{
    static const int kSeconds[] = {60, 180, 300, 600, 900, 1800, 3600};
    return autodown >= 1 && autodown <= 7 ? kSeconds[autodown - 1] : 0;
}

int DFTdropdownbarnum2filenum(int a, int b)
{
    CART_LOG("g_BkSettings.dft001hz_switch:%d g_BkSettings.dft067hz_switch:%d \n", g_BkSettings.dft001hz_switch,
             g_BkSettings.dft067hz_switch);
    const DftList list = CurrentDftList();
    const int position = a + b;
    // A sum outside the current list gives 0, so position 7 yields 2 with both switches on but 0
    // with either one off.
    return position >= 0 && position < list.count ? list.values[position] : 0;
}

int DFTfilenum2dropdownbarnum()
{
    const DftList list = CurrentDftList();
    for (int position = 0; position < list.count; ++position) {
        if (list.values[position] == g_Settings.ecgdft)
            return position;
    }
    // Reached when the stored value belongs to a switch that is now off. A stored 7 with only
    // dft067hz_switch on is not in kOnly067, so position 0 is returned.
    return list.unknownValuePosition;
}

// Sample numbers divisible by 5 are the dropped ones. If sample 10 carries mark 1, the latch takes
// it and 0 is returned; sample 11 then gets 1 written over its own mark and the latch is emptied,
// so sample 12 keeps what it had. A dropped sample without a mark stores 0, which clears the
// latch. With a null paceMark the latch is left as it is and only the return value counts.
int LatchPaceMark(int sampleNumber, uint8_t* paceMark)
{
    if (sampleNumber % 5 == 0) {
        if (paceMark != nullptr)
            g_PaceLatch = *paceMark;
        return 0;
    }
    if (paceMark != nullptr) {
        const uint8_t held = g_PaceLatch.exchange(0);
        if (held != 0)
            *paceMark = held;
    }
    return 1;
}

void ResetPaceLatch()
{
    g_PaceLatch = 0;
}

int getSerialno(char* buffer)
{
    FILE* source = std::fopen(CartPath(CartPathId::SerialNumber).c_str(), "r");
    if (source == nullptr) {
        std::printf("Get Code error -1!\n");
        return -1;
    }
    const char* kCopyName = "serialnotmp";
    const std::string copyPath = CartRuntimeFile(kCopyName);
    // The source is copied to a scratch file because files under /proc usually report size 0,
    // while the copy has a real size to check before anything is written to the caller's buffer.
    const int copyFd = OpenRuntimeFile(kCopyName, O_RDWR | O_CREAT);
    FILE* copy = copyFd >= 0 ? fdopen(copyFd, "w+") : nullptr;
    if (copy == nullptr) {
        if (copyFd >= 0)
            close(copyFd);
        std::fclose(source);
        std::printf("Get Code error -2!\n");
        return -1;
    }
    int c;
    while ((c = std::fgetc(source)) != EOF)
        std::fputc(c, copy);
    std::fclose(source);
    std::fclose(copy);

    const long long size = GetFileSize(copyPath.c_str());
    // At most 39 bytes plus the terminator fit the 40 byte buffer. The limit applies to the raw
    // text, before spaces and line ends are taken out.
    if (size < 1 || size > 39) {
        unlink(copyPath.c_str());
        std::printf("Get Code error -2!\n");
        return -1;
    }
    const int readFd = open(copyPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (readFd < 0) {
        unlink(copyPath.c_str());
        CART_LOG("Get Code error -3!\n");
        return -1;
    }
    const ssize_t got = read(readFd, buffer, static_cast<size_t>(size));
    close(readFd);
    unlink(copyPath.c_str());
    buffer[got > 0 ? got : 0] = '\0';
    if (got < size) {
        CART_LOG("Get Code error -4!\n");
        return -1;
    }
    // Each pass compacts the text in place; out never gets ahead of in, so no unread character is
    // overwritten. A text of nothing but these characters ends up empty and gives -1.
    for (const char remove : {' ', '\r', '\n'}) {
        char* out = buffer;
        for (const char* in = buffer; *in; ++in) {
            if (*in != remove)
                *out++ = *in;
        }
        *out = '\0';
    }
    return buffer[0] != '\0' ? 0 : -1;
}
