// Window timers: one thread posts MSG_TIMER (first parameter: the timer's
// identifier, second: the time in 1/100 s) to the window's queue when a
// timer falls due. A timer whose last message was not taken yet posts no
// second one, so a busy window is not flooded.
#include "cart/gui/GuiInternal.h"
#include "cart/gui/WindowManager.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// An entry lives in g_timers under its window and identifier, so one window may run several timers
// at different intervals.
struct Timer {
    std::chrono::milliseconds interval;
    Clock::time_point due;
};

std::mutex g_lock;
std::condition_variable g_changed;
std::map<std::pair<HWND, int>, Timer> g_timers;
std::thread g_thread;
bool g_running = false;
// Message times count from here, the loading of the program, and not from StartTimerService, so
// they run on across a stop and restart.
const Clock::time_point g_start = Clock::now();

void Run()
{
    std::unique_lock<std::mutex> lock(g_lock);
    while (g_running) {
        Clock::time_point now = Clock::now();
        // With no timer set the thread still wakes once an hour; otherwise next shrinks to the
        // earliest due time.
        Clock::time_point next = now + std::chrono::hours(1);
        std::vector<std::pair<HWND, int>> due;
        for (auto& [key, timer] : g_timers) {
            if (timer.due <= now) {
                due.push_back(key);
                // Catch up without bursts: the next one is a whole interval on.
                timer.due = now + timer.interval;
            }
            next = std::min(next, timer.due);
        }
        if (!due.empty()) {
            // KillWindowTimers takes g_lock while its callers hold the window manager's lock.
            // Taking that lock below with g_lock still held would reverse the order and could
            // deadlock, so g_lock is released first. The list holds copies of the keys, so it
            // stays valid when timers are erased meanwhile.
            lock.unlock();
            LPARAM ticks =
                static_cast<LPARAM>(std::chrono::duration_cast<std::chrono::milliseconds>(now - g_start).count() / 10);
            for (auto& [hwnd, id] : due) {
                std::shared_ptr<CMessageQueue> queue;
                {
                    auto& wm = CWindowManager::Instance();
                    std::lock_guard<std::recursive_mutex> wl(wm.Lock());
                    queue = wm.QueueOf(hwnd);
                }
                if (queue)
                    queue->PostTimer(hwnd, id, ticks);
            }
            lock.lock();
            // A notification sent while the lock was free has no waiter to wake, so the flag and
            // the map are looked at again before any wait.
            continue;
        }
        g_changed.wait_until(lock, next);
    }
}

} // namespace

void StartTimerService()
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_running)
        return;
    g_running = true;
    g_thread = std::thread(Run);
}

void StopTimerService()
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!g_running)
            return;
        g_running = false;
        g_timers.clear();
    }
    g_changed.notify_all();
    // Joined after the lock is released, since Run must get g_lock back before it can leave its
    // wait.
    if (g_thread.joinable())
        g_thread.join();
}

BOOL SetTimer(HWND hWnd, int id, unsigned interval)
{
    if (!IsWindow(hWnd))
        return FALSE;
    // The interval counts in 1/100 s and 0 is raised to 1, so 0 gives 10 ms and 50 gives 500 ms.
    auto ms = std::chrono::milliseconds(std::max(interval, 1u) * 10ull);
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!g_running)
            return FALSE;
        auto key = std::make_pair(hWnd, id);
        if (g_timers.count(key))
            return FALSE; // already set: ResetTimer changes it
        g_timers[key] = Timer {ms, Clock::now() + ms};
    }
    // The thread may be asleep until a later time than the new timer's first due time.
    g_changed.notify_all();
    return TRUE;
}

BOOL ResetTimer(HWND hWnd, int id, unsigned interval)
{
    auto ms = std::chrono::milliseconds(std::max(interval, 1u) * 10ull);
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = g_timers.find({hWnd, id});
        if (it == g_timers.end())
            return FALSE;
        // The new interval counts from now; the part of the old one already elapsed is dropped.
        it->second = Timer {ms, Clock::now() + ms};
    }
    g_changed.notify_all();
    return TRUE;
}

BOOL KillTimer(HWND hWnd, int id)
{
    // No wake-up is needed: at worst the thread wakes at the erased timer's due time, finds
    // nothing to do for it and sleeps on.
    std::lock_guard<std::mutex> lock(g_lock);
    bool found = g_timers.erase({hWnd, id}) > 0;
    return found ? TRUE : FALSE;
}

void KillWindowTimers(HWND hWnd)
{
    std::lock_guard<std::mutex> lock(g_lock);
    for (auto it = g_timers.begin(); it != g_timers.end();)
        it = it->first.first == hWnd ? g_timers.erase(it) : std::next(it);
}

bool TimerExists(HWND hWnd, int id)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_timers.count({hWnd, id}) > 0;
}
