#include "workstation/cartlink/tests/sim/YmodemReceiver.h"

#include <cstring>

namespace cartsim {

namespace {
constexpr uint8_t SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15, CAN = 0x18, REQ = 'C';
}

uint16_t ReceiverCrc16(const uint8_t* data, size_t length)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool in = (data[i] >> bit) & 1;
            const bool top = crc & 0x8000;
            crc = static_cast<uint16_t>(crc << 1);
            if (in != top)
                crc ^= 0x1021;
        }
    }
    return crc;
}

void CYmodemReceiver::OnTick(Clock::time_point now, CLineOut& out)
{
    if (m_state == State::ClearingInput && now >= m_requestAt) {
        m_result.bytesCleared += m_buffer.size();
        m_buffer.clear();
        out.Send(REQ);
        m_state = State::Data;
        return;
    }
    // Ask for the header until it comes, as a receiver does.
    if (m_state == State::WaitHeader && (!m_started || now - m_lastC > std::chrono::milliseconds(1000))) {
        out.Send(REQ);
        m_started = true;
        m_lastC = now;
    }
}

void CYmodemReceiver::OnReceive(const uint8_t* bytes, size_t count, int, CLineOut& out)
{
    if (m_state == State::ClearingInput) {
        m_result.bytesCleared += count;
        return;
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
    while (!m_buffer.empty() && m_state != State::Done && m_state != State::ClearingInput) {
        const uint8_t first = m_buffer[0];
        if (first == SOH || first == STX) {
            const size_t length = first == SOH ? 128 : 1024;
            if (m_buffer.size() < length + 5)
                return;
            HandleBlock(m_buffer.data(), static_cast<int>(length), out);
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<long>(length + 5));
            continue;
        }
        m_buffer.erase(m_buffer.begin());
        if (first == EOT && m_state == State::Data) {
            ++m_result.eotCount;
            if (m_options.nakFirstEot && m_result.eotCount == 1) {
                out.Send(NAK);
                ++m_result.naksSent;
            } else {
                out.Send(ACK);
                out.Send(REQ);
                m_state = State::WaitEnd;
            }
        } else if (first == EOT && m_state == State::WaitEnd) {
            ++m_result.eotCount; // a second EOT after the ACK: a sender fault, counted
            out.Send(ACK);
        }
    }
}

void CYmodemReceiver::HandleBlock(const uint8_t* block, int dataLength, CLineOut& out)
{
    const uint8_t number = block[1];
    const uint8_t* data = block + 3;
    const uint16_t crc = static_cast<uint16_t>((block[3 + dataLength] << 8) | block[4 + dataLength]);
    if (static_cast<uint8_t>(number + block[2]) != 0xFF ||
        ReceiverCrc16(data, static_cast<size_t>(dataLength)) != crc) {
        ++m_result.badBlocks;
        ++m_result.naksSent;
        out.Send(NAK);
        return;
    }
    if (m_state == State::WaitHeader) {
        if (number != 0) {
            ++m_result.badBlocks;
            return;
        }
        m_result.fileName.assign(reinterpret_cast<const char*>(data),
                                 strnlen(reinterpret_cast<const char*>(data), 128));
        const char* size = reinterpret_cast<const char*>(data) + m_result.fileName.size() + 1;
        m_result.declaredSize = std::strtoll(size, nullptr, 10);
        out.Send(ACK);
        if (m_options.requestDelay_ms > 0) {
            m_state = State::ClearingInput;
            m_requestAt = Clock::now() + std::chrono::milliseconds(m_options.requestDelay_ms);
            return;
        }
        out.Send(REQ);
        m_state = State::Data;
        return;
    }
    if (m_state == State::Data) {
        if (number == static_cast<uint8_t>(m_expected - 1)) { // a repeat of the last one
            out.Send(ACK);
            return;
        }
        if (number != static_cast<uint8_t>(m_expected)) {
            ++m_result.badBlocks;
            ++m_result.naksSent;
            out.Send(NAK);
            return;
        }
        if (m_expected == m_options.nakDataBlockAlways || (m_expected == m_options.nakDataBlockOnce && !m_nakedOnce)) {
            m_nakedOnce = true;
            ++m_result.naksSent;
            out.Send(NAK);
            return;
        }
        m_result.data.insert(m_result.data.end(), data, data + dataLength);
        m_result.dataBlockSizes.push_back(dataLength);
        ++m_expected;
        const int blocks = static_cast<int>(m_result.dataBlockSizes.size());
        if (blocks == m_options.silentAfterBlocks) {
            m_state = State::Done; // gone quiet, as a cart that lost power
            return;
        }
        if (m_options.unexpectedAfterBlocks != 0 && blocks == 1) {
            out.Send(m_options.unexpectedAfterBlocks);
            m_state = State::Done;
            m_result.finished = true;
            return;
        }
        if (blocks == m_options.cancelAfterBlocks) {
            out.Send({CAN, CAN, 0xD1, m_options.cancelStatus});
            m_state = State::Done;
            m_result.finished = true;
            return;
        }
        out.Send(ACK);
        return;
    }
    if (m_state == State::WaitEnd) {
        bool empty = number == 0;
        for (int i = 0; i < dataLength && empty; ++i)
            empty = data[i] == 0;
        if (!empty) {
            ++m_result.badBlocks;
            out.Send(NAK);
            return;
        }
        m_result.endBlockReceived = true;
        out.Send(ACK);
        if (m_options.sendStatus)
            out.Send({0xD1, m_options.finalStatus});
        m_state = State::Done;
        m_result.finished = true;
    }
}

} // namespace cartsim
