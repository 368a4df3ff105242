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
// 3. A stop asked by the host drops the notices queued until it returns,
//    also those its worker posts as it ends (DropNotices): they are not
//    worked off first, so the stop takes effect after the call in progress
//    and the outcomes still queued.
//
// Rules of the thread:
// 4. The host may call the library from its callback. Nothing here waits for
//    the thread from the thread itself: a stop asked in the callback ends the
//    thread once the call has returned and the codes queued by then are
//    delivered; a start asked in it keeps the same thread delivering.
// 5. Only a stop asked from another thread waits for the thread to end; a
//    worker's end (Release) never waits, so a worker and a host that waits
//    for it in its callback never wait for each other.
// 6. Each start gives its worker a hold on the delivery; the delivery ends
//    when the last worker holding it ends (Release), so a worker that ends
//    does not silence one that still runs. A stop ends it whatever holds it.
// 7. A stop asked from another thread is decided at once (BeginStop) and
//    waited for later (FinishStop): from the decision on, a start asked in
//    the callback is refused, so the caller can decide under its own lock
//    and wait without it.
// 8. Once closed (the library's end), every start is refused, also one
//    waiting for a stop to end, and a stop waiting for another's ends.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "casefetch/CaseFetch.h"

namespace casefetch {

class CNotifier {
public:
    static constexpr size_t kMostQueued = 10000; // notices

    ~CNotifier();
    void SetCallback(DownloadNotifyProc callback) { m_callback.store(callback); }
    // Starts the thread, or keeps the one that runs delivering (the codes
    // still queued come first). Results: the new worker's hold (rule 6); 0
    // when it cannot start (the thread could not be made, or a stop asked
    // from another thread is ending it while this is asked in its callback).
    uint64_t Start();
    // Delivers what is queued, then ends the thread. From another thread it
    // waits for the end; from the callback it returns at once (rule 4).
    // Safe without a thread.
    void Stop() { FinishStop(BeginStop()); }
    // The two halves of Stop (rule 7). Results: the thread this caller
    // must wait for, handed to FinishStop; none when another stop waits for
    // it already or the caller is the thread itself.
    [[nodiscard]] std::thread BeginStop();
    void FinishStop(std::thread ending);
    // Refuses every later start (rule 8); a start or a second stop waiting
    // for a stop gives up.
    void Close();
    // The library's end, once closed: as Stop, but it also waits while
    // another caller's stop ends the thread, so nothing of the delivery
    // runs once it returns; from the callback it returns at once.
    void End();
    // A worker's end: gives up its hold; the last one ends the delivery as a
    // stop asked in the callback does, without waiting. A hold a stop has
    // ended already counts for nothing.
    void Release(uint64_t hold);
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
    // The caller holds m_mutex.
    bool OnTheThread() const { return m_deliverer == std::this_thread::get_id(); }
    // A new hold on a delivery that goes on. The caller holds m_mutex.
    uint64_t Hold();

    std::mutex m_mutex; // everything below
    std::condition_variable m_changed;
    std::condition_variable m_ended; // a stop's wait for the thread is over
    std::deque<Queued> m_queue;
    size_t m_notices = 0; // in m_queue
    std::thread m_thread;
    std::thread::id m_deliverer; // the thread's id until it was joined
    bool m_quit = false;
    bool m_running = false;
    bool m_exited = true;    // Run has returned (or no thread was made)
    bool m_stopping = false; // a stop waits for the thread to end
    bool m_closed = false;
    uint64_t m_lastHold = 0;
    std::set<uint64_t> m_holds; // of the workers the delivery serves
    std::atomic<DownloadNotifyProc> m_callback {nullptr};
};

} // namespace casefetch
