#pragma once
// A periodic timer on a thread of its own, the stand-in for the multimedia
// timer that paces live acquisition and demo playback. The callback runs on
// the timer thread and must be short (setting an event is the usual work).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CPeriodicTimer {
public:
    CPeriodicTimer() = default;
    ~CPeriodicTimer();
    CPeriodicTimer(const CPeriodicTimer&) = delete;
    CPeriodicTimer& operator=(const CPeriodicTimer&) = delete;

    // Starts ticking every period; a running timer is stopped first.
    // Results: true when started, false for a period below 1 ms or without a
    // callback.
    bool Start(int period_ms, std::function<void()> onTick);
    // Stops the timer and waits for a running callback to end. Never call it
    // from the callback.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};
