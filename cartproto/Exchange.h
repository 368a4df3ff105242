#pragma once
// Commands and replies on the cart's serial line.
//
// Rules of an exchange:
// 1. The workstation (or CaseFetch, or the cart towards its board) sends a
//    command: one command byte, perhaps with data bytes behind it.
// 2. The other end answers with an echo of the command byte (download and
//    sync commands) or a short fixed reply; the answer counts only when its
//    bytes arrive as one run. Bytes in front of it are skipped.
// 3. Every wait is bounded: a number of polls, a pause between them and a
//    deadline, whichever ends first. A line error ends a wait at once and
//    discards what was queued.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "cartproto/ByteStream.h"

namespace cartproto {

using Clock = std::chrono::steady_clock;

// How long to wait for a reply.
struct ReplyWait {
    int polls = 1;
    std::chrono::milliseconds pause {1}; // between polls that found nothing
    Clock::time_point deadline = Clock::time_point::max();
    // A poll that finds nothing queued ends the wait (for a reply that is
    // due at once, such as the acknowledgement of a stop).
    bool endWhenQuiet = false;
};

// Writes all the bytes, continuing a partial write while the stream makes
// progress. Results: true when every byte went out; false when the stream
// failed or a write within its time-out moved nothing.
bool WriteAll(IByteStream& stream, const uint8_t* bytes, size_t count);

// Polls the stream for the expected bytes as one run; each poll reads what is
// queued behind what came before. Results: true when the reply arrived within
// the wait; false when it did not, when the stream failed, or at a line error
// (queued input is then purged). The bytes read are consumed either way.
bool WaitForReply(IByteStream& stream, const uint8_t* expected, size_t length, const ReplyWait& wait);

// Sends a command and waits for its reply (rules 1 and 2). Results: true when
// the command went out whole and the reply came; false otherwise.
bool SendCommand(IByteStream& stream, const uint8_t* command, size_t commandLength, const uint8_t* reply,
                 size_t replyLength, const ReplyWait& wait);
// Sends a one-byte command and waits for its echo. Results: as SendCommand.
bool SendWithEcho(IByteStream& stream, uint8_t command, const ReplyWait& wait);

// Asked between reads and writes of a long transfer; true ends it.
using StopCheck = std::function<bool()>;

// Reads byte by byte within the stream's time-outs; each read that brings
// nothing counts an idle poll and is followed by 10 ms. Results: the bytes
// read when `count` came, the idle polls passed `idleLimit` or `stop` said
// so; -1 when a read failed.
int ReadWithStop(IByteStream& stream, uint8_t* buffer, int count, const StopCheck& stop, int idleLimit);
// Writes until all is out, `attemptLimit` writes were made or `stop` says so,
// 10 ms between attempts. Results: the bytes written.
int WriteWithStop(IByteStream& stream, const uint8_t* bytes, int count, const StopCheck& stop, int attemptLimit);

} // namespace cartproto
