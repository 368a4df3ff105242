// The confirm dialog with its three-second countdown, and the archive
// space check behind its first two messages.
#include "cart/archive/PatientDatabase.h"
#include "cart/base/CartHelpers.h"
#include "cart/base/CartLog.h"
#include "cart/base/ScreenDrawing.h"
#include "cart/base/UiTextTable.h"
#include "cart/shell/CommonDialogs.h"

#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

// Lives on the stack of RunConfirmDialog and is shared by the window procedure, the timer thread
// and CloseConfirmDialog. countdown, window and shown change under lock; outer belongs to
// g_currentLock.
struct ConfirmState {
    std::mutex lock;
    std::condition_variable wake;
    int countdown = 0;
    // Doubles as the stop signal: once it differs from the handle the thread is counting for, the
    // wait ends and no "Yes" is posted.
    HWND window = HWND_INVALID;
    bool shown = false;
    int message = 0;
    int mark = 0;
    std::thread timer;
    ConfirmState* outer = nullptr; // a confirm dialog below this one
};

// The innermost shown confirm dialog.
std::mutex g_currentLock;
ConfirmState* g_current = nullptr;

// Counts down once a second, then presses "Yes"; ends early when the
// dialog goes.
void TimeThread(ConfirmState* state)
{
    std::unique_lock<std::mutex> lock(state->lock);
    const HWND dialog = state->window;
    // From 3 the loop makes three rounds with one wait each, so "Yes" comes after about three
    // times ShellDelayMs(1000). wait_for releases the lock meanwhile, which lets the dialog change
    // window and countdown.
    while (state->countdown != 0 && state->window == dialog) {
        CART_LOG("nCount:%d\n", state->countdown);
        --state->countdown;
        state->wake.wait_for(lock, std::chrono::milliseconds(ShellDelayMs(1000)),
                             [&] { return state->window != dialog; });
    }
    // Posted, not sent: the lock is held here and the IDOK branch takes the same lock, so waiting
    // for an answer would deadlock.
    if (state->window == dialog)
        PostMessage(dialog, MSG_COMMAND, IDOK, 0);
}

LRESULT ConfirmProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    ConfirmState* state = static_cast<ConfirmState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG: {
        state = reinterpret_cast<ConfirmState*>(lParam);
        SetWindowUserData(hDlg, state);
        SetWindowBkColor(hDlg, PIXEL_black);
        {
            // These fields must be set before the thread starts below, since it reads window and
            // countdown first thing.
            std::lock_guard<std::mutex> lock(state->lock);
            state->countdown = 3;
            state->shown = true;
            state->window = hDlg;
        }
        {
            std::lock_guard<std::mutex> lock(g_currentLock);
            state->outer = g_current;
            g_current = state;
        }
        SetDlgItemText(hDlg, IDOK, UiText(TextGroup::Buttons, "Yes"));
        state->timer = std::thread(TimeThread, state);
        return 1;
    }
    case MSG_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            std::lock_guard<std::mutex> lock(state->lock);
            state->shown = false;
            EndDialog(hDlg, 1);
            // Zero makes the thread leave its loop at the next check; RunConfirmDialog cuts the
            // running wait short once the dialog has ended.
            state->countdown = 0;
            return 0;
        }
        break;
    case MSG_KEYUP:
        if (state && ShellCommonKeyUp(hDlg, wParam, lParam, state->mark))
            return 0;
        break;
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        DrawNoticeDialog(hdc, UiText(TextGroup::MainMenu, "Confirm"),
                         state ? ConfirmMessageText(state->message) : nullptr, PIXEL_yellow,
                         DT_CENTER | DT_VCENTER | DT_WORDBREAK);
        EndPaint(hDlg, hdc);
        return 0;
    }
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

// Runs one confirm dialog. Results: the dialog's end code.
int RunConfirmDialog(HWND owner, int message)
{
    ConfirmState state;
    state.message = message;
    CTRLDATA controls[] = {
        {CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 111, 139, 96, 50, IDOK, "Yes", 0, 0},
    };
    DLGTEMPLATE dialog {WS_NONE, WS_EX_NONE, 349, 217, 316, 195, "Confirm Dialog", nullptr, nullptr, 0, controls, 0};
    dialog.controlnr = static_cast<int>(std::size(controls));
    // Blocks until EndDialog. If the dialog could not be created, MSG_INITDIALOG never ran, and
    // the tests on g_current and joinable() below skip what was not set up.
    const int end = DialogBoxIndirectParam(&dialog, owner, ConfirmProc, reinterpret_cast<LPARAM>(&state));
    {
        std::lock_guard<std::mutex> lock(g_currentLock);
        if (g_current == &state)
            g_current = state.outer;
    }
    {
        std::lock_guard<std::mutex> lock(state.lock);
        state.shown = false;
        state.window = HWND_INVALID;
    }
    state.wake.notify_all();
    // The thread works through a pointer to state, so it must be finished before state goes out of
    // scope.
    if (state.timer.joinable())
        state.timer.join();
    return end;
}

// The archive space: -1 when it cannot be measured, else as CheckDiskSpace.
int DiskSpaceState(const std::function<int(unsigned&, unsigned&)>& measure,
                   const std::function<void(int)>& deleteOldest)
{
    unsigned total = 0, free = 0;
    auto freeShare = [&] { return static_cast<double>(free) / static_cast<double>(total); };
    if (!measure(total, free) || total == 0)
        return -1;
    // 30 percent free gives 0 and 20 percent gives 1. At 8 percent, one deleteOldest(10) that
    // lifts it to 12 ends the loop with 2. The limit of 11 rounds stops the deleting when it frees
    // no space.
    int result = freeShare() < 0.25 ? 1 : 0;
    for (int round = 0; round < 11 && freeShare() < 0.1; ++round) {
        deleteOldest(10);
        result = 2;
        if (!measure(total, free) || total == 0)
            break;
    }
    return result;
}

int MeasureArchive(unsigned& total, unsigned& free)
{
    return GetArchiveFsUsage(total, free);
}

} // namespace

// Messages count from 1, so the order of kTexts is their numbering: 1 is the first entry, 13 the
// last, and 0 or 14 gives nullptr.
const char* ConfirmMessageText(int message)
{
    struct Entry {
        TextGroup group;
        const char* key;
    };
    static const Entry kTexts[] = {
        {TextGroup::MainMenu, "The space will be full!\\n\\nPlease delete the archives!"},
        {TextGroup::MainMenu, "The space is full!\\n\\nDeleted some archives already!"},
        {TextGroup::MainMenu, "0.01Hz only this boot is valid.\\nNot suitable for defibrillation mode."},
        {TextGroup::MainMenu, "Prohibited operation!"},
        {TextGroup::Status, "No USB printer was detected.\\nPlease check it manually."},
        {TextGroup::Status, "Print failed."},
        {TextGroup::Status, "The report has been sent to the printer.\\nPlease check it."},
        {TextGroup::MainMenu, "Don't pull out the U disk before change the storage mode or turn off the machine."},
        {TextGroup::MainMenu, "No USB disk detected. Please check it and try again."},
        {TextGroup::MainMenu, "U Disk pulled out when using! Please check \\nyour connection and system will reboot."},
        {TextGroup::MainMenu, "No SD card or SD exception.\\nTurn to inside storage.Restart now."},
        {TextGroup::MainMenu, "Selecting this option may result in incomplete print gain infomation!"},
        {TextGroup::MainMenu, "The patient table was damaged and is kept aside.\\nA new, empty table was started."},
    };
    if (message < 1 || message > static_cast<int>(std::size(kTexts)))
        return nullptr;
    return UiText(kTexts[message - 1].group, kTexts[message - 1].key);
}

// Drops the end code, so the caller cannot tell "Yes" from CloseConfirmDialog.
int ConfirmDialog(HWND owner, int message)
{
    RunConfirmDialog(owner, message);
    return 0;
}

void CloseConfirmDialog()
{
    // Held to the end, so that RunConfirmDialog cannot unlink and destroy the state while it is in
    // use here. Where both locks are needed, this one comes first.
    std::lock_guard<std::mutex> current(g_currentLock);
    ConfirmState* state = g_current;
    if (state == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(state->lock);
        if (state->shown) {
            EndDialog(state->window, 0);
            state->shown = false;
        }
        state->window = HWND_INVALID;
    }
    state->wake.notify_all();
}

int CheckDiskSpaceWith(const std::function<int(unsigned&, unsigned&)>& measure,
                       const std::function<void(int)>& deleteOldest)
{
    const int state = DiskSpaceState(measure, deleteOldest);
    // A failed measurement looks like enough space to the caller.
    return state < 0 ? 0 : state;
}

// Not a pure query: below 10 percent free it deletes through DeleteLastPatients.
int CheckDiskSpace()
{
    return CheckDiskSpaceWith(MeasureArchive, DeleteLastPatients);
}

// Returns 10 for enough space and 0 when it cannot be measured. Otherwise it is the dialog's end
// code: 1 for "Yes", 0 after CloseConfirmDialog.
int CheckDiskSpaceWarn(HWND owner)
{
    switch (DiskSpaceState(MeasureArchive, DeleteLastPatients)) {
    case 0:
        return 10;
    case 1:
        return RunConfirmDialog(owner, kConfirmSpaceWillBeFull);
    case 2:
        return RunConfirmDialog(owner, kConfirmSpaceFull);
    default:
        return 0;
    }
}
