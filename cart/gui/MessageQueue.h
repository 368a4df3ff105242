// The message queue of one GUI thread. Other threads post into it, send
// into it (and wait), ask it to quit or wake it for painting; only the
// owner thread takes from it.
#pragma once

#include "cart/gui/GuiTypes.h"

#include <condition_variable>
#include <memory>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

class CMessageQueue {
public:
    explicit CMessageQueue(std::thread::id owner) : m_owner(owner) {}

    std::thread::id Owner() const { return m_owner; }

    // Results: false once the queue is shut down.
    bool Post(const MSG& msg);
    // A timer message is posted only when the last one was taken.
    bool PostTimer(HWND hwnd, int id, LPARAM ticks);
    void TimerTaken(HWND hwnd, int id);
    // Waits until the owner has handled msg. Results: true with its answer;
    // false when the window went away or the queue shut down first.
    bool Send(const MSG& msg, LRESULT* result);
    void PostQuit();
    void Wake();

    enum class Next { Sent, Quit, Posted, Idle };
    // Owner only: the next thing to do, without waiting. Sent: msg is a
    // sent message; answer it with Answer(). Idle: nothing waiting but
    // perhaps timers, which come after painting (TakeTimer).
    Next Take(MSG* msg, void** sendToken);
    // Owner only: the oldest timer message. Results: true when one was there.
    bool TakeTimer(MSG* msg);
    // Owner only, while a window waits to paint: the oldest timer message
    // once the paints asked for before it was first passed over are done.
    // nextPaint: the next window's place in the line to paint; lastGiven:
    // the last place given out. Results: true when the timer goes now.
    bool TakeTimerBeforePaint(uint64_t nextPaint, uint64_t lastGiven, MSG* msg);
    void Answer(void* sendToken, LRESULT result);
    // Owner only: takes a sent message only. Results: true when one was there.
    bool TakeSent(MSG* msg, void** sendToken);
    // Owner only: waits until something arrives (or timeoutMs passes).
    void Wait(int timeoutMs);
    // Owner only: finds (and removes) a posted message for hwnd (0: any)
    // whose number lies in [first, last] (both 0: any).
    bool Peek(MSG* msg, HWND hwnd, UINT first, UINT last, bool remove);

    // Drops what waits for a window that is gone; its senders get false.
    void Forget(HWND hwnd);
    void Shutdown();

private:
    struct Sent {
        MSG msg;
        LRESULT result = 0;
        bool done = false;
        bool cancelled = false;
    };

    std::thread::id m_owner;
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::condition_variable m_answered;
    std::deque<MSG> m_posted;
    // Apart from m_posted so that a timer whose handling outlasts its
    // interval never keeps a window from painting.
    std::deque<MSG> m_timers;
    std::deque<Sent*> m_sent;
    std::set<std::pair<HWND, int>> m_pendingTimers;
    // The paints the oldest timer lets go first: those asked for up to this
    // place in the line. A window that asks again from its own paint goes
    // behind the timer, so painting never stops the ticks.
    std::optional<uint64_t> m_timerLetsPaint;
    int m_quit = 0;
    bool m_wake = false;
    bool m_shutdown = false;
};
