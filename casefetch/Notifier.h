#pragma once
// The notify thread: codes posted by the workers reach the host's callback
// on this one thread, one call at a time, in posting order, with a 1 ms pause
// after each. The thread sleeps on a condition variable between codes.
//
// Rules of the queue:
// 1. Notices (progress, and the "no case" a pass of Download-all finds) may
//    be dropped: a notice posted while kMostQueued notices wait is dropped,
//    so a worker that posts faster than the host takes its calls cannot
//    grow the queue without end.
// 2. Outcomes (every other code: a case stored, deleted or failed, a run
//    stopped or ended) are never dropped: they are queued whatever waits.
//    Each stands for work on the line, so they come no faster than cases.
// 3. A stop asked by the host drops the notices queued until then
//    (DropNotices): they are not worked off first, so the stop takes effect
//    after the call in progress and the outcomes still queued.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "casefetch/CaseFetch.h"

namespace casefetch {

class CNotifier {
public:
    static constexpr size_t kMostQueued = 10000; // notices

    ~CNotifier() { Stop(); }
    void SetCallback(DownloadNotifyProc callback) { m_callback.store(callback); }
    // Replaces a running thread. Results: the generation of the new thread.
    uint64_t Start();
    // Delivers what is queued, then ends the thread. Safe without a thread.
    void Stop();
    // Stops only when the running thread is still `generation`, so a worker
    // ending late does not silence the thread a newer start made.
    void StopGeneration(uint64_t generation);
    // Queues an outcome. Results: false only when no thread runs.
    bool Post(int code, int value);
    // Queues a notice. Results: false when it was dropped: no thread runs
    // or kMostQueued notices wait.
    bool PostNotice(int code, int value);
    // Drops every notice queued and not yet delivered; outcomes stay.
    void DropNotices();
    bool Running();

private:
    struct Queued {
        int code;
        int value;
        bool notice;
    };
    bool Queue(const Queued& entry);
    void Run();

    std::mutex m_control; // start and stop
    std::mutex m_mutex;   // the queue
    std::condition_variable m_changed;
    std::deque<Queued> m_queue;
    size_t m_notices = 0; // in m_queue
    std::thread m_thread;
    bool m_quit = false;
    bool m_running = false;
    uint64_t m_generation = 0;
    std::atomic<DownloadNotifyProc> m_callback {nullptr};
};

} // namespace casefetch
