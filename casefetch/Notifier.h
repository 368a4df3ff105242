#pragma once
// The notify thread: codes posted by the workers reach the host's callback
// on this one thread, one call at a time, in posting order, with a 1 ms pause
// after each. The thread sleeps on a condition variable between codes.
//
// Rules of the queue:
// 1. It holds at most kMostQueued codes; a code posted to a full queue is
//    dropped, as a full thread message queue drops a post. A worker that
//    posts faster than the host takes its calls cannot grow it without end.
// 2. A stop asked by the host drops the codes queued until then
//    (DropQueued): they are not worked off first, so the stop takes effect
//    after the call in progress. Codes the worker posts as it ends (its 10)
//    are still delivered.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "casefetch/CaseFetch.h"

namespace casefetch {

class CNotifier {
public:
    static constexpr size_t kMostQueued = 10000;

    ~CNotifier() { Stop(); }
    void SetCallback(DownloadNotifyProc callback) { m_callback.store(callback); }
    // Replaces a running thread. Results: the generation of the new thread.
    uint64_t Start();
    // Delivers what is queued, then ends the thread. Safe without a thread.
    void Stop();
    // Stops only when the running thread is still `generation`, so a worker
    // ending late does not silence the thread a newer start made.
    void StopGeneration(uint64_t generation);
    // Results: false when the code was dropped: no thread runs or the
    // queue is full.
    bool Post(int code, int value);
    // Drops every code queued and not yet delivered.
    void DropQueued();
    bool Running();

private:
    void Run();

    std::mutex m_control; // start and stop
    std::mutex m_mutex;   // the queue
    std::condition_variable m_changed;
    std::deque<std::pair<int, int>> m_queue;
    std::thread m_thread;
    bool m_quit = false;
    bool m_running = false;
    uint64_t m_generation = 0;
    std::atomic<DownloadNotifyProc> m_callback {nullptr};
};

} // namespace casefetch
