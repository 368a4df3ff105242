/*
 * Signals between threads through a flag guarded by a mutex, with a condition variable to wake the
 * waiters.
 */
#include "platform/SyncEvent.h"

#include <chrono>

void CSyncEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
    }
    if (m_manualReset)
        m_changed.notify_all();
    else
        m_changed.notify_one();
}

void CSyncEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool CSyncEvent::IsSet()
{
    // For an auto-reset event this check consumes the signal, so a later Wait blocks until the
    // next Set.
    std::lock_guard<std::mutex> lock(m_mutex);
    bool was = m_set;
    if (!m_manualReset)
        m_set = false;
    return was;
}

bool CSyncEvent::Wait(int timeout_ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (timeout_ms < 0) {
        // The predicate also catches a Set made before the wait began.
        m_changed.wait(lock, [this] { return m_set; });
    } else if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return m_set; })) {
        return false;
    }
    if (!m_manualReset)
        m_set = false;
    return true;
}
