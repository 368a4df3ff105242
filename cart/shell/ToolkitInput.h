// The cart's input engine as the toolkit's input engine, and the toolkit
// as the engine's message sink.
#pragma once

#include "cart/gui/InputEngine.h"
#include "cart/shell/InputSink.h"

class CInputEngine;

// Key-up messages of the engine as toolkit messages (MSG_KEYUP, scan code,
// second parameter).
class CToolkitInputSink : public CInputSink {
public:
    void PostKeyUp(InputWindow window, int scanCode, uint32_t param) override;
    void PostKeyUpToDesktop(int scanCode, uint32_t param) override;
    void SendKeyUpToDesktop(int scanCode, uint32_t param) override;
};

// The toolkit's view of a CInputEngine (the "MPC823" engine).
class CMpc823Input : public IInputEngine {
public:
    explicit CMpc823Input(CInputEngine& engine) : m_engine(engine) {}

    int WaitInputEvent(int which, int maxfd, fd_set* in, fd_set* out, fd_set* except, struct timeval* timeout) override;
    int UpdateMouse() override;
    void GetMouseXY(int* x, int* y) override;
    int GetMouseButton() override;
    int UpdateKeyboard() override;
    const unsigned char* GetKeyboardState() override;

private:
    CInputEngine& m_engine;
};
