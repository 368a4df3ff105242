/*
 * Runs a callback on a thread of its own at a fixed period, until Stop sets m_stop under m_mutex,
 * wakes the thread and joins it.
 */
#include "platform/PeriodicTimer.h"

#include <chrono>

CPeriodicTimer::~CPeriodicTimer()
{
    Stop();
}

bool CPeriodicTimer::Start(int period_ms, std::function<void()> onTick)
{
    Stop();
    if (period_ms < 1 || !onTick)
        return false;
    m_stop = false;
    m_thread = std::thread([this, period_ms, tick = std::move(onTick)] {
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::milliseconds(period_ms);
        auto next = Clock::now() + period;
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            if (m_wake.wait_until(lock, next, [this] { return m_stop; }))
                break;
            // Stop needs m_mutex to set m_stop, so the lock is not held while the callback runs.
            lock.unlock();
            tick();
            lock.lock();
            // Counting from the planned time keeps the callback's own duration from delaying later
            // ticks.
            next += period;
            // After a stall the timer goes on from now instead of firing a burst.
            auto now = Clock::now();
            if (next < now)
                next = now + period;
        }
    });
    return true;
}

void CPeriodicTimer::Stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}
