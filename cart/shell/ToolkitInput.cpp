#include "cart/shell/ToolkitInput.h"

#include "cart/gui/Gui.h"
#include "cart/shell/InputEngine.h"

void CToolkitInputSink::PostKeyUp(InputWindow window, int scanCode, uint32_t param)
{
    PostMessage(window, MSG_KEYUP, static_cast<WPARAM>(scanCode), static_cast<LPARAM>(param));
}

void CToolkitInputSink::PostKeyUpToDesktop(int scanCode, uint32_t param)
{
    PostMessage(HWND_DESKTOP, MSG_KEYUP, static_cast<WPARAM>(scanCode), static_cast<LPARAM>(param));
}

void CToolkitInputSink::SendKeyUpToDesktop(int scanCode, uint32_t param)
{
    // Queued, not sent: the desktop hands the key to the active dialog on
    // the GUI thread, which may open a modal screen (the screen saver) and
    // would hold the input thread until it closed.
    PostMessage(HWND_DESKTOP, MSG_KEYUP, static_cast<WPARAM>(scanCode), static_cast<LPARAM>(param));
}

int CMpc823Input::WaitInputEvent(int which, int, fd_set* in, fd_set* out, fd_set* except, struct timeval* timeout)
{
    return m_engine.WaitInputEvent(which, in, out, except, timeout);
}

int CMpc823Input::UpdateMouse()
{
    return m_engine.UpdatePointer();
}

void CMpc823Input::GetMouseXY(int* x, int* y)
{
    int px = 0, py = 0;
    m_engine.GetPointerXY(px, py);
    if (x)
        *x = px;
    if (y)
        *y = py;
}

int CMpc823Input::GetMouseButton()
{
    return m_engine.GetPointerButton();
}

int CMpc823Input::UpdateKeyboard()
{
    return m_engine.UpdateKeyboard();
}

const unsigned char* CMpc823Input::GetKeyboardState()
{
    return m_engine.GetKeyboardState();
}
