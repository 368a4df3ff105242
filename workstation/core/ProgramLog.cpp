/*
 * Formats a time-stamped line in memory, then takes the mutex and appends the line to the log,
 * opening and closing the file for each call. The size check, the move of a full log and the
 * reopening all happen under that same lock, so two threads cannot both move the log aside. Every
 * failure ends in a plain return, without a report to the caller.
 */
#include "workstation/core/ProgramLog.h"

#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "workstation/core/FileUtils.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How many "-n" names a moved-aside log may try within one second.
constexpr int kMaxAsideNames = 100;

// A function-local static is constructed on first use, so logging also works while other static
// objects are still being initialised.
std::mutex& LogMutex()
{
    static std::mutex mutex;
    return mutex;
}

int OpenForAppend(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

// Resumes after a partial write and retries one interrupted by a signal. A write of zero bytes
// counts as failure, so the loop cannot spin without progress.
bool WriteAll(int fd, const std::string& data)
{
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Moves the full log aside under a name no older log holds.
// Result: true when Log.txt is gone and its contents are kept under the new name.
bool MoveAside(const std::string& logPath, const std::string& folder, const std::tm& local)
{
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    const std::string base = folder + "/Log" + stamp;
    for (int n = 1; n <= kMaxAsideNames; ++n) {
        const std::string aside = n == 1 ? base + ".txt" : base + "-" + std::to_string(n) + ".txt";
        if (RenameWithoutReplacing(logPath, aside))
            return true;
        // Only a taken name is worth another number. This relies on errno still holding the cause
        // of the failed rename, so no other call may come in between.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace

void WriteLog(std::string_view text)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local {};
    localtime_r(&seconds, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d:%03d : ", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
    std::string line(stamp);
    line.append(text);
    line += "\r\n";

    const std::string folder = ProgramPath("log");
    const std::string logPath = folder + "/Log.txt";
    const std::lock_guard<std::mutex> lock(LogMutex());
    if (!MakeDirectoryPath(folder))
        return;
    int fd = OpenForAppend(logPath);
    if (fd < 0)
        return;
    struct stat st {};
    // When the move fails, the condition is false and the descriptor stays open, so the line goes
    // to the full log.
    if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > kLogSizeLimit &&
        MoveAside(logPath, folder, local)) {
        ::close(fd);
        // The old descriptor follows the renamed file; without opening the path again, the line
        // would land in the log just moved aside.
        fd = OpenForAppend(logPath);
        if (fd < 0)
            return;
    }
    WriteAll(fd, line);
    ::close(fd);
}
