#pragma once

// The program log: one plain-text file, log/Log.txt below the program folder,
// written by every subsystem through WriteLog.
//
// Rules:
// 1. A line is "YYYY-MM-DD hh:mm:ss:mmm : " + the caller's bytes unchanged +
//    CR LF, written by one write() on a file opened with O_APPEND and closed
//    again, under a process-wide mutex: lines of different threads never
//    interleave or get lost, and each line reaches the system at once.
// 2. Before a line is written, a Log.txt longer than kLogSizeLimit bytes
//    (strictly longer) is renamed to "Log" + local time "%Y%m%d%H%M%S" +
//    ".txt" and a new Log.txt begins with the line.
// 3. A moved-aside log never replaces an older one: when the name is taken,
//    "-2", "-3" ... go before ".txt". When no name can be had, or the rename
//    fails, the line goes on to the old file: nothing already logged is lost.
// 4. WriteLog never fails its caller; a folder or file that cannot be made
//    drops only the line at hand. Old logs are never deleted.

#include <cstdint>
#include <string_view>

inline constexpr std::uint64_t kLogSizeLimit = 0x500000;

// Appends one line with the current local time to the program log.
void WriteLog(std::string_view text);
