/*
 * Sends one file by YMODEM, driven by the receiver's answers. Send reads one byte at a time and
 * lets it move a local state: ACK and 'C' lead to sendNext, NAK and long silence to resend, CAN to
 * reading a status. The last block is kept in current so that it can be repeated without reading
 * the file again. Two counters, silentReads and stalls, bound how long the loop goes on without
 * progress. The result tells whether the transfer ended with a status, failed or was stopped.
 */
#include "cartproto/YmodemSender.h"

#include <algorithm>
#include <thread>

#include "cartproto/YmodemBlocks.h"

namespace cartproto {

using namespace ymodem;

YmodemSender::YmodemSender(IByteStream& stream, StopCheck stop) : m_stream(stream), m_stop(std::move(stop)) {}

YmodemSendResult YmodemSender::Send(const YmodemFile& file)
{
    // An unset m_stop counts as no wish to stop.
    auto stopped = [this] { return m_stop && m_stop(); };
    YmodemSendResult result;
    auto fail = [&result](const char* why) {
        result.ending = YmodemSendResult::Ending::Failed;
        result.failure = why;
        return result;
    };

    // The states run in this order; an empty file goes from HeaderAcked straight to EotSent.
    enum class State { Idle, HeaderSent, HeaderAcked, Data, EotSent, EotAcked, EndSent, EndAcked };
    State state = State::Idle;
    std::vector<uint8_t> current;
    // Counts bytes handed to the line, whether acknowledged or not; a resend does not change it.
    int64_t sentBytes = 0;
    // Counts ACK bytes, the header's included, so in a plain exchange onDataBlock gets 1 before
    // the first data block.
    int64_t acked = 0;
    uint8_t number = 0;
    int cans = 0;
    std::vector<uint8_t> data(kLongData);

    auto sendCurrent = [&] { WriteWithStop(m_stream, current.data(), static_cast<int>(current.size()), m_stop, 50); };
    auto send = [&](std::vector<uint8_t> block) {
        current = std::move(block);
        sendCurrent();
    };
    auto sendEot = [&] {
        state = State::EotSent;
        // Tries until the byte is written, the stream reports an error or a stop is asked for.
        while (!stopped()) {
            const int n = m_stream.Write(&EOT, 1);
            if (n == 1 || n < 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    // Sends what follows an acknowledgement or a request. Results: false when
    // the file cannot be read.
    auto sendNext = [&]() -> bool {
        if (state == State::Idle) {
            send(HeaderBlock(file.name, file.size));
            state = State::HeaderSent;
            return true;
        }
        // This must come before the size check: all bytes are sent by now, and that check would
        // send EOT again.
        if (state == State::EotAcked) {
            if (onEndBlock)
                onEndBlock();
            send(EndBlock());
            state = State::EndSent;
            return true;
        }
        if (sentBytes >= file.size) {
            sendEot();
            return true;
        }
        if (onDataBlock)
            onDataBlock(acked);
        // A file of 2100 bytes goes out as 1024, 1024 and 52 bytes, the last in a 128-byte block.
        const size_t want =
            static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kLongData), file.size - sentBytes));
        // No offset is passed, so the reader must keep its own position and deliver the parts in
        // order.
        if (!file.read || !file.read(data.data(), want))
            return false;
        // Raised before use, so data starts at 1; it wraps from 255 to 0.
        ++number;
        send(DataBlock(number, data.data(), want));
        sentBytes += static_cast<int64_t>(want);
        state = State::Data;
        return true;
    };
    // A refused or missed block goes again; a refused EOT is answered with
    // EOT, never with a data block.
    auto resend = [&] {
        // current still holds the last data block after EOT, hence the separate case. In EotAcked
        // nothing is repeated, because the receiver's request is due next.
        if (state == State::EotSent)
            sendEot();
        else if (!current.empty() && state != State::Idle && state != State::EotAcked)
            sendCurrent();
    };

    int silentReads = 0;
    int stalls = 0;
    // Each call counts one stall, so it must be called once per event. With a limit of 3 the
    // fourth stall in a row fails.
    auto stalled = [&] { return ++stalls > m_maxStalls; };
    constexpr const char* kUnreadable = "the file cannot be read";
    constexpr const char* kStalled = "the receiver stopped taking the file";
    while (cans < 2) {
        uint8_t b = 0;
        const int n = ReadWithStop(m_stream, &b, 1, m_stop, 5);
        if (n < 0)
            return fail("the stream failed");
        if (n == 0) {
            // Leaving here ends in the Stopped result below.
            if (stopped())
                break;
            if (state == State::HeaderAcked) {
                // No request behind the header's acknowledgement: go on with the data.
                if (!sendNext())
                    return fail(kUnreadable);
                continue;
            }
            // Silence counts as a stall only after this many empty reads in a row. In Idle there
            // is nothing to repeat, so a receiver that never asks ends the transfer as stalled.
            if (++silentReads < m_silentReadsBeforeResend)
                continue;
            silentReads = 0;
            if (stalled())
                return fail(kStalled);
            resend();
            continue;
        }
        silentReads = 0;
        // Taken before the answer is handled, to tell progress from repetition. sentBytes is
        // needed as well, because the state stays Data from one data block to the next.
        const State stateBefore = state;
        const int64_t sentBefore = sentBytes;
        if (b == ACK) {
            ++acked;
            if (state == State::EndSent) {
                state = State::EndAcked;
                break;
            }
            if (state == State::EotSent) {
                state = State::EotAcked; // the request for the end block follows
            } else if (state == State::HeaderSent) {
                // The receiver asks for the data with its own request, often after
                // clearing its input: a block sent before it would be lost.
                state = State::HeaderAcked;
            } else if (state != State::EotAcked && !sendNext()) {
                return fail(kUnreadable);
            }
        } else if (b == CRC_REQUEST) {
            // A 'C' in another state, such as an extra one arriving after the header went out,
            // sends nothing and counts as a stall.
            if ((state == State::Idle || state == State::HeaderAcked || state == State::EotAcked) && !sendNext())
                return fail(kUnreadable);
        } else if (b == NAK) {
            // Even a receiver that refuses the first EOT by habit uses up one stall here; the ACK
            // that follows clears it.
            if (stalled())
                return fail(kStalled);
            resend();
            continue;
        } else if (b == CAN) {
            ++cans;
            // Up to 10 bytes follow; a complete status (CAN, marker, code) needs no more.
            uint8_t follow[10] = {};
            // For the bytes 18 18 D1 00 the first is already in b, so follow holds 18 D1 00:
            // marker at index 1, code at index 2.
            int got = ReadWithStop(m_stream, follow, 3, m_stop, 50);
            if (got == 3 && follow[1] != kStatusMarker) {
                const int more = ReadWithStop(m_stream, follow + 3, 7, m_stop, 50);
                if (more > 0)
                    got += more;
            }
            // A second lone CAN also comes through here; cans is then 2 and the loop ends.
            if (got <= 0)
                continue; // nothing behind it: wait for a second CAN
            if (got < 3 || follow[1] != kStatusMarker)
                return fail("the receiver cancelled without a status");
            result.ending = YmodemSendResult::Ending::StatusAfterCancel;
            result.status = {follow[1], follow[2]};
            return result;
        } else {
            uint8_t extra = 0;
            ReadWithStop(m_stream, &extra, 1, m_stop, 1);
            return fail("unexpected byte from the receiver");
        }
        // A new state or more bytes sent is progress and clears the count; an answer that changed
        // neither is a stall.
        if (state != stateBefore || sentBytes != sentBefore)
            stalls = 0;
        else if (stalled())
            return fail(kStalled);
    }

    // The cart's status: up to 10 bytes, of which marker and code count.
    auto readStatus = [&](YmodemSendResult::Ending ending, int idleLimit, const char* missing) {
        uint8_t status[10] = {};
        const int got = ReadWithStop(m_stream, status, 10, m_stop, idleLimit);
        if (got < 2)
            return fail(missing);
        result.ending = ending;
        // Takes all the bytes read, up to 10, while the status after a single CAN holds just
        // marker and code.
        result.status.assign(status, status + got);
        return result;
    };
    if (cans >= 2)
        return readStatus(YmodemSendResult::Ending::StatusAfterTwoCancels, 50,
                          "the receiver cancelled without a status");
    if (state == State::EndAcked)
        return readStatus(YmodemSendResult::Ending::StatusAfterEnd, 1, "no status after the end block");
    // Reached only through the stop check in the loop.
    result.ending = YmodemSendResult::Ending::Stopped;
    return result;
}

} // namespace cartproto
