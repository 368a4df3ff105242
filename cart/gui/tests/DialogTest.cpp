#include "cart/gui/tests/GuiFixture.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

CTRLDATA g_okButton[] = {
    {CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 10, 10, 100, 40, IDOK, "OK", 0, 0},
};

DLGTEMPLATE MakeTemplate(int x, int controls)
{
    return DLGTEMPLATE {WS_VISIBLE, 0, x, 20, 300, 200, "test", nullptr, nullptr, controls, g_okButton, 0};
}

constexpr UINT kOpenInner = MSG_USER + 1;
constexpr UINT kEndOuter = MSG_USER + 2;

std::vector<std::string> g_trace;
HWND g_outer = HWND_NULL;
HWND g_inner = HWND_NULL;
bool g_outerDisabledDuringInner = false;

LRESULT InnerProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_INITDIALOG:
        g_inner = hDlg;
        g_trace.push_back("inner init");
        g_outerDisabledDuringInner = !IsWindowEnabled(g_outer);
        // The outer dialog is ended first; it must still wait for this one.
        PostMessage(g_outer, kEndOuter, 0, 0);
        PostMessage(hDlg, MSG_USER + 3, 0, 0);
        return 1;
    case MSG_USER + 3:
        EndDialog(hDlg, 7);
        return 0;
    default:
        return DefaultDialogProc(hDlg, message, wParam, lParam);
    }
}

LRESULT OuterProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_INITDIALOG:
        g_outer = hDlg;
        g_trace.push_back("outer init");
        PostMessage(hDlg, kOpenInner, 0, 0);
        return 1;
    case kOpenInner: {
        DLGTEMPLATE inner = MakeTemplate(50, 1);
        int code = DialogBoxIndirectParam(&inner, hDlg, InnerProc, 0);
        g_trace.push_back("inner returned " + std::to_string(code));
        if (IsWindowEnabled(hDlg))
            g_trace.push_back("outer enabled");
        return 0;
    }
    case kEndOuter:
        g_trace.push_back("outer ended");
        EndDialog(hDlg, 3);
        return 0;
    default:
        return DefaultDialogProc(hDlg, message, wParam, lParam);
    }
}

class DialogTest : public GuiFixture {};

TEST_F(DialogTest, NestedDialogsReturnInnerFirstAndReenableTheOwner)
{
    g_trace.clear();
    DLGTEMPLATE outer = MakeTemplate(0, 1);
    int code = DialogBoxIndirectParam(&outer, HWND_DESKTOP, OuterProc, 0);
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(g_outerDisabledDuringInner);
    std::vector<std::string> expected {"outer init", "inner init", "outer ended", "inner returned 7", "outer enabled"};
    EXPECT_EQ(g_trace, expected);
    EXPECT_FALSE(IsWindow(g_outer));
    EXPECT_FALSE(IsWindow(g_inner));
}

LRESULT ClickProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MSG_COMMAND && LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
        EndDialog(hDlg, 42);
        return 0;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

TEST_F(DialogTest, TapOnButtonEndsDialog)
{
    DLGTEMPLATE dlg = MakeTemplate(100, 1);
    m_input.Tap(100 + 20, 20 + 20);
    EXPECT_EQ(DialogBoxIndirectParam(&dlg, HWND_DESKTOP, ClickProc, 0), 42);
}

TEST_F(DialogTest, EnterOnFocusedButtonClicksIt)
{
    DLGTEMPLATE dlg = MakeTemplate(100, 1);
    m_input.KeyPress(SCANCODE_ENTER);
    EXPECT_EQ(DialogBoxIndirectParam(&dlg, HWND_DESKTOP, ClickProc, 0), 42);
}

// A press that opens a modal dialog: the release reaches a disabled window.
LRESULT OpenOnPressProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MSG_LBUTTONDOWN) {
        DLGTEMPLATE dlg = MakeTemplate(100, 1);
        g_trace.push_back(std::to_string(DialogBoxIndirectParam(&dlg, hWnd, ClickProc, 0)));
        return 0;
    }
    return DefaultMainWinProc(hWnd, message, wParam, lParam);
}

TEST_F(DialogTest, TapsReachADialogOpenedByAPress)
{
    g_trace.clear();
    HWND main = MakeMainWindow(0, 0, 1024, 600, PIXEL_black, OpenOnPressProc);
    ASSERT_NE(main, HWND_INVALID);
    m_input.Tap(600, 400);
    m_input.Tap(100 + 20, 20 + 20);
    // A lost tap would leave the dialog open: a quit then ends it.
    std::atomic<bool> done {false};
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done)
            PostQuitMessage(HWND_DESKTOP);
    });
    for (int i = 0; i < 400 && g_trace.empty(); ++i) {
        ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    done = true;
    watchdog.join();
    EXPECT_EQ(g_trace, std::vector<std::string> {"42"});
    DestroyMainWindow(main);
}

std::atomic<HWND> g_shown {HWND_NULL};

LRESULT RecordProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MSG_INITDIALOG)
        g_shown = hDlg;
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

TEST_F(DialogTest, EndDialogFromAnotherThread)
{
    g_shown = HWND_NULL;
    std::thread closer([] {
        while (!g_shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EndDialog(g_shown, 9);
    });
    DLGTEMPLATE dlg = MakeTemplate(0, 0);
    EXPECT_EQ(DialogBoxIndirectParam(&dlg, HWND_DESKTOP, RecordProc, 0), 9);
    closer.join();
    EXPECT_FALSE(EndDialog(g_shown, 1)) << "a finished dialog is no longer a window";
}

TEST_F(DialogTest, UnknownControlClassFailsTheDialog)
{
    CTRLDATA bad[] = {{"nosuchclass", WS_VISIBLE, 0, 0, 10, 10, 5, "", 0, 0}};
    DLGTEMPLATE dlg {WS_VISIBLE, 0, 0, 0, 100, 100, "bad", nullptr, nullptr, 1, bad, 0};
    EXPECT_EQ(DialogBoxIndirectParam(&dlg, HWND_DESKTOP, DefaultDialogProc, 0), -1);
}

} // namespace

namespace {

TEST_F(DialogTest, QuitEndsEveryOpenDialogAndStaysForTheOuterLoop)
{
    g_shown = HWND_NULL;
    std::thread quitter([] {
        while (!g_shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        PostQuitMessage(HWND_DESKTOP);
    });
    DLGTEMPLATE dlg = MakeTemplate(0, 0);
    EXPECT_EQ(DialogBoxIndirectParam(&dlg, HWND_DESKTOP, RecordProc, 0), IDCANCEL);
    quitter.join();
    MSG msg;
    EXPECT_FALSE(GetMessage(&msg, HWND_DESKTOP)) << "the quit is left for the outer loop";
    EXPECT_EQ(msg.message, MSG_QUIT);
}

} // namespace

namespace {

// The key-ups a dialog leaves to the default procedure reach the dialog
// key-up hook, which remembers the key before in its mark; a key-up the
// dialog takes itself ends what the mark held, so that the hook never
// pairs keys the dialog did not leave to it one after the other.
struct HookCall {
    int key;
    int markIn;
    bool operator==(const HookCall&) const = default;
};
std::vector<HookCall> g_hookCalls;

bool RecordingHook(HWND, WPARAM wParam, LPARAM, int& mark)
{
    const int key = static_cast<int>(wParam);
    g_hookCalls.push_back({key, mark});
    mark = key == SCANCODE_P ? 1 : 0;
    return key == SCANCODE_W; // the hook's own key
}

constexpr UINT kEndKeys = MSG_USER + 9;

LRESULT TakesDownProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_INITDIALOG:
        for (int key : {SCANCODE_P, SCANCODE_CURSORBLOCKUP, SCANCODE_P, SCANCODE_CURSORBLOCKDOWN,
                        SCANCODE_CURSORBLOCKUP, SCANCODE_W})
            PostMessage(hDlg, MSG_KEYUP, static_cast<WPARAM>(key), 0);
        PostMessage(hDlg, kEndKeys, 0, 0);
        return 1;
    case MSG_KEYUP:
        if (wParam == SCANCODE_CURSORBLOCKDOWN)
            return 0; // the dialog's own key
        break;
    case kEndKeys:
        EndDialog(hDlg, 5);
        return 0;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

TEST_F(DialogTest, KeyUpsLeftToTheDefaultReachTheHookWithItsMark)
{
    g_hookCalls.clear();
    SetDialogKeyUpHook(RecordingHook);
    DLGTEMPLATE dlg = MakeTemplate(0, 1);
    EXPECT_EQ(DialogBoxIndirectParam(&dlg, HWND_DESKTOP, TakesDownProc, 0), 5);
    SetDialogKeyUpHook(nullptr);
    const std::vector<HookCall> expected {
        {SCANCODE_P, 0}, {SCANCODE_CURSORBLOCKUP, 1}, // P then Up: the pair
        {SCANCODE_P, 0}, {SCANCODE_CURSORBLOCKUP, 0}, // Down between them went to the dialog
        {SCANCODE_W, 0},
    };
    EXPECT_EQ(g_hookCalls, expected);
}

// A key belongs to the window it was pressed on: when its key-down closes
// that window (Esc on a box), its key-up does not act on the window below,
// whose keys act on key-ups. Key-ups that come alone (the boards' reports)
// still go to the window in front.
std::atomic<int> g_escapeUps {0};

LRESULT CountEscapeUpsProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MSG_KEYUP && wParam == SCANCODE_ESCAPE)
        ++g_escapeUps;
    return DefaultMainWinProc(hWnd, message, wParam, lParam);
}

TEST_F(DialogTest, KeyUpOfAKeyThatClosedItsDialogReachesNoOtherWindow)
{
    g_escapeUps = 0;
    const HWND below = MakeMainWindow(0, 0, 1024, 600, PIXEL_black, CountEscapeUpsProc);
    ASSERT_NE(below, HWND_INVALID);
    ProcessPendingMessages();
    m_input.KeyPress(SCANCODE_ESCAPE);
    DLGTEMPLATE dlg = MakeTemplate(100, 1);
    const WNDPROC box = [](HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == MSG_COMMAND && LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, IDCANCEL);
            return 0;
        }
        return DefaultDialogProc(hDlg, message, wParam, lParam);
    };
    EXPECT_EQ(DialogBoxIndirectParam(&dlg, below, box, 0), IDCANCEL) << "Esc closes the box";
    ASSERT_TRUE(m_input.WaitDrained(5000));
    ProcessPendingMessages();
    EXPECT_EQ(g_escapeUps.load(), 0) << "the box's Esc acted on the window below";

    m_input.KeyPress(SCANCODE_ESCAPE);
    ASSERT_TRUE(m_input.WaitDrained(5000));
    ProcessPendingMessages();
    EXPECT_EQ(g_escapeUps.load(), 1) << "a key pressed on the window";
    PostMessage(HWND_DESKTOP, MSG_KEYUP, SCANCODE_ESCAPE, 0);
    ProcessPendingMessages();
    EXPECT_EQ(g_escapeUps.load(), 2) << "a key-up alone";
    DestroyMainWindow(below);
}

// A window is drawn once it and each shown control has painted since it
// was shown; a window up but not yet painted is not.
TEST_F(DialogTest, WindowIsDrawnOnceItAndItsControlsHavePainted)
{
    DLGTEMPLATE dlg = MakeTemplate(0, 1);
    const HWND window = CreateMainWindowIndirectParam(&dlg, HWND_DESKTOP, DefaultDialogProc, 0);
    ASSERT_NE(window, HWND_INVALID);
    EXPECT_FALSE(IsWindowDrawn(window)) << "shown, not yet painted";
    ProcessPendingMessages();
    EXPECT_TRUE(IsWindowDrawn(window));
    ShowWindow(window, SW_HIDE);
    ShowWindow(window, SW_SHOWNORMAL);
    EXPECT_FALSE(IsWindowDrawn(window)) << "shown again";
    ProcessPendingMessages();
    EXPECT_TRUE(IsWindowDrawn(window));
    EXPECT_FALSE(IsWindowDrawn(HWND_NULL));
    DestroyMainWindowIndirect(window);

    // A control with nothing to show (a focus holder of no size, one beyond
    // the window's edge) is never painted, and holds nothing up.
    CTRLDATA hidden[] = {
        {CTRL_BUTTON, WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 100, 40, IDOK, "OK", 0, 0},
        {CTRL_STATIC, WS_VISIBLE, 0, 0, 0, 0, 20, "", 0, 0},
        {CTRL_STATIC, WS_VISIBLE, 400, 10, 20, 20, 21, "", 0, 0},
    };
    DLGTEMPLATE holder {WS_VISIBLE, 0, 0, 20, 300, 200, "holder", nullptr, nullptr, 3, hidden, 0};
    const HWND second = CreateMainWindowIndirectParam(&holder, HWND_DESKTOP, DefaultDialogProc, 0);
    ASSERT_NE(second, HWND_INVALID);
    ProcessPendingMessages();
    EXPECT_TRUE(IsWindowDrawn(second));
    DestroyMainWindowIndirect(second);
}

// The toolkit's own keys on a dialog that has none: the arrows move the
// focus over the controls a user can reach, without coming round at the
// ends; Enter presses the focused button; Esc cancels. What went wrong: the
// arrows moved nothing, so on a yes/no box nothing showed which answer
// Enter would give, and Enter with no focus answered "OK" (the "Yes").
constexpr int kEdit = 10;
constexpr int kOne = 11;
constexpr int kDisabled = 12;
constexpr int kHidden = 13;
constexpr int kFour = 14;

int g_startFocus = 0; // 0: no control focused at the start

LRESULT DefaultKeysProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_INITDIALOG:
        if (g_startFocus != 0)
            SetFocus(GetDlgItem(hDlg, g_startFocus));
        return 0;
    case MSG_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) // a click, or OK and Cancel
            EndDialog(hDlg, LOWORD(wParam));
        return 0;
    default:
        return DefaultDialogProc(hDlg, message, wParam, lParam);
    }
}

TEST_F(DialogTest, DialogWithoutKeysOfItsOwnHasTheToolkitsKeys)
{
    const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    CTRLDATA controls[] = {
        {CTRL_SLEDIT, WS_VISIBLE | WS_TABSTOP, 10, 10, 200, 30, kEdit, "", 0, 0},
        {CTRL_BUTTON, button, 10, 50, 60, 30, kOne, "One", 0, 0},
        {CTRL_BUTTON, button | WS_DISABLED, 80, 50, 60, 30, kDisabled, "Two", 0, 0},
        {CTRL_BUTTON, WS_TABSTOP | BS_PUSHBUTTON, 150, 50, 60, 30, kHidden, "Three", 0, 0},
        {CTRL_STATIC, WS_VISIBLE, 10, 90, 60, 30, 20, "label", 0, 0},
        {CTRL_BUTTON, button, 220, 50, 60, 30, kFour, "Four", 0, 0},
    };
    const int L = SCANCODE_CURSORBLOCKLEFT, R = SCANCODE_CURSORBLOCKRIGHT, U = SCANCODE_CURSORBLOCKUP,
              D = SCANCODE_CURSORBLOCKDOWN, ENTER = SCANCODE_ENTER;
    const struct {
        int start;
        std::vector<int> keys;
        int ends; // the command that ended the dialog
    } cases[] = {
        {kFour, {ENTER}, kFour},
        {kFour, {R, ENTER}, kFour},          // the last stays: no way round to the first
        {kFour, {D, D, ENTER}, kFour},       //
        {kFour, {L, ENTER}, kOne},           // hidden and disabled buttons are passed over
        {kOne, {R, R, L, ENTER}, kOne},      //
        {kOne, {U, ENTER}, IDOK},            // up into the edit; Enter there is OK
        {kOne, {U, U, U, D, ENTER}, kOne},   // the first stays too
        {kEdit, {D, ENTER}, kOne},           // Up and Down lead out of a one-line edit
        {kEdit, {R, ENTER}, IDOK},           // Left and Right move its caret
        {0, {U, ENTER}, kFour},              // from no focus: Up to the last
        {0, {D, D, ENTER}, kOne},            // Down to the first, then on
        {kOne, {SCANCODE_ESCAPE}, IDCANCEL}, //
    };
    for (const auto& c : cases) {
        g_startFocus = c.start;
        for (int key : c.keys)
            m_input.KeyPress(key);
        DLGTEMPLATE dlg {WS_VISIBLE, 0, 0, 0, 300, 140, "keys", nullptr, nullptr, 6, controls, 0};
        EXPECT_EQ(DialogBoxIndirectParam(&dlg, HWND_DESKTOP, DefaultKeysProc, 0), c.ends)
            << "from " << c.start << " with " << c.keys.size() << " keys";
    }

    // Screens that use the arrows otherwise switch the moves off while up.
    EXPECT_TRUE(SetDialogArrowKeys(FALSE));
    g_startFocus = kFour;
    m_input.KeyPress(L);
    m_input.KeyPress(ENTER);
    DLGTEMPLATE dlg {WS_VISIBLE, 0, 0, 0, 300, 140, "keys", nullptr, nullptr, 6, controls, 0};
    EXPECT_EQ(DialogBoxIndirectParam(&dlg, HWND_DESKTOP, DefaultKeysProc, 0), kFour);
    EXPECT_FALSE(SetDialogArrowKeys(TRUE));
}

} // namespace
