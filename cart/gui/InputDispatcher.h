// The toolkit's event thread: asks the input engine for input and posts
// what changed to the desktop as pointer messages (screen coordinates in
// the second parameter) and key messages (scan code, key flags), where the
// desktop routes them to windows.
#pragma once

#include "cart/gui/InputEngine.h"

#include <atomic>
#include <thread>

class CInputDispatcher {
public:
    explicit CInputDispatcher(IInputEngine* engine) : m_engine(engine) {}
    ~CInputDispatcher() { Stop(); }

    void Start();
    void Stop();
    // One round on the calling thread: waits up to timeoutMs for input and
    // posts what changed. Results: the engine's answer to the wait.
    int PumpOnce(int timeoutMs);
    // Reads the engine after a wait that reported events and posts the changes.
    void Poll(int events);

private:
    void Run();

    IInputEngine* m_engine;
    std::thread m_thread;
    std::atomic<bool> m_running {false};
    int m_x = -1;
    int m_y = -1;
    int m_buttons = 0;
    unsigned char m_keys[128] = {};
};
