/*
 * Joins two ends in one process: a write appends to the peer's input queue, and a read takes from
 * the end's own. Both ends share the line's mutex, condition variable and hang-up flag, so each
 * can be used from its own thread.
 */
#include "cartproto/tests/MemoryLine.h"

#include <algorithm>
#include <chrono>

namespace cartproto::test {

MemoryLine::MemoryLine()
{
    m_first.m_line = m_second.m_line = this;
    m_first.m_peer = &m_second;
    m_second.m_peer = &m_first;
}

void MemoryLine::HangUp()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hungUp = true;
    m_arrived.notify_all();
}

int MemoryLine::End::Read(uint8_t* buffer, int count)
{
    std::unique_lock<std::mutex> lock(m_line->m_mutex);
    // The wait ends early only for the whole count or a hang-up; after the time-out a read returns
    // what is there, perhaps 0 bytes.
    m_line->m_arrived.wait_for(lock, std::chrono::milliseconds(readTimeout_ms),
                               [&] { return m_line->m_hungUp || m_input.size() >= static_cast<size_t>(count); });
    if (m_line->m_hungUp)
        return -1;
    const int n = std::min(count, static_cast<int>(m_input.size()));
    std::copy_n(m_input.begin(), n, buffer);
    m_input.erase(m_input.begin(), m_input.begin() + n);
    return n;
}

int MemoryLine::End::Write(const uint8_t* bytes, int count)
{
    const int n = writeChunk > 0 ? std::min(count, writeChunk) : count;
    Bytes sent(bytes, bytes + n);
    // The hook runs before the lock is taken, so it may itself call the line without a deadlock.
    if (onWrite)
        onWrite(sent);
    std::lock_guard<std::mutex> lock(m_line->m_mutex);
    if (m_line->m_hungUp)
        return -1;
    m_peer->m_input.insert(m_peer->m_input.end(), sent.begin(), sent.end());
    m_line->m_arrived.notify_all();
    // Counts the bytes taken from the caller, not those delivered: a block that the hook emptied
    // still looks sent.
    return n;
}

int MemoryLine::End::BytesWaiting()
{
    std::lock_guard<std::mutex> lock(m_line->m_mutex);
    return m_line->m_hungUp ? -1 : static_cast<int>(m_input.size());
}

bool MemoryLine::End::Purge(bool input, bool)
{
    std::lock_guard<std::mutex> lock(m_line->m_mutex);
    if (input)
        m_input.clear();
    return !m_line->m_hungUp;
}

bool MemoryLine::End::TakeLineError()
{
    std::lock_guard<std::mutex> lock(m_line->m_mutex);
    const bool error = m_lineError;
    m_lineError = false;
    return error;
}

void MemoryLine::End::InjectLineError()
{
    std::lock_guard<std::mutex> lock(m_line->m_mutex);
    m_lineError = true;
}

} // namespace cartproto::test
