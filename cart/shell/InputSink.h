// Where the input engine delivers what it cannot report through the
// toolkit's pointer and keyboard state: key-up messages to windows. The
// toolkit layer implements it; tests record the calls.
#pragma once

#include <cstdint>

// A toolkit window handle; 0 is none, the desktop is reached by the calls
// that name it.
using InputWindow = uintptr_t;

class CInputSink {
public:
    virtual ~CInputSink() = default;

    // Queues a key-up message (scan code, second parameter) to a window.
    virtual void PostKeyUp(InputWindow window, int scanCode, uint32_t param) = 0;

    // Queues a key-up message to the desktop window.
    virtual void PostKeyUpToDesktop(int scanCode, uint32_t param) = 0;

    // Delivers a key-up message to the desktop window and waits until it
    // was handled.
    virtual void SendKeyUpToDesktop(int scanCode, uint32_t param) = 0;
};
