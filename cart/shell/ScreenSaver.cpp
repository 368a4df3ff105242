// The screen saver: the logo and the time at a new place every 9 s, until
// a tap or a key.
#include "cart/base/CartHelpers.h"
#include "cart/base/CartPaths.h"
#include "cart/base/InputCodes.h"
#include "cart/shell/BatteryAlarm.h"
#include "cart/shell/CommonDialogs.h"
#include "cart/shell/InputEngine.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

// Shared by the dialog and its tick thread. lock guards running and window; font is used only on
// the dialog's side.
struct SaverState {
    std::mutex lock;
    std::condition_variable wake;
    bool running = false;
    HWND window = HWND_INVALID;
    PLOGFONT font = nullptr;
    std::thread tick;
};

// The keys whose release ends the screen saver.
constexpr int kEndKeys[] = {
    kScanW,        kScanE,          kScanP,           kScanEnter,     31, 33, 34, 45, kScanV, kScanM,
    kScanCursorUp, kScanCursorLeft, kScanCursorRight, kScanCursorDown};

// Sends the window a tick after each full wait. The wait goes by running, not by the wake-up
// alone, so a spurious wake-up sends nothing and a stop ends the thread without waiting out the
// delay.
void TickThread(SaverState* state)
{
    std::unique_lock<std::mutex> lock(state->lock);
    while (state->running) {
        state->wake.wait_for(lock, std::chrono::milliseconds(ShellDelayMs(9000)), [&] { return !state->running; });
        if (!state->running)
            break;
        const HWND window = state->window;
        // SendMessage returns only once the window has handled the message, and Stop takes the
        // same lock on the window's side. Holding it during the call could leave the two waiting
        // for each other.
        lock.unlock();
        SendMessage(window, MSG_CART_CLOCKTICK, 0, 0);
        lock.lock();
    }
}

// Can be called repeatedly, and is: by End, on MSG_DESTROY and after the dialog. Changing running
// under the lock keeps the change from falling between the thread's check and its wait, where the
// wake-up would be lost.
void Stop(SaverState* state)
{
    {
        std::lock_guard<std::mutex> lock(state->lock);
        state->running = false;
    }
    state->wake.notify_all();
}

void End(HWND hDlg, SaverState* state, int code)
{
    Stop(state);
    EndDialog(hDlg, code);
}

// A pseudo-random offset in [0, range) from the generator mixed with the
// time; 0 when there is no room.
int Place(int range, const tm& now)
{
    if (range <= 0)
        return 0;
    return (std::rand() + now.tm_sec * 31 + now.tm_min * 7) % range;
}

void Paint(HWND hDlg, SaverState* state)
{
    HDC hdc = BeginPaint(hDlg);
    SetBrushColor(hdc, PIXEL_black);
    // Wipes the picture at its old place, as MSG_ERASEBKGND leaves the erasing to this function.
    // The box is larger than the 1009 by 600 dialog.
    FillBox(hdc, 0, 0, 1024, 660);
    const time_t seconds = time(nullptr);
    tm now {};
    localtime_r(&seconds, &now);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", now.tm_hour, now.tm_min);
    if (state->font)
        SelectFont(hdc, state->font);
    SetBkMode(hdc, BM_TRANSPARENT);
    SetTextColor(hdc, PIXEL_lightgray);
    BITMAP logo {};
    if (LoadBitmapFromFile(hdc, &logo, CartProgramFile("oem/logo.bmp").c_str()) == ERR_BMP_OK) {
        // For a logo of 200 by 100, x lies in 30 to 773 and y in 30 to 439. The right edge then
        // stays within 973, and the time line below the logo ends by 569, inside the dialog. A
        // logo wider than 944 gets x = 30.
        const int x = 30 + Place(944 - logo.bmWidth, now);
        const int y = 30 + Place(510 - logo.bmHeight, now);
        FillBoxWithBitmap(hdc, x, y, logo.bmWidth, logo.bmHeight, &logo);
        RECT box {x, y + logo.bmHeight, x + logo.bmWidth, y + logo.bmHeight + 30};
        DrawText(hdc, text, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        UnloadBitmap(&logo);
    } else {
        // Without a logo, the 60 by 30 time box moves alone: x from 60 to 883, y from 30 to 509.
        const int x = 60 + Place(944 - 60 - 60, now);
        const int y = 30 + Place(540 - 30 - 30, now);
        RECT box {x, y, x + 60, y + 30};
        DrawText(hdc, text, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    EndPaint(hDlg, hdc);
}

LRESULT SaverProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    SaverState* state = static_cast<SaverState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG:
        state = reinterpret_cast<SaverState*>(lParam);
        SetWindowUserData(hDlg, state);
        SetWindowBkColor(hDlg, PIXEL_black);
        state->font =
            CreateLogFont(FONT_TYPE_NAME_SCALE_TTF, "song", FONT_CHARSET_GB2312, FONT_WEIGHT_REGULAR, FONT_SLANT_ROMAN,
                          FONT_FLIP_NIL, FONT_OTHER_NIL, FONT_UNDERLINE_NONE, FONT_STRUCKOUT_NONE, 20, 0);
        {
            // running has to be set before the thread starts, or its loop would end at once.
            std::lock_guard<std::mutex> lock(state->lock);
            state->running = true;
            state->window = hDlg;
        }
        state->tick = std::thread(TickThread, state);
        // The fixed seed repeats the same sequence at each opening; the time mixed in by Place is
        // what varies the positions.
        std::srand(10000);
        return 1;
    case MSG_ERASEBKGND:
        return 0;
    case MSG_CART_CLOCKTICK:
        // The tick only asks for a repaint; Paint picks the new place, so a repaint for another
        // reason moves the picture too.
        InvalidateRect(hDlg, nullptr, TRUE);
        return 0;
    case MSG_PAINT:
        Paint(hDlg, state);
        return 0;
    case MSG_LBUTTONDOWN:
        End(hDlg, state, 1);
        return 0;
    case MSG_KEYDOWN:
        // This key ends the saver on its press, the keys in kEndKeys on their release.
        if (LOWORD(wParam) == kScanQ) {
            End(hDlg, state, 1);
            return 0;
        }
        break;
    case MSG_KEYUP: {
        const int key = static_cast<int>(LOWORD(wParam));
        if (std::find(std::begin(kEndKeys), std::end(kEndKeys), key) != std::end(kEndKeys)) {
            End(hDlg, state, 1);
            return 0;
        }
        // These two keys act without ending the saver. A kScan1 release that carries
        // kChargeAnimationMark does nothing, and other releases are swallowed.
        if (key == kScan1 && static_cast<uint32_t>(lParam) != kChargeAnimationMark)
            CheckLowBatteryAlarm(hDlg, 0);
        else if (key == kScanD)
            SendToKeyBoard(kBoardSwitchOff);
        return 0;
    }
    case MSG_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            End(hDlg, state, static_cast<int>(LOWORD(wParam)));
            return 0;
        }
        break;
    case MSG_DESTROY:
        // Also covers a window destroyed without End. The state may still be null if
        // MSG_INITDIALOG never came.
        if (state) {
            Stop(state);
            if (state->font)
                DestroyLogFont(state->font);
            state->font = nullptr;
        }
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

} // namespace

int ShowScreenSaver(HWND owner)
{
    SaverState state;
    CTRLDATA controls[] = {
        {CTRL_STATIC, WS_NONE, 0, 0, 1, 1, 65535, "", 0, 0},
    };
    DLGTEMPLATE dialog {WS_NONE, WS_EX_NONE, 0, 0, 1009, 600, "ScreenSaver", nullptr, nullptr, 0, controls, 0};
    dialog.controlnr = static_cast<int>(std::size(controls));
    const int end = DialogBoxIndirectParam(&dialog, owner, SaverProc, reinterpret_cast<LPARAM>(&state));
    // The thread holds a pointer to state, so it must be stopped and joined before state leaves
    // scope; destroying a joinable std::thread would also terminate the program. If the dialog
    // never started, there is no thread to join.
    Stop(&state);
    if (state.tick.joinable())
        state.tick.join();
    return end;
}
