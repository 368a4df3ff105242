/*
 * Holds the messages waiting for one thread, in separate lists for sent, posted and timer
 * messages, all under one mutex. Other threads add work and signal m_arrived; the owning thread
 * calls Take, turns to paints and timers when that answers Idle, and sleeps in Wait when those
 * have nothing either. Send blocks on m_answered until Answer, Forget or Shutdown settles its
 * entry.
 */
#include "cart/gui/MessageQueue.h"

#include <algorithm>
#include <initializer_list>
#include <chrono>

bool CMessageQueue::Post(const MSG& msg)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_shutdown)
            return false;
        m_posted.push_back(msg);
    }
    m_arrived.notify_all();
    return true;
}

bool CMessageQueue::PostTimer(HWND hwnd, int id, LPARAM ticks)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The set holds a window and timer id until TimerTaken, so a slow loop finds one tick of a
        // timer waiting instead of a backlog; a second one is refused with false.
        if (m_shutdown || !m_pendingTimers.insert({hwnd, id}).second)
            return false;
        m_timers.push_back(MSG {hwnd, MSG_TIMER, static_cast<WPARAM>(id), ticks});
    }
    m_arrived.notify_all();
    return true;
}

// Taking a tick from the queue doesn't allow the next one. The dispatcher must call this, or later
// ticks of that timer stay refused.
void CMessageQueue::TimerTaken(HWND hwnd, int id)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_pendingTimers.erase({hwnd, id});
}

bool CMessageQueue::Send(const MSG& msg, LRESULT* result)
{
    // Lives on the sender's stack while m_sent holds only its address, so this function may not
    // return before the entry is settled. The owning thread must not call it, as it would wait for
    // itself; SendMessage calls the procedure directly there.
    Sent sent {msg};
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_shutdown)
        return false;
    m_sent.push_back(&sent);
    m_arrived.notify_all();
    m_answered.wait(lock, [&] { return sent.done || sent.cancelled; });
    if (sent.done && result)
        *result = sent.result;
    return sent.done;
}

void CMessageQueue::PostQuit()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A count, not a flag: two calls make Take answer Quit twice, enough to end two nested
        // loops.
        ++m_quit;
    }
    m_arrived.notify_all();
}

void CMessageQueue::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Stays set until Wait or an idle Take clears it, so a call made just before Wait isn't
        // lost.
        m_wake = true;
    }
    m_arrived.notify_all();
}

CMessageQueue::Next CMessageQueue::Take(MSG* msg, void** sendToken)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_sent.empty()) {
        // Sent messages go first because their senders are blocked. Once popped, an entry is out
        // of reach of Forget and Shutdown, so the caller must pass the token to Answer or the
        // sender never wakes.
        Sent* s = m_sent.front();
        m_sent.pop_front();
        *msg = s->msg;
        *sendToken = s;
        return Next::Sent;
    }
    if (m_quit > 0) {
        --m_quit;
        return Next::Quit;
    }
    if (!m_posted.empty()) {
        *msg = m_posted.front();
        m_posted.pop_front();
        return Next::Posted;
    }
    m_wake = false;
    return Next::Idle;
}

bool CMessageQueue::TakeTimer(MSG* msg)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_timerLetsPaint.reset();
    if (m_timers.empty())
        return false;
    *msg = m_timers.front();
    m_timers.pop_front();
    return true;
}

bool CMessageQueue::TakeTimerBeforePaint(uint64_t nextPaint, uint64_t lastGiven, MSG* msg)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_timers.empty()) {
        m_timerLetsPaint.reset();
        return false;
    }
    // The first time a timer is passed over, the newest paint request is noted. If that is 10,
    // paints numbered up to 10 still go first; when the next one is 11, the timer goes.
    if (!m_timerLetsPaint) {
        m_timerLetsPaint = lastGiven;
        return false;
    }
    if (nextPaint <= *m_timerLetsPaint)
        return false;
    m_timerLetsPaint.reset();
    *msg = m_timers.front();
    m_timers.pop_front();
    return true;
}

bool CMessageQueue::TakeSent(MSG* msg, void** sendToken)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_sent.empty())
        return false;
    Sent* s = m_sent.front();
    m_sent.pop_front();
    *msg = s->msg;
    *sendToken = s;
    return true;
}

void CMessageQueue::Answer(void* sendToken, LRESULT result)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto* s = static_cast<Sent*>(sendToken);
        s->result = result;
        s->done = true;
    }
    m_answered.notify_all();
}

void CMessageQueue::Wait(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    auto ready = [this] {
        // Testing the state, not just the signal, covers false wake-ups and work that came before
        // the wait.
        return !m_sent.empty() || m_quit > 0 || !m_posted.empty() || !m_timers.empty() || m_wake || m_shutdown;
    };
    if (timeoutMs < 0)
        m_arrived.wait(lock, ready);
    else
        m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    m_wake = false;
}

bool CMessageQueue::Peek(MSG* msg, HWND hwnd, UINT first, UINT last, bool remove)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (std::deque<MSG>* queue : {&m_posted, &m_timers}) {
        for (auto it = queue->begin(); it != queue->end(); ++it) {
            if (hwnd != 0 && it->hwnd != hwnd)
                continue;
            // Both limits 0 means any message.
            if ((first != 0 || last != 0) && (it->message < first || it->message > last))
                continue;
            if (msg)
                *msg = *it;
            if (remove) {
                // A tick removed here is released at once, without waiting for TimerTaken.
                if (it->message == MSG_TIMER)
                    m_pendingTimers.erase({it->hwnd, static_cast<int>(it->wParam)});
                queue->erase(it);
            }
            return true;
        }
    }
    return false;
}

// Drops what waits for a window. Blocked senders wake, and their Send returns false with the
// result untouched.
void CMessageQueue::Forget(HWND hwnd)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (std::deque<MSG>* queue : {&m_posted, &m_timers})
            queue->erase(std::remove_if(queue->begin(), queue->end(), [hwnd](const MSG& m) { return m.hwnd == hwnd; }),
                         queue->end());
        for (auto it = m_sent.begin(); it != m_sent.end();) {
            if ((*it)->msg.hwnd == hwnd) {
                (*it)->cancelled = true;
                it = m_sent.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = m_pendingTimers.begin(); it != m_pendingTimers.end();)
            it = it->first == hwnd ? m_pendingTimers.erase(it) : std::next(it);
    }
    m_answered.notify_all();
}

void CMessageQueue::Shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Never reset: Post, PostTimer and Send refuse from here on, and Wait returns at once.
        m_shutdown = true;
        for (Sent* s : m_sent)
            s->cancelled = true;
        m_sent.clear();
        m_posted.clear();
        m_timers.clear();
        m_pendingTimers.clear();
    }
    m_answered.notify_all();
    m_arrived.notify_all();
}
