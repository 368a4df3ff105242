/*
 * Compares each fresh reading of the input engine with the last one kept here, so a message is
 * posted only for a difference. Start puts a thread on Run, which repeats PumpOnce; that waits on
 * the engine and hands the reported event bits to Poll. The remembered pointer, buttons and keys
 * have no lock, so one thread at a time may pump.
 */
#include "cart/gui/InputDispatcher.h"

#include "cart/gui/Gui.h"

#include <chrono>
#include <cstring>

void CInputDispatcher::Start()
{
    if (!m_engine || m_running)
        return;
    m_running = true;
    m_thread = std::thread([this] { Run(); });
}

void CInputDispatcher::Stop()
{
    // Cleared before the join, because Run leaves its loop only on seeing this flag; the join then
    // lasts until the current wait ends.
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
}

int CInputDispatcher::PumpOnce(int timeoutMs)
{
    // Whole seconds and the rest in microseconds: 1500 ms becomes 1 and 500000.
    struct timeval timeout {
        timeoutMs / 1000, (timeoutMs % 1000) * 1000
    };
    int events = m_engine->WaitInputEvent(IAL_MOUSEEVENT | IAL_KEYEVENT, 0, nullptr, nullptr, nullptr, &timeout);
    if (events > 0)
        Poll(events);
    return events;
}

void CInputDispatcher::Run()
{
    while (m_running) {
        // Short waits, so a stop request is seen soon.
        if (PumpOnce(40) < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void CInputDispatcher::Poll(int events)
{
    if ((events & IAL_MOUSEEVENT) && m_engine->UpdateMouse()) {
        int x = 0, y = 0;
        m_engine->GetMouseXY(&x, &y);
        int buttons = m_engine->GetMouseButton();
        LPARAM where = static_cast<LPARAM>(MAKELONG(static_cast<unsigned>(x), static_cast<unsigned>(y)));
        if (x != m_x || y != m_y) {
            m_x = x;
            m_y = y;
            PostMessage(HWND_DESKTOP, MSG_MOUSEMOVE,
                        (buttons & IAL_MOUSE_LEFTBUTTON) ? WPARAM {KS_LEFTBUTTON} : WPARAM {0}, where);
        }
        // XOR keeps the bits that differ: from 4 (left) to 5 (left and right) gives 1, so only the
        // right button posts, as a press because its bit is now set.
        int changed = buttons ^ m_buttons;
        m_buttons = buttons;
        if (changed & IAL_MOUSE_LEFTBUTTON)
            PostMessage(HWND_DESKTOP, (buttons & IAL_MOUSE_LEFTBUTTON) ? UINT {MSG_LBUTTONDOWN} : UINT {MSG_LBUTTONUP},
                        (buttons & IAL_MOUSE_LEFTBUTTON) ? WPARAM {KS_LEFTBUTTON} : WPARAM {0}, where);
        if (changed & IAL_MOUSE_RIGHTBUTTON)
            PostMessage(HWND_DESKTOP, (buttons & IAL_MOUSE_RIGHTBUTTON) ? UINT {MSG_RBUTTONDOWN} : UINT {MSG_RBUTTONUP},
                        (buttons & IAL_MOUSE_RIGHTBUTTON) ? WPARAM {KS_RIGHTBUTTON} : WPARAM {0}, where);
    }
    if ((events & IAL_KEYEVENT) && m_engine->UpdateKeyboard() > 0) {
        const unsigned char* keys = m_engine->GetKeyboardState();
        if (!keys)
            return;
        DWORD flags = 0;
        if (keys[SCANCODE_LEFTSHIFT])
            flags |= KS_LEFTSHIFT;
        if (keys[SCANCODE_RIGHTSHIFT])
            flags |= KS_RIGHTSHIFT;
        for (int code = 0; code < NR_KEYS; ++code) {
            if (keys[code] == m_keys[code])
                continue;
            m_keys[code] = keys[code];
            PostMessage(HWND_DESKTOP, keys[code] ? UINT {MSG_KEYDOWN} : UINT {MSG_KEYUP}, static_cast<WPARAM>(code),
                        static_cast<LPARAM>(flags));
        }
    }
}
