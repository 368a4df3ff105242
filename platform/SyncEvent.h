#pragma once
// An event object in the manner of the ones the workstation's threads stop
// and pace each other with: manual-reset (stays set until Reset) or
// auto-reset (one waiter takes the signal and clears it).

#include <condition_variable>
#include <mutex>

class CSyncEvent {
public:
    explicit CSyncEvent(bool manualReset, bool initiallySet = false) : m_manualReset(manualReset), m_set(initiallySet)
    {}
    CSyncEvent(const CSyncEvent&) = delete;
    CSyncEvent& operator=(const CSyncEvent&) = delete;

    void Set();
    void Reset();
    // Results: true when the event is set (an auto-reset event is then cleared
    // again); does not wait.
    bool IsSet();
    // Results: true when the event was set within the time, false on time-out.
    // A negative time waits without limit.
    bool Wait(int timeout_ms);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const bool m_manualReset;
    bool m_set;
};
