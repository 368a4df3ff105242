// Message calls: posting and sending across threads, the message loop and
// dispatching.
#include "cart/gui/GuiInternal.h"
#include "cart/gui/WindowManager.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

CWindowManager& WM()
{
    return CWindowManager::Instance();
}

LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc = nullptr;
    unsigned keyUp = 0; // a dialog's key-up: its serial
    {
        Lock lock(WM().Lock());
        CWindow* w = WM().Find(hwnd);
        if (!w)
            return 0;
        proc = w->proc;
        if (message == MSG_KEYUP && w->dialog)
            keyUp = ++w->keyUpSerial;
    }
    const LRESULT result = proc ? proc(hwnd, message, wParam, lParam) : 0;
    if (keyUp != 0) {
        // A key-up the dialog took itself ends what the hook remembered.
        Lock lock(WM().Lock());
        CWindow* w = WM().Find(hwnd);
        if (w && w->keyUpLeftToDefault != keyUp)
            w->keyUpMark = 0;
    }
    return result;
}

std::shared_ptr<CMessageQueue> MyQueue()
{
    Lock lock(WM().Lock());
    return WM().QueueOfThisThread();
}

// A paint or a timer message of the queue's windows. Painting comes first,
// the window that waited longest first; a timer waits for the paints asked
// for until it was first passed over, not for a window that asks to paint
// again from its own paint (live waves), which would stop its ticks.
// Results: false when neither waits.
bool TakePaintOrTimer(CMessageQueue& queue, MSG* msg)
{
    HWND paint;
    uint64_t since = 0;
    uint64_t lastGiven = 0;
    {
        Lock lock(WM().Lock());
        paint = WM().NextToPaint(&queue, &since);
        lastGiven = WM().LastInvalidation();
    }
    if (!paint)
        return queue.TakeTimer(msg);
    if (!queue.TakeTimerBeforePaint(since, lastGiven, msg))
        *msg = MSG {paint, MSG_PAINT, 0, 0};
    return true;
}

// US layout characters of the printable keys: plain, then shifted.
char KeyChar(int scancode, bool shift)
{
    static const char* const kPlain = "\0\0"
                                      "1234567890-="
                                      "\0\0"
                                      "qwertyuiop[]"
                                      "\0\0"
                                      "asdfghjkl;'`"
                                      "\0\\"
                                      "zxcvbnm,./";
    static const char* const kShifted = "\0\0"
                                        "!@#$%^&*()_+"
                                        "\0\0"
                                        "QWERTYUIOP{}"
                                        "\0\0"
                                        "ASDFGHJKL:\"~"
                                        "\0|"
                                        "ZXCVBNM<>?";
    if (scancode == SCANCODE_SPACE)
        return ' ';
    if (scancode < 2 || scancode > SCANCODE_SLASH)
        return 0;
    return (shift ? kShifted : kPlain)[scancode];
}

} // namespace

int PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<CMessageQueue> queue;
    {
        Lock lock(WM().Lock());
        CWindow* w = WM().Find(hWnd);
        if (!w || !w->queue)
            return -1;
        queue = w->queue;
    }
    return queue->Post(MSG {hWnd, message, wParam, lParam}) ? 0 : -1;
}

int SendNotifyMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostMessage(hWnd, message, wParam, lParam);
}

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<CMessageQueue> queue;
    {
        Lock lock(WM().Lock());
        CWindow* w = WM().Find(hWnd);
        if (!w || !w->queue)
            return 0;
        queue = w->queue;
    }
    if (queue->Owner() == std::this_thread::get_id())
        return CallProc(hWnd, message, wParam, lParam);
    LRESULT result = 0;
    queue->Send(MSG {hWnd, message, wParam, lParam}, &result);
    return result;
}

int PostQuitMessage(HWND hWnd)
{
    std::shared_ptr<CMessageQueue> queue;
    {
        Lock lock(WM().Lock());
        queue = WM().QueueOf(hWnd);
        if (!queue)
            queue = WM().QueueOfThisThread();
    }
    queue->PostQuit();
    return 0;
}

BOOL GetMessage(MSG* msg, HWND hWnd)
{
    std::shared_ptr<CMessageQueue> queue = MyQueue();
    while (true) {
        MSG m {};
        void* token = nullptr;
        switch (queue->Take(&m, &token)) {
        case CMessageQueue::Next::Sent:
            queue->Answer(token, CallProc(m.hwnd, m.message, m.wParam, m.lParam));
            continue;
        case CMessageQueue::Next::Quit:
            if (msg)
                *msg = MSG {hWnd, MSG_QUIT, 0, 0};
            return FALSE;
        case CMessageQueue::Next::Posted:
            if (msg)
                *msg = m;
            return TRUE;
        case CMessageQueue::Next::Idle:
            break;
        }
        if (TakePaintOrTimer(*queue, &m)) {
            if (msg)
                *msg = m;
            return TRUE;
        }
        queue->Wait(-1);
    }
}

BOOL PeekMessage(MSG* msg, HWND hWnd, UINT first, UINT last, UINT remove)
{
    std::shared_ptr<CMessageQueue> queue = MyQueue();
    // Sent messages are answered first, as a loop would.
    MSG m {};
    void* token = nullptr;
    while (queue->TakeSent(&m, &token))
        queue->Answer(token, CallProc(m.hwnd, m.message, m.wParam, m.lParam));
    return queue->Peek(msg, hWnd, first, last, remove == PM_REMOVE) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || msg->message != MSG_KEYDOWN)
        return FALSE;
    char c = KeyChar(static_cast<int>(msg->wParam), (msg->lParam & KS_SHIFT) != 0);
    if (!c)
        return FALSE;
    // A key for the desktop goes to the window in front; its character
    // goes there too, even when another window is in front by the time the
    // character is handled (a key that opens a dialog must not type into
    // it).
    HWND target = msg->hwnd;
    if (target == HWND_DESKTOP) {
        target = GetActiveWindow();
        if (!target)
            return FALSE;
    }
    return PostMessage(target, MSG_CHAR, static_cast<unsigned char>(c), msg->lParam) == 0;
}

LRESULT DispatchMessage(const MSG* msg)
{
    if (!msg)
        return 0;
    if (msg->message == MSG_TIMER) {
        std::shared_ptr<CMessageQueue> queue;
        {
            Lock lock(WM().Lock());
            queue = WM().QueueOf(msg->hwnd);
        }
        if (queue)
            queue->TimerTaken(msg->hwnd, static_cast<int>(msg->wParam));
        if (!TimerExists(msg->hwnd, static_cast<int>(msg->wParam)))
            return 0;
        if (static_cast<int>(msg->wParam) == kCaretTimerId) {
            BlinkCaret(msg->hwnd);
            return 0;
        }
    }
    if (msg->message == MSG_PAINT) {
        LRESULT r = CallProc(msg->hwnd, MSG_PAINT, msg->wParam, msg->lParam);
        // A procedure that does not begin painting must not leave the
        // window asking for paint forever.
        Lock lock(WM().Lock());
        if (CWindow* w = WM().Find(msg->hwnd); w && w->invalid && !w->paintBegun)
            w->invalid = false;
        if (CWindow* w = WM().Find(msg->hwnd)) {
            w->paintBegun = false;
            w->painted = true;
        }
        return r;
    }
    return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void ProcessPendingMessages()
{
    std::shared_ptr<CMessageQueue> queue = MyQueue();
    for (int guard = 0; guard < 100000; ++guard) {
        MSG m {};
        void* token = nullptr;
        CMessageQueue::Next next = queue->Take(&m, &token);
        if (next == CMessageQueue::Next::Sent) {
            queue->Answer(token, CallProc(m.hwnd, m.message, m.wParam, m.lParam));
            continue;
        }
        if (next == CMessageQueue::Next::Quit) {
            queue->PostQuit(); // left for the loop that owns it
            return;
        }
        if (next == CMessageQueue::Next::Posted) {
            TranslateMessage(&m);
            DispatchMessage(&m);
            continue;
        }
        if (!TakePaintOrTimer(*queue, &m))
            return;
        DispatchMessage(&m);
    }
}
