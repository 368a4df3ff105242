/*
 * Passes scripted events from a test's thread to the thread that waits for input, through a queue
 * under one lock. Queue appends and wakes the waiter; WaitInputEvent takes one event per call,
 * updates the key or pointer state and returns the event's kind, after which the getters report
 * that state. m_idle tells WaitDrained when the waiter has come back for more.
 */
#include "cart/gui/ScriptedInput.h"

#include <chrono>

void CScriptedInput::Queue(const Event& e)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_events.push_back(e);
        m_idle = false;
    }
    m_changed.notify_all();
}

void CScriptedInput::KeyDown(int scancode)
{
    Queue({true, scancode, true, 0, 0});
}
void CScriptedInput::KeyUp(int scancode)
{
    Queue({true, scancode, false, 0, 0});
}
void CScriptedInput::KeyPress(int scancode)
{
    KeyDown(scancode);
    KeyUp(scancode);
}
void CScriptedInput::TouchDown(int x, int y)
{
    Queue({false, IAL_MOUSE_LEFTBUTTON, true, x, y});
}
void CScriptedInput::TouchMove(int x, int y)
{
    Queue({false, IAL_MOUSE_LEFTBUTTON, true, x, y});
}
void CScriptedInput::TouchUp(int x, int y)
{
    Queue({false, 0, false, x, y});
}
void CScriptedInput::Tap(int x, int y)
{
    TouchDown(x, y);
    TouchUp(x, y);
}

bool CScriptedInput::WaitDrained(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this] { return m_events.empty() && m_idle; });
}

int CScriptedInput::WaitInputEvent(int, int, fd_set*, fd_set*, fd_set*, struct timeval* timeout)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // A null timeout waits 100 ms, not forever; {1, 500000} gives 1500000 microseconds.
    auto wait = timeout ? std::chrono::microseconds(timeout->tv_sec * 1000000LL + timeout->tv_usec)
                        : std::chrono::microseconds(100000);
    if (m_events.empty()) {
        m_idle = true;
        m_changed.notify_all();
    }
    bool got = m_changed.wait_for(lock, wait, [this] { return !m_events.empty(); });
    // An empty queue alone doesn't mean the last event was handled; only the caller's next wait on
    // an empty queue does, and that sets the mark again.
    m_idle = false;
    if (!got)
        return 0;
    Event e = m_events.front();
    m_events.pop_front();
    int result;
    if (e.key) {
        // A code outside the table is still reported as a key event but leaves the key state
        // alone.
        if (e.code >= 0 && e.code < 128)
            m_keys[e.code] = e.down ? 1 : 0;
        result = IAL_KEYEVENT;
    } else {
        m_x = e.x;
        m_y = e.y;
        m_buttons = e.code;
        result = IAL_MOUSEEVENT;
    }
    lock.unlock();
    m_changed.notify_all();
    return result;
}

void CScriptedInput::GetMouseXY(int* x, int* y)
{
    std::lock_guard<std::mutex> lock(m_lock);
    *x = m_x;
    *y = m_y;
}

int CScriptedInput::GetMouseButton()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_buttons;
}
