/*
 * Moves commands, replies and long transfers over a byte stream, holding no state between calls. A
 * command goes out whole before its reply is looked for, and a failed write skips the wait. The
 * long transfers instead go on through idle spells, up to a limit, and ask a stop check before
 * each read or write.
 */
#include "cartproto/Exchange.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace cartproto {

namespace {

constexpr auto kIdlePause = std::chrono::milliseconds(10);

} // namespace

bool WriteAll(IByteStream& stream, const uint8_t* bytes, size_t count)
{
    size_t sent = 0;
    while (sent < count) {
        // The cap keeps the count within int; a larger buffer simply takes more rounds.
        const int n = stream.Write(bytes + sent, static_cast<int>(std::min<size_t>(count - sent, 1u << 30)));
        if (n <= 0)
            return false; // failed, or the write time-out passed without progress
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool WaitForReply(IByteStream& stream, const uint8_t* expected, size_t length, const ReplyWait& wait)
{
    if (expected == nullptr || length == 0)
        return false;
    // Holds the unmatched tail of earlier polls, so a reply split between two polls is still
    // found. For a 3-byte reply the last 2 bytes are kept.
    std::vector<uint8_t> received;
    std::vector<uint8_t> chunk;
    for (int poll = 0; poll < wait.polls; ++poll) {
        const Clock::time_point now = Clock::now();
        if (now >= wait.deadline)
            return false;
        if (stream.TakeLineError()) {
            stream.Purge(true, false);
            return false;
        }
        const int waiting = stream.BytesWaiting();
        if (waiting <= 0 && wait.endWhenQuiet)
            return false;
        if (waiting > 0) {
            chunk.resize(static_cast<size_t>(waiting));
            const int n = stream.Read(chunk.data(), waiting);
            if (n < 0)
                return false;
            received.insert(received.end(), chunk.begin(), chunk.begin() + n);
            if (std::search(received.begin(), received.end(), expected, expected + length) != received.end())
                return true;
            // Only a tail shorter than the reply can still begin a match.
            if (received.size() >= length)
                received.erase(received.begin(), received.end() - static_cast<long>(length - 1));
        }
        // Cuts the pause to the time left, so a long pause cannot overrun the deadline.
        std::this_thread::sleep_for(std::min<Clock::duration>(wait.pause, wait.deadline - Clock::now()));
    }
    return false;
}

bool SendCommand(IByteStream& stream, const uint8_t* command, size_t commandLength, const uint8_t* reply,
                 size_t replyLength, const ReplyWait& wait)
{
    return WriteAll(stream, command, commandLength) && WaitForReply(stream, reply, replyLength, wait);
}

bool SendWithEcho(IByteStream& stream, uint8_t command, const ReplyWait& wait)
{
    return SendCommand(stream, &command, 1, &command, 1, wait);
}

// An empty stop function means no stop check. On a failed read the count so far is lost, though
// those bytes are already in the buffer.
int ReadWithStop(IByteStream& stream, uint8_t* buffer, int count, const StopCheck& stop, int idleLimit)
{
    int got = 0;
    int idle = 0;
    while (got < count && !(stop && stop())) {
        const int n = stream.Read(buffer + got, 1);
        if (n < 0)
            return -1;
        if (n == 1) {
            ++got;
            continue;
        }
        // Idle polls add up over the whole call, as a byte that arrives does not reset them. With
        // a limit of 3 the fourth empty read ends the loop.
        if (++idle > idleLimit)
            break;
        std::this_thread::sleep_for(kIdlePause);
    }
    return got;
}

int WriteWithStop(IByteStream& stream, const uint8_t* bytes, int count, const StopCheck& stop, int attemptLimit)
{
    int sent = 0;
    // Partial and failed writes each use up an attempt, so a result below count does not tell
    // which limit ended the loop.
    for (int attempt = 0; sent < count && attempt < attemptLimit && !(stop && stop()); ++attempt) {
        const int n = stream.Write(bytes + sent, count - sent);
        if (n > 0)
            sent += n;
        if (sent < count)
            std::this_thread::sleep_for(kIdlePause);
    }
    return sent;
}

} // namespace cartproto
