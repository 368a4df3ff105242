// The toolkit's window records and the rules that tie them together:
// handles, the tree of main windows and controls, z-order, visibility and
// clip regions, invalid areas, focus, the modal state of dialogs and the
// queue of each GUI thread. Everything here runs under Lock(); window
// procedures are never called with the lock held.
#pragma once

#include "cart/gui/GuiDraw.h"
#include "cart/gui/GuiTypes.h"
#include "cart/gui/MessageQueue.h"
#include "cart/gui/Region.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CControl;

struct CWindow {
    enum class Kind { Desktop, Main, Control };

    HWND handle = HWND_NULL;
    Kind kind = Kind::Control;
    bool dialog = false;
    HWND parent = HWND_NULL;    // controls: the parent; main windows: the hosting main window
    std::vector<HWND> children; // controls in creation order (last on top)
    std::string className;
    std::unique_ptr<CControl> control;
    std::string caption;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    RECT rect {0, 0, 0, 0}; // controls: parent client coordinates; main windows: screen
    WNDPROC proc = nullptr;
    NOTIFPROC notif = nullptr;
    DWORD addData = 0;
    DWORD addData2 = 0;
    void* userData = nullptr;
    gal_pixel bkColor = PIXEL_lightgray;
    PLOGFONT font = nullptr;
    HWND focus = HWND_NULL; // main windows: the focused control

    bool invalid = false;
    uint64_t invalidSince = 0;     // the manager's count when the window became invalid
    RECT invalidRect {0, 0, 0, 0}; // client coordinates
    bool erase = false;
    bool paintBegun = false;
    bool painted = false; // a paint has ended since the window was last shown

    std::shared_ptr<CMessageQueue> queue;

    // Dialogs: the key-up hook's mark, and which key-up reached the
    // default procedure (serials count the key-ups the dialog received).
    int keyUpMark = 0;
    unsigned keyUpSerial = 0;
    unsigned keyUpLeftToDefault = 0;

    bool modal = false;
    bool modalEnded = false;
    int modalCode = 0;
    HWND disabledOwner = HWND_NULL; // the owner this modal dialog disabled

    bool destroying = false;

    struct Caret {
        bool exists = false;
        bool shown = false; // by ShowCaret
        bool on = false;    // blink phase
        int width = 1;
        int height = 16;
        POINT pos {0, 0};
        unsigned blinkMs = 500;
    } caret;
};

class CWindowManager {
public:
    static CWindowManager& Instance();

    std::recursive_mutex& Lock() { return m_lock; }

    // All below: call with Lock() held.
    CWindow* Find(HWND hwnd);
    CWindow* Desktop() { return Find(HWND_DESKTOP); }
    HWND Add(std::unique_ptr<CWindow> window); // gives it a fresh handle
    void AddDesktop(std::unique_ptr<CWindow> desktop);
    // Removes the record only (callers have sent MSG_DESTROY and so on).
    std::unique_ptr<CWindow> Remove(HWND hwnd);
    void Reset(); // forgets every window (shut-down)

    const std::vector<HWND>& ZOrder() const { return m_zOrder; } // bottom first
    void RaiseToTop(HWND main);
    HWND MainOf(HWND hwnd); // the main window a control belongs to
    // The window that receives keys: the topmost visible, enabled main window.
    HWND Active();
    bool IsShown(HWND hwnd); // visible with all its ancestors

    RECT ScreenRect(HWND hwnd); // window rectangle in screen coordinates
    POINT ClientOrigin(HWND hwnd);
    // What a window stands for on the display (screen coordinates). A main
    // window as tall as the display and at least half as wide is a screen:
    // it stands for the whole display, the strips beside its rectangle
    // included (the cart's screens stand a few pixels in from the edges),
    // and hides every window under it. Any other window: its rectangle.
    RECT Area(const CWindow& w);
    // The same in the window's client coordinates.
    RECT ClientArea(const CWindow& w);
    // What a window may draw on (screen coordinates): its area within its
    // ancestors' client areas, without the areas of the main windows above
    // its own.
    CRegion VisibleRegion(HWND hwnd);

    // rect in client coordinates (null: all); the controls under it too.
    void Invalidate(HWND hwnd, const RECT* rect, bool erase);
    // The visible controls under rect (client coordinates) of a window, and
    // theirs: what the window paints there covers them.
    void InvalidateChildren(HWND hwnd, const RECT& rect);
    // A window closed, hid or moved away from screenRect: each window shown
    // there paints again what it shows of it.
    void InvalidateScreen(const RECT& screenRect);
    // The next window of this queue that needs painting, parents first;
    // since (when given) receives its place in the line to paint.
    HWND NextToPaint(const CMessageQueue* queue, uint64_t* since = nullptr);
    // The place in the line to paint last given out.
    uint64_t LastInvalidation() const { return m_invalidations; }

    // Top-most visible window at a screen point: a control when one is
    // there, else the main window, else the desktop.
    HWND HitTest(int x, int y);

    std::shared_ptr<CMessageQueue> QueueOfThisThread();
    std::shared_ptr<CMessageQueue> QueueOf(HWND hwnd);
    void ShutdownQueues();

    HWND Capture() const { return m_capture; }
    void SetCapture(HWND hwnd) { m_capture = hwnd; }
    // Whether the left button is down since a press reached the desktop:
    // its moves and its release belong to the press's window alone.
    bool PointerPressed() const { return m_pointerPressed; }
    void SetPointerPressed(bool pressed) { m_pointerPressed = pressed; }
    // A window that takes every pointer message (drop-down lists).
    HWND Grab() const { return m_grab; }
    void SetGrab(HWND hwnd) { m_grab = hwnd; }

    DialogKeyUpHook KeyUpHook() const { return m_keyUpHook; }
    void SetKeyUpHook(DialogKeyUpHook hook) { m_keyUpHook = hook; }

    // Whether the arrow keys move the focus of dialogs that leave them to
    // the default procedure (on unless switched off).
    bool DialogArrows() const { return m_dialogArrows; }
    bool SetDialogArrows(bool on) { return m_dialogArrows.exchange(on); }

    // The window a key's key-down went to (HWND_NULL: none since its last
    // key-up), so that its key-up goes nowhere else.
    HWND PressedOn(WPARAM key) const { return key < m_pressedOn.size() ? m_pressedOn[key] : HWND_NULL; }
    void SetPressedOn(WPARAM key, HWND hwnd)
    {
        if (key < m_pressedOn.size())
            m_pressedOn[key] = hwnd;
    }

    void SetScreenSize(int w, int h) { m_screen = RECT {0, 0, w, h}; }
    RECT Screen() const { return m_screen; }

private:
    CWindowManager() = default;
    void InvalidateTree(CWindow* w, const RECT& clientRect, bool erase, bool behindParent = false);
    HWND HitChildren(CWindow* parent, int x, int y);

    std::recursive_mutex m_lock;
    std::map<HWND, std::unique_ptr<CWindow>> m_windows;
    std::vector<HWND> m_zOrder;
    uint64_t m_invalidations = 0;
    std::map<std::thread::id, std::shared_ptr<CMessageQueue>> m_queues;
    HWND m_nextHandle = 16;
    HWND m_capture = HWND_NULL;
    bool m_pointerPressed = false;
    HWND m_grab = HWND_NULL;
    RECT m_screen {0, 0, 1024, 600};
    std::atomic<DialogKeyUpHook> m_keyUpHook {nullptr}; // kept over Reset()
    std::atomic<bool> m_dialogArrows {true};
    std::array<HWND, NR_KEYS> m_pressedOn {};
};
