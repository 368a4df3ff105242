// An input engine fed by a script: tests (and screen tests of the cart)
// queue key presses and touches; each queued event is reported by one wait.
#pragma once

#include "cart/gui/InputEngine.h"

#include <condition_variable>
#include <deque>
#include <mutex>

class CScriptedInput : public IInputEngine {
public:
    void KeyDown(int scancode);
    void KeyUp(int scancode);
    void KeyPress(int scancode); // down, then up
    void TouchDown(int x, int y);
    void TouchMove(int x, int y);
    void TouchUp(int x, int y);
    void Tap(int x, int y); // down, then up
    // Waits until every queued event was taken and handed on (the event
    // thread is waiting again), or timeoutMs passed. Results: true when so.
    bool WaitDrained(int timeoutMs);

    int WaitInputEvent(int which, int maxfd, fd_set* in, fd_set* out, fd_set* except, struct timeval* timeout) override;
    int UpdateMouse() override { return 1; }
    void GetMouseXY(int* x, int* y) override;
    int GetMouseButton() override;
    int UpdateKeyboard() override { return 128; }
    const unsigned char* GetKeyboardState() override { return m_keys; }

private:
    struct Event {
        bool key;
        int code; // scan code, or buttons for a pointer event
        bool down;
        int x, y;
    };
    void Queue(const Event& e);

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Event> m_events;
    int m_x = 0;
    int m_y = 0;
    int m_buttons = 0;
    bool m_idle = false; // waiting with nothing queued
    unsigned char m_keys[128] = {};
};
