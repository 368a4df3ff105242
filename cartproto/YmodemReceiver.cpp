/*
 * Runs the receiving end of a YMODEM transfer as a state machine: WaitHeader, optionally
 * ClearingInput, Data, WaitEnd, Done. Feed collects bytes in m_buffer, cuts blocks and EOTs from
 * its front and passes blocks to HandleBlock, which judges them by the current state. Tick
 * supplies what depends on time, so the owner must keep calling it: the first request and the end
 * of clearing come from there. Derived classes can refuse a block or end the transfer early
 * through TakeBlock and AfterBlock.
 */
#include "cartproto/YmodemReceiver.h"

#include <cstdlib>
#include <cstring>

#include "cartproto/YmodemBlocks.h"

namespace cartproto {

using namespace ymodem;

void YmodemReceiver::End(bool finished)
{
    m_state = State::Done;
    m_received.finished = finished;
}

void YmodemReceiver::Tick(Clock::time_point now, Bytes& out)
{
    if (m_state == State::ClearingInput && now >= m_requestAt) {
        // The buffer may hold bytes that arrived in the same Feed call behind the header; they
        // count as cleared too.
        m_received.bytesCleared += m_buffer.size();
        m_buffer.clear();
        out.push_back(CRC_REQUEST);
        m_state = State::Data;
        return;
    }
    // m_started lets the first request go out at once, before m_lastRequest holds a real time.
    if (m_state == State::WaitHeader && (!m_started || now - m_lastRequest > std::chrono::milliseconds(1000))) {
        out.push_back(CRC_REQUEST);
        m_started = true;
        m_lastRequest = now;
    }
}

void YmodemReceiver::Feed(const uint8_t* bytes, size_t count, Bytes& out)
{
    if (m_state == State::ClearingInput) {
        m_received.bytesCleared += count;
        return;
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
    // HandleBlock may change the state, so it is checked again on each pass; on entering
    // ClearingInput the remaining bytes wait for Tick.
    while (!m_buffer.empty() && m_state != State::Done && m_state != State::ClearingInput) {
        const BlockView block = ParseBlock(m_buffer.data(), m_buffer.size());
        // The partial block stays in m_buffer until a later Feed completes it.
        if (block.status == BlockView::Status::Incomplete)
            return;
        if (block.status != BlockView::Status::NotABlock) {
            HandleBlock(block.number, block.data, block.dataLength, block.status == BlockView::Status::Good, out);
            // Erasing must come after HandleBlock, because block.data points into m_buffer.
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<long>(block.blockLength));
            continue;
        }
        const uint8_t first = m_buffer[0];
        // Dropping a single byte lets the search for a start byte resume at the very next one.
        m_buffer.erase(m_buffer.begin());
        if (first == EOT && m_state == State::Data) {
            ++m_received.eotCount;
            // With nakFirstEot the first EOT gets NAK and the second gets ACK and 'C'; without it
            // the first is acknowledged.
            if (m_options.nakFirstEot && m_received.eotCount == 1) {
                out.push_back(NAK);
                ++m_received.naksSent;
            } else {
                out.push_back(ACK);
                out.push_back(CRC_REQUEST);
                m_state = State::WaitEnd;
            }
        } else if (first == EOT && m_state == State::WaitEnd) {
            ++m_received.eotCount; // a second EOT after the ACK: a sender fault, counted
            out.push_back(ACK);
        }
    }
}

void YmodemReceiver::HandleBlock(uint8_t number, const uint8_t* data, size_t dataLength, bool good, Bytes& out)
{
    if (!good) {
        ++m_received.badBlocks;
        ++m_received.naksSent;
        out.push_back(NAK);
        return;
    }
    if (m_state == State::WaitHeader) {
        if (number != 0) {
            ++m_received.badBlocks;
            // No answer is given; the next request from Tick asks for the header again.
            return;
        }
        const char* text = reinterpret_cast<const char*>(data);
        m_received.fileName.assign(text, strnlen(text, dataLength));
        // A name that leaves no room behind its NUL keeps declaredSize at -1. The test also stops
        // the length below from wrapping around.
        if (m_received.fileName.size() + 1 < dataLength) {
            // The size's digits end at a NUL within the block (header rule).
            const std::string digits(
                text + m_received.fileName.size() + 1,
                strnlen(text + m_received.fileName.size() + 1, dataLength - m_received.fileName.size() - 1));
            m_received.declaredSize = std::strtoll(digits.c_str(), nullptr, 10);
        }
        out.push_back(ACK);
        if (m_options.requestDelay.count() > 0) {
            m_state = State::ClearingInput;
            // Tick compares this with the time it is given, so the owner must pass times of the
            // same steady clock.
            m_requestAt = Clock::now() + m_options.requestDelay;
            return;
        }
        out.push_back(CRC_REQUEST);
        m_state = State::Data;
        return;
    }
    if (m_state == State::Data) {
        // m_expected counts on past 255 and is cut to a byte for comparison: at 257 the next
        // number is 1 and the repeat is 0. At 1, a repeated header block counts as the repeat.
        if (number == static_cast<uint8_t>(m_expected - 1)) { // a repeat of the last one
            out.push_back(ACK);
            return;
        }
        if (number != static_cast<uint8_t>(m_expected)) {
            ++m_received.badBlocks;
            ++m_received.naksSent;
            out.push_back(NAK);
            return;
        }
        // A refusal leaves m_expected alone, so the same block can be sent again.
        if (!TakeBlock(m_expected)) {
            ++m_received.naksSent;
            out.push_back(NAK);
            return;
        }
        m_received.data.insert(m_received.data.end(), data, data + dataLength);
        m_received.dataBlockSizes.push_back(static_cast<int>(dataLength));
        ++m_expected;
        // The block is already stored and counted here, so the override sees it in Received().
        if (AfterBlock(static_cast<int>(m_received.dataBlockSizes.size()), out))
            out.push_back(ACK);
        return;
    }
    if (m_state == State::WaitEnd) {
        bool empty = number == 0;
        for (size_t i = 0; i < dataLength && empty; ++i)
            empty = data[i] == 0;
        if (!empty) {
            ++m_received.badBlocks;
            out.push_back(NAK);
            return;
        }
        m_received.endBlockReceived = true;
        out.push_back(ACK);
        // The closing bytes must follow the ACK, since a sender looks for the status only after
        // it.
        out.insert(out.end(), m_options.closingBytes.begin(), m_options.closingBytes.end());
        End(true);
    }
}

} // namespace cartproto
