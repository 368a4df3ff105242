// Where the toolkit's input comes from. An input engine (the cart's own,
// or a scripted one in tests) is asked in a loop on the toolkit's event
// thread: it waits for input, then reports the pointer and the key state;
// the toolkit turns changes into window messages.
#pragma once

#include <sys/select.h>
#include <sys/time.h>

inline constexpr int IAL_MOUSEEVENT = 1;
inline constexpr int IAL_KEYEVENT = 2;
inline constexpr int IAL_MOUSE_LEFTBUTTON = 4;
inline constexpr int IAL_MOUSE_RIGHTBUTTON = 1;
inline constexpr int IAL_MOUSE_MIDDLEBUTTON = 2;

class IInputEngine {
public:
    virtual ~IInputEngine() = default;
    // Waits for input up to timeout (the sets may be null). Results: -1 on
    // a wait error, 0 on time-out, else IAL_MOUSEEVENT | IAL_KEYEVENT bits.
    virtual int WaitInputEvent(int which, int maxfd, fd_set* in, fd_set* out, fd_set* except,
                               struct timeval* timeout) = 0;
    // Results: non-zero when the pointer may have changed.
    virtual int UpdateMouse() = 0;
    virtual void GetMouseXY(int* x, int* y) = 0;
    // Results: IAL_MOUSE_* bits of the pressed buttons.
    virtual int GetMouseButton() = 0;
    // Results: the number of keys of the state array when it may have
    // changed, else 0.
    virtual int UpdateKeyboard() = 0;
    // Results: NR_KEYS bytes, indexed by scan code, 1 = down.
    virtual const unsigned char* GetKeyboardState() = 0;
};
