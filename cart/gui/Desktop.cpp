// The desktop: paints behind every window (its picture, when the hook names
// one) and routes input to windows: keys to the active main window,
// pointer messages to the window under the pointer (or the one that
// captured it at the button press).
#include "cart/gui/GuiInternal.h"
#include "cart/gui/WindowManager.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

std::mutex g_pictureLock;
const char* (*g_pictureHook)() = nullptr;
std::string g_pictureName;
BITMAP g_picture {};

struct LastClick {
    HWND hwnd = HWND_NULL;
    int x = 0, y = 0;
    std::chrono::steady_clock::time_point when;
} g_lastClick;

void Deliver(HWND target, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<CMessageQueue> queue;
    {
        auto& wm = CWindowManager::Instance();
        Lock lock(wm.Lock());
        queue = wm.QueueOf(target);
    }
    if (!queue)
        return;
    if (queue->Owner() == std::this_thread::get_id())
        SendMessage(target, message, wParam, lParam);
    else
        PostMessage(target, message, wParam, lParam);
}

void RoutePointer(UINT message, WPARAM wParam, LPARAM lParam)
{
    int x = LOSWORD(static_cast<uintptr_t>(lParam));
    int y = HISWORD(static_cast<uintptr_t>(lParam));
    auto& wm = CWindowManager::Instance();
    HWND target;
    POINT origin;
    {
        Lock lock(wm.Lock());
        // A press's moves and its release go to the press's window or
        // nowhere: a release that comes after that window closed (a tap on
        // the power menu's Cancel) must not act on the window below it,
        // and neither must a release without a press.
        const bool buttonHeld = message == MSG_LBUTTONUP || (message == MSG_MOUSEMOVE && (wParam & KS_LEFTBUTTON));
        const bool pressed = wm.PointerPressed();
        if (message == MSG_LBUTTONDOWN)
            wm.SetPointerPressed(true);
        else if (message == MSG_LBUTTONUP)
            wm.SetPointerPressed(false);
        target = wm.Grab();
        if (!target || !wm.Find(target))
            target = wm.Capture();
        const bool pressWindow = target && wm.Find(target);
        if (!pressWindow)
            target = wm.HitTest(x, y);
        // A release always ends the capture, also when it cannot be
        // delivered (a press that opened a modal dialog leaves its window
        // disabled): a capture left behind would take every later tap.
        if (message == MSG_LBUTTONUP)
            wm.SetCapture(HWND_NULL);
        if (buttonHeld && (!pressed || !pressWindow))
            return;
        if (target == HWND_DESKTOP)
            return;
        // Disabled windows (and every window of a disabled main window,
        // such as the owner of a modal dialog) take no pointer input.
        for (HWND h = target; h;) {
            CWindow* w = wm.Find(h);
            if (!w)
                return;
            if (w->style & WS_DISABLED)
                return;
            h = w->kind == CWindow::Kind::Control ? w->parent : HWND_NULL;
        }
        origin = wm.ClientOrigin(target);
        if (message == MSG_LBUTTONDOWN)
            wm.SetCapture(target);
    }
    if (message == MSG_LBUTTONDOWN) {
        auto now = std::chrono::steady_clock::now();
        bool twice = g_lastClick.hwnd == target && std::abs(g_lastClick.x - x) < 8 && std::abs(g_lastClick.y - y) < 8 &&
                     now - g_lastClick.when < std::chrono::milliseconds(300);
        g_lastClick = twice ? LastClick {} : LastClick {target, x, y, now};
        if (twice)
            message = MSG_LBUTTONDBLCLK;
    }
    LPARAM local =
        static_cast<LPARAM>(MAKELONG(static_cast<unsigned>(x - origin.x), static_cast<unsigned>(y - origin.y)));
    Deliver(target, message, wParam, local);
}

void PaintDesktop()
{
    HDC hdc = BeginPaint(HWND_DESKTOP);
    if (!hdc)
        return;
    SetBrushColor(hdc, PIXEL_black);
    FillBox(hdc, 0, 0, 4096, 4096);
    std::lock_guard<std::mutex> lock(g_pictureLock);
    const char* name = g_pictureHook ? g_pictureHook() : nullptr;
    std::string wanted = name ? name : "";
    if (wanted != g_pictureName) {
        UnloadBitmap(&g_picture);
        g_pictureName = wanted;
        if (!wanted.empty())
            LoadBitmapFromFile(HDC_SCREEN, &g_picture, wanted.c_str());
    }
    if (g_picture.bmBits)
        FillBoxWithBitmap(hdc, 0, 0, 0, 0, &g_picture);
    EndPaint(HWND_DESKTOP, hdc);
}

} // namespace

void SetDesktopPictureHook(const char* (*hook)())
{
    std::lock_guard<std::mutex> lock(g_pictureLock);
    g_pictureHook = hook;
}

void ReleaseDesktopPicture()
{
    std::lock_guard<std::mutex> lock(g_pictureLock);
    UnloadBitmap(&g_picture);
    g_pictureName.clear();
}

LRESULT DesktopProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_PAINT:
        PaintDesktop();
        return 0;
    case MSG_ERASEDESKTOP:
        InvalidateRect(HWND_DESKTOP, nullptr, TRUE);
        return 0;
    case MSG_KEYDOWN:
    case MSG_KEYUP:
    case MSG_CHAR: {
        HWND active = GetActiveWindow();
        if (message != MSG_CHAR) {
            auto& wm = CWindowManager::Instance();
            Lock lock(wm.Lock());
            const HWND pressedOn = wm.PressedOn(wParam);
            wm.SetPressedOn(wParam, message == MSG_KEYDOWN ? active : HWND_NULL);
            // A key-down that closed its window (Esc on the power menu) must
            // not have its key-up act on the window below, whose keys act
            // on key-ups; key-ups that come alone (the boards' reports, the
            // threads' notices) go to the window in front.
            if (message == MSG_KEYUP && pressedOn != HWND_NULL && pressedOn != active)
                return 0;
        }
        if (active)
            Deliver(active, message, wParam, lParam);
        return 0;
    }
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONUP:
    case MSG_MOUSEMOVE:
    case MSG_RBUTTONDOWN:
    case MSG_RBUTTONUP:
        RoutePointer(message, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}
