/*
 * Runs a modal factory dialog whose state lives in the opening function and reaches the window
 * procedure through the init parameter and then the window's user data. Button clicks go from the
 * procedure to one command handler, which flips a stored switch, calls a shell hook, starts a test
 * print or wipes the archive. Progress messages arrive at the same procedure and change the text
 * and colour that the next paint puts in the title strip. The test-print flag is shared by the
 * button, the progress message and the closing code, which uses it to decide whether a job must be
 * stopped.
 */
#include "cart/archive/ProjectDialog.h"

#include "cart/archive/ArchiveScreens.h"
#include "cart/archive/PatientDatabase.h"
#include "cart/base/CartLog.h"
#include "cart/base/CommonKeys.h"
#include "cart/base/GatherWindow.h"
#include "cart/base/ScreenDrawing.h"
#include "cart/base/Settings.h"
#include "cart/base/ShellHooks.h"
#include "cart/gui/EtcFile.h"
#include "cart/gui/GuiControls.h"
#include "cart/printer/PrintTask.h"
#include "cart/printer/RecorderLink.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

constexpr int kWidth = 491;
constexpr int kHeight = 530;

constexpr int kIdDeleteAll = 0xF010;
constexpr int kIdPrintTest = 0xF011; // the test print names its end on this button
constexpr int kIdCalibrate = 0xF012;
constexpr int kIdIndicate = 0xF013;
constexpr int kIdAnimal = 0xF014;
constexpr int kIdLanguage = 0xF015;
constexpr int kIdReportNotes = 0xF016;
constexpr int kIdPassword = 0xF017;
constexpr int kIdMultisignal = 0xF026;
constexpr int kIdInputControl = 0xF027;
constexpr int kIdPatientInfo = 0xF028;
constexpr int kIdExportControl = 0xF029;
constexpr int kIdMarkOverLost = 0xF031;
constexpr int kIdParameters = 0xF032;
constexpr int kIdCornell = 0xF03C;

// The progress the archive and the test print report (wParam 0 print
// finished, 1 deletion, 2 restore; lParam 0 running).
constexpr UINT kMsgProgress = 0x3807;
constexpr UINT kMsgSettingsChanged = 0x2804;

constexpr gal_pixel kGreen = MakePixel(0, 255, 0);
constexpr gal_pixel kNearWhite = MakePixel(250, 250, 250);

// A factory switch of background.ini: its field, key and the captions for
// the values 1 and 0.
struct Switch {
    int id;
    // A pointer to member lets one loop read and flip each switch without a case of its own.
    int BkSettings::*field;
    const char* key;
    const char* whenOn;
    const char* whenOff;
};

// The captions follow the stored value, not a common sense of "on": cornell 1 reads "Cornell OFF",
// in line with ReviewReportInput, which turns the Cornell lines on for cornell 0.
constexpr Switch kSwitches[] = {
    {kIdIndicate, &BkSettings::indicate, "indicate", "To Europe", "To America"},
    {kIdAnimal, &BkSettings::animal, "animal", "To Human", "To Animal"},
    {kIdReportNotes, &BkSettings::printreportnotes, "printreportnotes", "Print Notes", "NoPrint Notes"},
    {kIdMultisignal, &BkSettings::multisignal, "multisignal", "Multisignal ON", "Multisignal OFF"},
    {kIdInputControl, &BkSettings::inputcontrol, "inputcontrol", "Input Control(ID)", "Uncontrol(ID)"},
    {kIdPatientInfo, &BkSettings::showpatientinfo, "showpatientinfo", "Show Patient Info", "Hide Patient Info"},
    {kIdExportControl, &BkSettings::exportcontrol, "exportcontrol", "Control Export", "Uncontrol Export"},
    {kIdCornell, &BkSettings::cornell, "cornell", "Cornell OFF", "Cornell ON"},
};

struct ProjectState {
    std::string message; // English key of the strip's text; empty: the version
    gal_pixel colour = PIXEL_lightwhite;
    bool testPrinting = false;
    // HandleCommonKeyUp gets this mark with each key-up, so it has to outlive a single message.
    int keyMark = 0;
};

bool WriteBackground(const char* key, int value)
{
    // The longest 32-bit value, -2147483648, needs 12 bytes with its terminator, so the text is
    // never cut.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    // Zero means the key was written. Callers have already changed g_BkSettings, so after a
    // failure the new value is in memory but not in the file.
    if (SetValueToEtcFile(BackgroundFilePath().c_str(), kBkSection, key, text) != 0) {
        CART_LOG("cannot write %s to background.ini\n", key);
        return false;
    }
    return true;
}

void SetSwitchCaptions(HWND hDlg)
{
    // Only the value 1 takes the first caption; a stray 2 from the file shows the second one, just
    // like 0.
    for (const Switch& s : kSwitches)
        SetDlgItemText(hDlg, s.id, ArchiveText(g_BkSettings.*s.field == 1 ? s.whenOn : s.whenOff));
}

void ShowText(HWND hDlg, ProjectState& state, const char* key, gal_pixel colour)
{
    state.message = key;
    state.colour = colour;
    // Only the title strip is invalidated, so a new message does not redraw the area below it.
    RECT strip {0, 0, kWidth, 30};
    InvalidateRect(hDlg, &strip, TRUE);
    // The strip is painted before the function returns; DeleteAll depends on it, because no paint
    // message is handled while the archive is being emptied.
    UpdateWindow(hDlg, TRUE);
}

// The window at the bottom of the owner chain: the main screen.
HWND MainWindowOf(HWND hDlg)
{
    HWND window = hDlg;
    // The walk stops at a window without an owner; the limit of 16 steps keeps a circular chain
    // from hanging it.
    for (int depth = 0; depth < 16; ++depth) {
        const HWND owner = GetHosting(window);
        if (owner == HWND_NULL || owner == HWND_INVALID || owner == HWND_DESKTOP)
            break;
        window = owner;
    }
    return window;
}

void DeleteAll(HWND hDlg, ProjectState& state)
{
    // A result of 2 ends the action before anything is deleted here; every other result goes on to
    // the wipe.
    if (ProjectValidateDialog(hDlg, 4) == 2)
        return;
    ShowText(hDlg, state, "Archive Deleting...", kGreen);
    const bool deleted = DeleteAllPatients() == 1;
    ShowText(hDlg, state, deleted ? "Delete Finished." : "Delete Error.", kNearWhite);
    // The main screen is told after success and failure alike. A dialog without an owner is its
    // own main window and gets no message.
    const HWND main = MainWindowOf(hDlg);
    if (main != hDlg)
        SendMessage(main, kMsgSettingsChanged, 0, 0);
}

void ToggleTestPrint(HWND hDlg, ProjectState& state)
{
    if (!state.testPrinting) {
        ShowText(hDlg, state, "Print Testing...", kGreen);
        SetDlgItemText(hDlg, kIdPrintTest, ArchiveText("Stop"));
        // The dialog's handle goes along as an opaque pointer, so the print code has a window to
        // report to.
        StartPrintTest(reinterpret_cast<void*>(hDlg));
    } else {
        SetPrintBusy();
    }
    state.testPrinting = !state.testPrinting;
}

void Cancel(HWND hDlg, ProjectState& state)
{
    // Clearing the flag here keeps ProjectDialog from stopping the same job again after the dialog
    // loop has ended.
    if (state.testPrinting) {
        StopPrintTest();
        state.testPrinting = false;
    }
    if (g_BkSettings.inputcontrol) {
        // The setting changes in memory first, so it counts at once even if the write to the file
        // fails, which is only logged.
        g_Settings.ptiinput = 0;
        if (WriteSettingsKey("ptiinput", 0) != 0)
            CART_LOG("cannot write ptiinput\n");
    }
    EndDialog(hDlg, 2);
    // The whole desktop is repainted, so that no part of the closed dialog stays on the screen.
    InvalidateRect(HWND_DESKTOP, nullptr, TRUE);
}

void Command(HWND hDlg, ProjectState& state, int id)
{
    // Switch buttons are found in the table; an id that is not there falls through to the actions
    // below.
    for (const Switch& s : kSwitches) {
        if (s.id != id)
            continue;
        int& value = g_BkSettings.*s.field;
        // Only 1 turns into 0. Both 0 and an unexpected value such as 2 turn into 1, so one press
        // always gives a valid value that fits the caption set below.
        value = value == 1 ? 0 : 1;
        if (id == kIdCornell)
            CART_LOG("g_BkSettings.cornell:%d\n", value);
        SetDlgItemText(hDlg, id, ArchiveText(value == 1 ? s.whenOn : s.whenOff));
        WriteBackground(s.key, value);
        if (id == kIdIndicate) {
            // The acquisition window may not exist while this dialog is open; when it does, it
            // handles the changed indication before the call returns.
            const HWND gather = GatherWindow();
            if (gather != HWND_NULL)
                SendMessage(gather, MSG_GATHER_INDICATE, 0, 0);
        }
        return;
    }
    auto shell = [&](std::function<void(HWND)> ShellHooks::*dialog) {
        // The hooks are copied, so the function being called stays alive even if others are
        // installed while its dialog is open.
        const ShellHooks hooks = GetShellHooks();
        if (hooks.*dialog)
            (hooks.*dialog)(hDlg);
        // The called dialog may have changed a switch or the language, so the switch captions are
        // fetched again and the dialog is repainted. With an empty hook only this refresh happens.
        SetSwitchCaptions(hDlg);
        InvalidateRect(hDlg, nullptr, TRUE);
    };
    switch (id) {
    case kIdDeleteAll:
        DeleteAll(hDlg, state);
        return;
    case kIdPrintTest:
        ToggleTestPrint(hDlg, state);
        return;
    case kIdCalibrate:
        shell(&ShellHooks::calibrateTouch);
        return;
    case kIdLanguage:
        shell(&ShellHooks::chooseLanguage);
        return;
    case kIdPassword:
        shell(&ShellHooks::changePassword);
        return;
    case kIdParameters:
        shell(&ShellHooks::parameterSettings);
        return;
    case kIdMarkOverLost:
        // The box checks itself before it notifies the dialog, so the state read here is already
        // the new one.
        g_BkSettings.markoverlost = SendDlgItemMessage(hDlg, kIdMarkOverLost, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
        WriteBackground("markoverlost", g_BkSettings.markoverlost);
        return;
    case IDCANCEL: // the Cancel button (2)
        Cancel(hDlg, state);
        return;
    default:
        return;
    }
}

LRESULT ProjectDialogBoxProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The user data is null until MSG_INITDIALOG has stored the state, hence the null checks in
    // the messages that use it.
    auto* state = static_cast<ProjectState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG:
        state = reinterpret_cast<ProjectState*>(lParam);
        SetWindowUserData(hDlg, state);
        SetWindowBkColor(hDlg, PIXEL_black);
        SetSwitchCaptions(hDlg);
        CART_LOG("g_BkSettings.cornell:%d\n", g_BkSettings.cornell);
        // The template holds the English keys; here they are replaced by the texts of the current
        // language. The switches are left out because SetSwitchCaptions has set theirs.
        for (const auto& [id, key] : {std::pair {kIdDeleteAll, "Delete All"}, std::pair {kIdPrintTest, "Print Test"},
                                      std::pair {kIdCalibrate, "Calibrate"}, std::pair {kIdLanguage, "Choose Language"},
                                      std::pair {kIdPassword, "Password"}, std::pair {kIdParameters, "Parameters Set"},
                                      std::pair {kIdMarkOverLost, "Over and lost mark"}, std::pair {2, "Cancel"}})
            SetDlgItemText(hDlg, id, ArchiveText(key));
        SendDlgItemMessage(hDlg, kIdMarkOverLost, BM_SETCHECK, g_BkSettings.markoverlost ? BST_CHECKED : BST_UNCHECKED,
                           0);
        // Focus starts on Cancel, away from "Delete All"; returning 0 keeps the dialog manager
        // from moving it to another control.
        SetFocus(GetDlgItem(hDlg, 2));
        return 0;
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        if (state != nullptr) {
            // An empty message stands for the idle strip, which shows the version text in light
            // white whatever colour was set before.
            const std::string text =
                state->message.empty() ? ProjectVersionText(printerversion) : ArchiveText(state->message.c_str());
            DrawProjectTitle(hdc, text.c_str(), state->message.empty() ? PIXEL_lightwhite : state->colour);
        }
        EndPaint(hDlg, hdc);
        return 0;
    }
    case kMsgProgress:
        if (state != nullptr) {
            if (wParam == 0) {
                // The job has ended by itself, so the flag is cleared and closing the dialog sends
                // no stop.
                state->testPrinting = false;
                ShowText(hDlg, *state, "Print Finished.", kGreen);
            } else if (wParam == 1) {
                ShowText(hDlg, *state, lParam == 0 ? "Archive Deleting..." : "Delete Finished.",
                         lParam == 0 ? kGreen : kNearWhite);
            } else if (wParam == 2) {
                ShowText(hDlg, *state, lParam == 0 ? "Database Restoring..." : "Restore Finished.",
                         lParam == 0 ? kGreen : kNearWhite);
            }
        }
        return 0;
    case MSG_COMMAND:
        if (state == nullptr)
            break;
        // IDCANCEL is let through with any notification code, since it can come from elsewhere
        // than a button click.
        if (HIWORD(wParam) == BN_CLICKED || LOWORD(wParam) == IDCANCEL)
            Command(hDlg, *state, LOWORD(wParam));
        return 0;
    case MSG_KEYUP:
        if (state != nullptr && HandleCommonKeyUp(hDlg, wParam, lParam, state->keyMark))
            return 0;
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

} // namespace

std::string ProjectVersionText(const char* recorderVersion)
{
    std::string version = "0.00";
    const char* zero = recorderVersion != nullptr ? std::strchr(recorderVersion, '0') : nullptr;
    // Each test runs only if the one before it passed, so no byte past the terminator is read. For
    // "V0123" the first zero is followed by '1' and "23", which gives "1.23"; "V01" is too short
    // and keeps "0.00".
    if (zero != nullptr && zero[1] >= '0' && zero[1] <= '9' && zero[2] != '\0' && zero[3] != '\0')
        version = std::string(1, zero[1]) + "." + std::string(zero + 2, 2);
    return "ECG V7.02  PRINT V" + version;
}

void DrawProjectTitle(HDC hdc, const char* text, gal_pixel colour)
{
    SetPenColor(hdc, PIXEL_lightgray);
    Rectangle(hdc, 0, 0, kWidth - 1, kHeight - 1);
    // The title bar lies one pixel inside the frame, so it is drawn after the frame without
    // covering its top and left edges.
    DrawTitleBar(hdc, 1, 1, kWidth - 1, 30);
    DrawCentredLine(hdc, text, RECT {1, 1, kWidth - 1, 30}, colour);
}

int ProjectDialog(HWND owner)
{
    const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    // The count of 16 in the template below must match this table; a control added here needs a
    // new count too.
    CTRLDATA controls[] = {
        {CTRL_BUTTON, button, 50, 32, 192, 50, kIdDeleteAll, "Delete All", 0, 0},
        {CTRL_BUTTON, button, 248, 32, 192, 50, kIdPrintTest, "Print Test", 0, 0},
        {CTRL_BUTTON, button, 50, 87, 192, 50, kIdCalibrate, "Calibrate", 0, 0},
        {CTRL_BUTTON, button, 248, 87, 192, 50, kIdIndicate, "", 0, 0},
        {CTRL_BUTTON, button, 50, 142, 192, 50, kIdAnimal, "", 0, 0},
        {CTRL_BUTTON, button, 248, 142, 192, 50, kIdLanguage, "Choose Language", 0, 0},
        {CTRL_BUTTON, button, 50, 197, 192, 50, kIdReportNotes, "", 0, 0},
        {CTRL_BUTTON, button, 248, 197, 192, 50, kIdPassword, "Password", 0, 0},
        {CTRL_BUTTON, button, 50, 252, 192, 50, kIdMultisignal, "", 0, 0},
        {CTRL_BUTTON, button, 248, 252, 192, 50, kIdInputControl, "", 0, 0},
        {CTRL_BUTTON, button, 50, 307, 192, 50, kIdPatientInfo, "", 0, 0},
        {CTRL_BUTTON, button, 248, 307, 192, 50, kIdExportControl, "", 0, 0},
        {CTRL_BUTTON, button, 50, 362, 192, 50, kIdCornell, "", 0, 0},
        {CTRL_BUTTON, button, 248, 362, 192, 50, kIdParameters, "Parameters Set", 0, 0},
        {CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 50, 472, 192, 50, kIdMarkOverLost,
         "Over and lost mark", 0, 0},
        {CTRL_BUTTON, button, 248, 472, 192, 50, 2, "Cancel", 0, 0},
    };
    DLGTEMPLATE dialog {WS_VISIBLE, 0, 513, 65, kWidth, kHeight, "Project", nullptr, nullptr, 16, controls, 0};
    // The state may live on the stack because the dialog is modal: the call below returns only
    // after the window has ended.
    ProjectState state;
    const int result = DialogBoxIndirectParam(&dialog, owner, ProjectDialogBoxProc, reinterpret_cast<LPARAM>(&state));
    // A test print still running must not report to a closed dialog.
    if (state.testPrinting)
        StopPrintTest();
    return result;
}
