/*
 * Shows the cart's modal information and service screens and stores the factory settings changed
 * in them. Each Show function builds its controls on its own stack and runs the modal loop; where
 * a screen keeps state, that also lives on the stack and reaches the window procedure through
 * lParam at MSG_INITDIALOG. From the about screen the user reaches the version texts, the project
 * dialog or, by a hidden key sequence, the manufacturer menu, the last two behind the password.
 * Settings sit in the shared g_BkSettings and g_Settings, changed first in memory and then, for
 * most of them, written to the settings files.
 */
#include "cart/shell/AboutDialogs.h"

#include "cart/acquisition/BoardLink.h"
#include "cart/archive/BatchAnalysis.h"
#include "cart/archive/ProjectDialog.h"
#include "cart/base/CartHelpers.h"
#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/InputCodes.h"
#include "cart/base/ScreenDrawing.h"
#include "cart/base/Settings.h"
#include "cart/base/UiTextTable.h"
#include "cart/gui/EtcFile.h"
#include "cart/shell/BatteryAlarm.h"
#include "cart/shell/CommonDialogs.h"
#include "cart/shell/DialogKit.h"
#include "cart/shell/InputDialog.h"
#include "cart/shell/InputEngine.h"
#include "cart/shell/ProgramUpgrade.h"
#include "cart/shell/QTcModeDialog.h"
#include "cart/shell/StartUp.h"
#include "cart/shell/TouchCalibration.h"
#include "cart/shell/UsbDisk.h"
#include "platform/AtomicFile.h"

#include <cstdio>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using G = TextGroup;

// Size of the about and version screens alike: RunInfoScreen opens both with it, and both paint
// their frame and title from it.
constexpr int kAboutW = 491;
constexpr int kAboutH = 530;
// Longest line of the kernel and system texts, counted in bytes as WrapLines counts them, not in
// pixels.
constexpr int kLineWidth = 45;
constexpr char kMakerProduct[] = "TAVROA";

// ---- About ------------------------------------------------------------------

struct AboutState {
    // Makes PaintAbout add the logo; set together with the texts of MakerTexts and dropped when
    // Return resets the whole state.
    bool makerTexts = false;
    // Number of keys of the hidden sequence matched so far, 0 to 10. At 10 the next keyboard key
    // is taken as a choice instead of a further match.
    int stepA = 0;
    // Lent to ShellCommonKeyUp at every key-up, so it has to outlive the single message.
    int keyMark = 0;
};

// The captions in the dialog template are placeholders. These replace them at the start and again
// after a language change, so a new button needs a line here to follow the language.
void SetAboutCaptions(HWND hDlg)
{
    SetDlgItemText(hDlg, IDC_ABOUT_FIRMINFO, UiText(G::Buttons, "FirmInfo"));
    SetDlgItemText(hDlg, IDC_ABOUT_RETURN, UiText(G::Buttons, "Return"));
    SetDlgItemText(hDlg, IDC_ABOUT_SERVICE, UiText(G::Buttons, "Servicing"));
}

// Overwrites the shared g_Info in place and leaves its version as it is. Each copy is bounded by
// the size of its field, so a longer text would be cut and still end in a zero byte.
void MakerTexts()
{
    std::snprintf(g_Info.product, sizeof g_Info.product, "%s", kMakerProduct);
    std::snprintf(g_Info.legal, sizeof g_Info.legal, "%s", "Resting ECG cart firmware");
    std::snprintf(g_Info.company, sizeof g_Info.company, "%s", "Factory service");
    std::snprintf(g_Info.url, sizeof g_Info.url, "%s", "");
    std::snprintf(g_Info.tel, sizeof g_Info.tel, "%s", "");
}

// Draws straight onto the window outside MSG_PAINT, so PaintAbout knows nothing of it and a full
// repaint wipes it until the next key. The box is blacked out first in every case, which is how
// the number disappears when the sequence falls back. Nothing shows for steps 0 to 4; step 5 shows
// ":5".
void DrawStepIndicator(HWND hDlg, const AboutState& s)
{
    HDC hdc = GetClientDC(hDlg);
    SetBrushColor(hdc, PIXEL_black);
    FillBox(hdc, 6, 280, 54, 50);
    if (s.stepA >= 5) {
        char text[8];
        std::snprintf(text, sizeof text, ":%d", s.stepA);
        SetBkMode(hdc, BM_TRANSPARENT);
        SetTextColor(hdc, PIXEL_lightwhite);
        RECT box {6, 280, 60, 330};
        DrawText(hdc, text, -1, &box, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    ReleaseDC(hdc);
}

// Works from g_Info as it stands at the moment of painting. Whoever changes those texts must
// therefore invalidate the window to make them appear.
void PaintAbout(HWND hDlg, const AboutState& s)
{
    HDC hdc = BeginPaint(hDlg);
    DrawDialogFrame(hdc, kAboutW, kAboutH);
    DrawDialogTitle(hdc, kAboutW, UiText(G::MainMenu, "About"));
    if (s.makerTexts)
        DrawProgramBitmap(hdc, "oem/logo.bmp", 2, 31, 70, 50);
    const gal_pixel grey = MakePixel(200, 200, 200);
    SetBkMode(hdc, BM_TRANSPARENT);
    SetTextColor(hdc, grey);
    const std::string name = std::string(g_Info.product) + " " + g_Info.version;
    RECT box {6, 36, 488, 86};
    DrawText(hdc, name.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The line break separates the two texts inside one box; DT_WORDBREAK also folds a long legal
    // text, which has the 94 pixels from 91 to 185 to fit in.
    const std::string legal = std::string(g_Info.legal) + "\n" + g_Info.company;
    box = RECT {6, 91, 488, 185};
    DrawText(hdc, legal.c_str(), -1, &box, DT_CENTER | DT_WORDBREAK);
    SetTextColor(hdc, MakePixel(0, 250, 0));
    const std::string contact = std::string(g_Info.url) + "\n" + g_Info.tel;
    box = RECT {6, 425, 488, 480};
    DrawText(hdc, contact.c_str(), -1, &box, DT_CENTER | DT_VCENTER);
    // __DATE__ and __TIME__ are fixed when this source file is compiled, so the stamp tells the
    // age of this file's build and does not move when only other sources are rebuilt.
    const std::string build = FormatBuildTime(UiText(G::MainMenu, "Build."), __DATE__, __TIME__);
    CART_LOG("pText:%s\n", build.c_str());
    SetTextColor(hdc, grey);
    // Left of the buttons, which stand in the same row.
    box = RECT {6, 480, 220, 530};
    DrawText(hdc, build.c_str(), -1, &box, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    DrawSeparator(hdc, 2, 486, 415);
    EndPaint(hDlg, hdc);
}

// The service entry: the factory project dialog behind the password.
void Service(HWND hDlg)
{
    // Only a result of 1 opens the door. Cancel and an empty entry both give 0, so the caller
    // needs no other case.
    if (ShowPasswordDialog(hDlg) == 1)
        ProjectDialog(hDlg);
}

// The hidden key sequence's way to the manufacturer menu; it asks for the
// password too, as no key sequence may stand in for it.
void ManufacturerService(HWND hDlg)
{
    if (ShowPasswordDialog(hDlg) == 1)
        ShowManufacturerDialog(hDlg);
}

// Handles a key-up in three stages: the keys common to the shell, then the focus ring, then the
// hidden sequence. Moving the focus does not end the handling, so codes 103 and 108 go on to the
// sequence check as well. Every path returns true, which keeps all key-ups from the default
// procedure once the state exists.
bool AboutKeyUp(HWND hDlg, AboutState& s, WPARAM wParam, LPARAM lParam)
{
    if (ShellCommonKeyUp(hDlg, wParam, lParam, s.keyMark))
        return true;
    const int key = static_cast<int>(LOWORD(wParam));
    if (key == 103 || key == 108) {
        // Return -> FirmInfo -> Servicing upward, the reverse downward.
        MoveFocusInRing(hDlg, {IDC_ABOUT_SERVICE, IDC_ABOUT_FIRMINFO, IDC_ABOUT_RETURN}, key == 108);
    }
    // States and reports that threads post as key-ups (the recorder's code
    // 11 among them) are no keys of the sequence and leave it as it is.
    if (!IsKeyBoardKey(key))
        return true;
    // Ten keys have matched, so this one chooses: 18 shows the maker texts, 25 opens the
    // manufacturer menu, and any other just ends the sequence without counting as the first key of
    // a new one. The step is cleared before the choice runs, because the menu is modal and the
    // screen must not still be armed when it returns.
    if (s.stepA == 10) {
        s.stepA = 0;
        if (key == 18) {
            MakerTexts();
            s.makerTexts = true;
            InvalidateRect(hDlg, nullptr, TRUE);
        } else if (key == 25) {
            ManufacturerService(hDlg);
        }
    } else {
        s.stepA = NextAboutStep(s.stepA, key);
    }
    // Runs after each sequence key, also after a reset to 0, so that an old number does not stay
    // on the screen.
    DrawStepIndicator(hDlg, s);
    return true;
}

LRESULT AboutDialogBoxProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until MSG_INITDIALOG has stored the pointer; messages can arrive before that, hence the
    // null checks in the cases below.
    auto* s = static_cast<AboutState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG:
        SetWindowBkColor(hDlg, PIXEL_black);
        // The state belongs to ShowAboutDialog, whose stack frame outlasts the modal loop, so
        // nothing is freed here.
        s = reinterpret_cast<AboutState*>(lParam);
        SetWindowUserData(hDlg, s);
        *s = AboutState {};
        SetAboutCaptions(hDlg);
        GetInfoFromFile();
        FocusControl(hDlg, IDC_ABOUT_RETURN);
        return 0;
    case MSG_CART_LANGUAGE_CHANGED:
        GetInfoFromFile();
        SetAboutCaptions(hDlg);
        InvalidateRect(hDlg, nullptr, TRUE);
        return 0;
    case MSG_PAINT:
        if (s != nullptr)
            PaintAbout(hDlg, *s);
        return 0;
    case MSG_COMMAND: {
        // Notifications other than a click, and commands before the state is set, go to the
        // default procedure.
        if (s == nullptr || HIWORD(wParam) != BN_CLICKED)
            break;
        switch (static_cast<int>(LOWORD(wParam))) {
        // Leaving puts the state back and calls GetInfoFromFile once more, since MakerTexts may
        // have replaced the shared g_Info that outlives this dialog. The three key-ups are sent,
        // not posted, so the hosting window has worked through 108, 105 and 105 in that order
        // before the dialog ends. The desktop and invalid handles are left out because no menu
        // would be there to take them.
        case IDC_ABOUT_RETURN: {
            *s = AboutState {};
            GetInfoFromFile();
            const HWND owner = GetHosting(hDlg);
            if (owner != HWND_NULL && owner != HWND_INVALID && owner != HWND_DESKTOP) {
                SendMessage(owner, MSG_KEYUP, 108, 0);
                SendMessage(owner, MSG_KEYUP, 105, 0);
                SendMessage(owner, MSG_KEYUP, 105, 0);
            }
            EndDialog(hDlg, IDC_ABOUT_RETURN);
            return 0;
        }
        case IDC_ABOUT_FIRMINFO:
            ShowVersionDialog(hDlg);
            return 0;
        case IDC_ABOUT_SERVICE:
            Service(hDlg);
            return 0;
        default:
            return 0;
        }
    }
    case MSG_KEYUP:
        if (s != nullptr && AboutKeyUp(hDlg, *s, wParam, lParam))
            return 0;
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

// ---- Version -----------------------------------------------------------------

struct VersionTexts {
    // The three texts are gathered once at MSG_INITDIALOG, so a repaint needs neither the files
    // nor the touch controller's bus for them.
    std::string touch;
    std::string kernel;
    std::string system;
    int keyMark = 0;
};

// Gives the start of a small text file without its closing line ends. A file that is missing or
// cannot be opened gives an empty string, which the version screen paints as no lines at all.
std::string ReadText(const std::string& path)
{
    std::string text;
    // Every failure takes the second way, not just a file that is too long; for a missing file the
    // open below fails in turn and ends the matter.
    if (ReadWholeFile(path, text, nullptr, 1024) != FileReadResult::Ok) {
        // Longer files are read up to their first 1024 bytes.
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return {};
        char buffer[1024];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        close(fd);
        // read returns -1 on an error. Cast to size_t that would be a huge length, so anything not
        // above zero becomes an empty text.
        text.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    }
    // Removes all trailing line ends in whatever mix: "abc\r\n\n" becomes "abc". A leftover
    // carriage return would otherwise be measured and drawn with the last line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Reads one byte, register 0xA6 of the device at bus address 0x38, and prints it in hexadecimal
// behind a fixed "1.". A value of 0x1f gives " 1.1f", the leading blank parting it from the label.
// An empty string means the bus could not be opened or read, and the screen then shows the label
// alone.
std::string TouchControllerVersion()
{
    const int fd = open(CartPath(CartPathId::TouchControllerBus).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::printf("open error\n");
        return {};
    }
    unsigned char reg = 0xA6;
    unsigned char value = 0;
    bool ok = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The first message writes the register number and the second reads the value. Passing
        // both in one I2C_RDWR request makes them a single transfer with no stop between them, so
        // no other access to the bus can slip in and move the register.
        i2c_msg messages[2] = {{0x38, 0, 1, &reg}, {0x38, I2C_M_RD, 1, &value}};
        i2c_rdwr_ioctl_data request {messages, 2};
        ok = ioctl(fd, I2C_RDWR, &request) >= 0;
    }
    close(fd);
    if (!ok) {
        std::printf("f%s: i2c read error.\n", "ft5x0x_i2c_Read");
        return {};
    }
    char text[16];
    std::snprintf(text, sizeof text, " 1.%x", value);
    return text;
}

// Stacks the texts in rows of 50 pixels: board versions at 36, touch version at 86, then as many
// kernel rows as wrapping gives, then the system rows directly below. The number of rows is not
// checked against the serial number's fixed place at 420, so a greater wrap count or row height
// has to be weighed against it.
void PaintVersion(HWND hDlg, const VersionTexts& v)
{
    HDC hdc = BeginPaint(hDlg);
    DrawDialogFrame(hdc, kAboutW, kAboutH);
    DrawDialogTitle(hdc, kAboutW, UiText(G::Buttons, "FirmInfo"));
    SetBkMode(hdc, BM_TRANSPARENT);
    SetTextColor(hdc, MakePixel(200, 200, 200));
    auto line = [&](const std::string& text, int top) {
        RECT box {6, top, 488, top + 50};
        DrawText(hdc, text.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    };
    // The std::string around the first literal is needed: it turns the chain of + signs into
    // string joining instead of arithmetic on char pointers.
    line(std::string("ECG-VERSION: ") + g_szBoardVersion + " PRINT-VERSION: " + g_PrintBoardVersion, 36);
    line("TS-VERSION:" + v.touch, 86);
    int kernelLines = 0;
    const std::string kernel = WrapLines(v.kernel, kLineWidth, &kernelLines);
    int y = 136;
    size_t start = 0;
    for (int i = 0; i < kernelLines; ++i) {
        const size_t end = kernel.find('\n', start);
        // For the last row find gives npos, and substr cuts the oversized length down to what is
        // left. A start equal to the text's size is allowed too and gives an empty row, so a
        // trailing empty line does not throw.
        line(kernel.substr(start, end - start), y + 50 * i);
        start = end == std::string::npos ? kernel.size() : end + 1;
    }
    int systemLines = 0;
    const std::string system = WrapLines(v.system, kLineWidth, &systemLines);
    // Equals 136 + 50 * kernelLines, the first free row. Two kernel lines stand at 136 and 186,
    // and (2 + 3) * 50 - 14 = 236 follows them; with no kernel text the system text starts at 136
    // itself.
    y = (kernelLines + 3) * 50 - 14;
    start = 0;
    for (int i = 0; i < systemLines; ++i) {
        const size_t end = system.find('\n', start);
        line(system.substr(start, end - start), y + 50 * i);
        start = end == std::string::npos ? system.size() : end + 1;
    }
    char serial[64] = {};
    // The serial number is fetched at every paint, and its row stays blank unless the call returns
    // 0.
    if (getSerialno(serial) == 0)
        line(std::string(serial) + " ", 420);
    DrawSeparator(hdc, 0, kAboutW, 470);
    EndPaint(hDlg, hdc);
}

LRESULT VersionDialogBoxProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* v = static_cast<VersionTexts*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG:
        SetWindowBkColor(hDlg, PIXEL_black);
        v = reinterpret_cast<VersionTexts*>(lParam);
        SetWindowUserData(hDlg, v);
        SetDlgItemText(hDlg, IDC_ABOUT_RETURN, UiText(G::Buttons, "Return"));
        // All three reads happen before the first paint and on the dialog's own thread, so the
        // window appears only when the bus and the files have answered.
        v->touch = TouchControllerVersion();
        v->kernel = ReadText(CartPath(CartPathId::KernelVersion));
        v->system = ReadText(CartPath(CartPathId::SystemVersion));
        FocusControl(hDlg, IDC_ABOUT_RETURN);
        return 0;
    case MSG_PAINT:
        if (v != nullptr)
            PaintVersion(hDlg, *v);
        return 0;
    case MSG_COMMAND:
        if (LOWORD(wParam) == IDC_ABOUT_RETURN || LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, IDC_ABOUT_RETURN);
            return 0;
        }
        break;
    case MSG_KEYUP: {
        if (v == nullptr)
            break;
        const int key = static_cast<int>(LOWORD(wParam));
        // Keys 18 and 2 belong to the hosting window and are passed on before the shell's common
        // handling can take them here. When the about screen is the host they arrive in
        // AboutKeyUp, which does that common handling itself and then counts them for its hidden
        // sequence.
        if (key == 18) {
            const HWND owner = GetHosting(hDlg);
            if (owner != HWND_NULL && owner != HWND_INVALID)
                SendMessage(owner, MSG_KEYUP, wParam, lParam);
            return 0;
        }
        if (key == 59) {
            CheckLowBatteryAlarm(hDlg, 0);
            return 0;
        }
        if (key == 2) {
            const HWND owner = GetHosting(hDlg);
            if (owner != HWND_NULL && owner != HWND_INVALID && owner != HWND_DESKTOP)
                SendMessage(owner, MSG_KEYUP, wParam, lParam);
            return 0;
        }
        if (ShellCommonKeyUp(hDlg, wParam, lParam, v->keyMark))
            return 0;
        break;
    }
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

// Opens the about or the version screen from one template; they share place and size and differ in
// procedure, state and buttons. The control arrays are locals, which is enough because the call
// returns only after the dialog has ended.
int RunInfoScreen(HWND owner, const char* caption, WNDPROC proc, LPARAM param, bool about)
{
    const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    CTRLDATA aboutControls[] = {
        {CTRL_BUTTON, button, 357, 420, 128, 50, IDC_ABOUT_FIRMINFO, "FirmInfo", 0, 0},
        {CTRL_BUTTON, button, 223, 475, 128, 50, IDC_ABOUT_SERVICE, "Set BkGround", 0, 0},
        {CTRL_BUTTON, button, 357, 475, 128, 50, IDC_ABOUT_RETURN, "Return", 0, 0},
    };
    CTRLDATA versionControls[] = {
        {CTRL_BUTTON, button, 357, 475, 128, 50, IDC_ABOUT_RETURN, "Return", 0, 0},
    };
    // The control count must agree with the array chosen beside it: three entries for the about
    // screen, one for the version screen. A new button means changing both.
    DLGTEMPLATE dialog {WS_VISIBLE,
                        0,
                        513,
                        65,
                        kAboutW,
                        kAboutH,
                        caption,
                        nullptr,
                        nullptr,
                        about ? 3 : 1,
                        about ? aboutControls : versionControls,
                        0};
    return DialogBoxIndirectParam(&dialog, owner, proc, param);
}

// ---- Password -----------------------------------------------------------------

struct PasswordState {
    // Becomes 1 only after the right password. ShowPasswordDialog returns this field and not the
    // dialog's own code, so a dialog closed in any other way counts as a refusal.
    int result = 0;
    int keyMark = 0;
};

// A plain message box that needs no state. Its single button carries IDCANCEL, so a cancel command
// from elsewhere closes it by the same path.
LRESULT PasswordErrorProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_INITDIALOG:
        SetWindowBkColor(hDlg, PIXEL_black);
        SetDlgItemText(hDlg, IDCANCEL, UiText(G::Buttons, "OK"));
        FocusControl(hDlg, IDCANCEL);
        return 0;
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        SetPenColor(hdc, PIXEL_lightgray);
        Rectangle(hdc, 0, 0, 291, 194);
        DrawDialogTitle(hdc, 292, UiText(G::Buttons, "Input Error"), MakePixel(250, 250, 250));
        SetTextColor(hdc, MakePixel(0, 255, 0));
        SetBkMode(hdc, BM_TRANSPARENT);
        RECT box {6, 36, 286, 134};
        // The text key holds a backslash and the letter n, not a real line break. It is what the
        // text table is asked for, so it must be changed together with the table's entry.
        DrawLanguageText(hdc, UiText(G::SystemSetup, "Password Error!\\nPlease input again!"), &box,
                         DT_CENTER | DT_WORDBREAK);
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, IDCANCEL);
            return 0;
        }
        break;
    case MSG_KEYUP: {
        const int key = static_cast<int>(LOWORD(wParam));
        if (key == 47) {
            ShowScreenSaver(hDlg);
            return 0;
        }
        // Closes the box after the switch-off request, so that this inner modal loop does not keep
        // waiting for a press of OK.
        if (key == 32) {
            SwitchOffThreeTimes();
            EndDialog(hDlg, IDCANCEL);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

// Returns only when the box has been closed; PasswordProc relies on this to clear the field after
// the message has been read.
void ShowPasswordError(HWND owner)
{
    CTRLDATA controls[] = {
        {CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 102, 139, 100, 50, IDCANCEL, "No", 0, 0},
    };
    DLGTEMPLATE dialog {WS_VISIBLE, 0, 356, 170, 292, 195, "Validate Dialog", nullptr, nullptr, 1, controls, 0};
    DialogBoxIndirectParam(&dialog, owner, PasswordErrorProc, 0);
}

// Runs the entry until it is accepted, cancelled or left empty. A wrong password does not close
// the dialog, so the user can try again, while the outcome is handed back through the state's
// result.
LRESULT PasswordProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* s = static_cast<PasswordState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG:
        SetWindowBkColor(hDlg, PIXEL_black);
        s = reinterpret_cast<PasswordState*>(lParam);
        SetWindowUserData(hDlg, s);
        s->result = 0;
        SetDlgItemText(hDlg, IDC_PASSWORD_OK, UiText(G::Buttons, "OK"));
        SetDlgItemText(hDlg, IDC_PASSWORD_CANCEL, UiText(G::Buttons, "Cancel"));
        // Keeps the entry within kPasswordLimit, so the buffer of kPasswordLimit + 1 bytes used at
        // OK takes the whole text and its closing zero.
        SendDlgItemMessage(hDlg, IDC_PASSWORD_EDIT, EM_LIMITTEXT, kPasswordLimit, 0);
        FocusControl(hDlg, IDC_PASSWORD_CANCEL);
        return 0;
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        SetPenColor(hdc, PIXEL_lightgray);
        Rectangle(hdc, 0, 0, 465, 244);
        DrawDialogTitle(hdc, 466, UiText(G::Buttons, "Please enter password"));
        DrawSeparator(hdc, 0, 466, 185);
        DrawRightLabel(hdc, UiText(G::Buttons, "UserPswd"), RECT {12, 82, 124, 132});
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_COMMAND: {
        if (s == nullptr)
            break;
        const int id = static_cast<int>(LOWORD(wParam));
        const int code = static_cast<int>(HIWORD(wParam));
        if (id == IDC_PASSWORD_EDIT) {
            if (code == EN_CLICKED)
                InputDialog(hDlg, IDC_PASSWORD_EDIT, 0, 0, 0);
            return 0;
        }
        if (id == IDC_PASSWORD_OK && code == BN_CLICKED) {
            char input[kPasswordLimit + 1] = {};
            GetDlgItemText(hDlg, IDC_PASSWORD_EDIT, input, sizeof input);
            // OK on an empty field counts as giving up: the dialog closes with the result still 0
            // and no error box.
            if (input[0] == '\0') {
                EndDialog(hDlg, 0);
                return 0;
            }
            if (CheckManufacturerPassword(input)) {
                s->result = 1;
                EndDialog(hDlg, 1);
                return 0;
            }
            CART_LOG("wrong manufacturer password\n");
            ShowPasswordError(hDlg);
            SetDlgItemText(hDlg, IDC_PASSWORD_EDIT, "");
            return 0;
        }
        // IDCANCEL is accepted with any notification code because it does not come from one of
        // this dialog's buttons, whose own cancel has a separate id.
        if ((id == IDC_PASSWORD_CANCEL && code == BN_CLICKED) || id == IDCANCEL) {
            EndDialog(hDlg, 0);
            return 0;
        }
        return 0;
    }
    case MSG_KEYDOWN:
        // The press of 103 or 108 is swallowed here and the release moves the focus. If the press
        // reached the default procedure it could act on the focus as well, and one stroke would
        // count twice.
        if (wParam == 103 || wParam == 108)
            return 0;
        break;
    case MSG_KEYUP: {
        const int key = static_cast<int>(LOWORD(wParam));
        if (key == 103 || key == 108) {
            MoveFocusInRing(hDlg, {IDC_PASSWORD_EDIT, IDC_PASSWORD_OK, IDC_PASSWORD_CANCEL}, key == 108);
            return 0;
        }
        if (key == 47) {
            ShowScreenSaver(hDlg);
            return 0;
        }
        if (key == 32) {
            SendToKeyBoard(kBoardSwitchOff);
            return 0;
        }
        // Key-ups not handled above go to the hosting window and never to the default procedure.
        // With the about screen as host they end in AboutKeyUp.
        const HWND owner = GetHosting(hDlg);
        if (owner != HWND_NULL && owner != HWND_INVALID && owner != HWND_DESKTOP)
            SendMessage(owner, MSG_KEYUP, wParam, lParam);
        return 0;
    }
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

// ---- Set password ---------------------------------------------------------------

LRESULT SetPasswordProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Needs no state of its own: the new password goes from the edit field straight to
    // SetManufacturerPassword, and the dialog's result only tells which button closed it.
    switch (message) {
    case MSG_INITDIALOG:
        SetWindowBkColor(hDlg, PIXEL_black);
        // The stored password is a hash: the field starts empty.
        SendDlgItemMessage(hDlg, IDC_SETPASSWORD_EDIT, EM_LIMITTEXT, kPasswordLimit, 0);
        SetDlgItemText(hDlg, IDOK, UiText(G::Buttons, "OK"));
        FocusControl(hDlg, IDC_SETPASSWORD_EDIT);
        return 0;
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        SetBrushColor(hdc, PIXEL_black);
        FillBox(hdc, 0, 0, 490, 529);
        DrawTitleBarCentred(hdc, 32, 187, 458, 217, "Set Client");
        DrawRightLabel(hdc, "ReSet User Pswd:", RECT {32, 222, 208, 272});
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_COMMAND: {
        const int id = static_cast<int>(LOWORD(wParam));
        const int code = static_cast<int>(HIWORD(wParam));
        if (id == IDC_SETPASSWORD_EDIT) {
            if (code == EN_CLICKED)
                InputDialog(hDlg, IDC_SETPASSWORD_EDIT, 0, 0, 0);
            return 0;
        }
        if (id == IDOK && code == BN_CLICKED) {
            char text[kPasswordLimit + 1] = {};
            GetDlgItemText(hDlg, IDC_SETPASSWORD_EDIT, text, sizeof text);
            // An empty field leaves the stored password alone, so OK without typing changes
            // nothing. A failure to store goes to the log, and the dialog closes either way.
            if (text[0] != '\0' && SetManufacturerPassword(text) != 0)
                CART_LOG("the password could not be stored\n");
            EndDialog(hDlg, IDOK);
            return 0;
        }
        if (id == IDCANCEL) {
            EndDialog(hDlg, IDCANCEL);
            return 0;
        }
        return 0;
    }
    case MSG_KEYUP:
        if (wParam == 103 || wParam == 108) {
            MoveFocusInRing(hDlg, {IDC_SETPASSWORD_EDIT, IDOK}, wParam == 108);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

// ---- Manufacturer menu -------------------------------------------------------------

void DrawSwitchPanel(HDC hdc, const char* title, const char* text, gal_pixel textColor)
{
    // The fill measures 490 by 579, the size of the manufacturer menu. The switch dialog uses the
    // same panel in a window only 530 high, where the rest is clipped.
    SetBrushColor(hdc, PIXEL_black);
    FillBox(hdc, 0, 0, 490, 579);
    DrawTitleBarCentred(hdc, 32, 112, 458, 142, title);
    SetPenColor(hdc, PIXEL_lightgray);
    Rectangle(hdc, 32, 112, 457, 436);
    // A null or empty text leaves the panel bare, as the switch dialog wants it. The lowest
    // buttons end at 417 and the frame at 436, so text from 445 down stays clear of both.
    if (text != nullptr && *text) {
        SetBkMode(hdc, BM_TRANSPARENT);
        SetTextColor(hdc, textColor);
        // Below the buttons, where nothing covers it.
        RECT box {40, 445, 450, 495};
        DrawText(hdc, text, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

struct ManufacturerState {
    std::string message; // English key of the panel's text
    int keyMark = 0;
    // The batch analysis of the USB disk runs on its own thread; the menu
    // waits for it and takes no other command meanwhile.
    std::thread batch;
    // Read and written on the dialog's thread alone: raised before the worker starts and lowered
    // when its message arrives. That is why a plain bool is enough.
    bool batchRunning = false;
};

// Posted by the batch analysis thread: wParam Imort_CSV's result.
constexpr UINT kMsgBatchDone = 0x3812;

// These two buttons show the current value as their caption, so every change of baudrate or
// noanaly has to be followed by this call. Just the value 1 reads as switched off.
void SetManufacturerCaptions(HWND hDlg)
{
    SetDlgItemText(hDlg, IDC_MFR_SPI_BAUDRATE, SpiBaudRateCaption(g_BkSettings.baudrate));
    SetDlgItemText(hDlg, IDC_MFR_NO_ANALYSIS, g_BkSettings.noanaly == 1 ? "No Analyse" : "Analyse");
}

// Stores the English key, which MSG_PAINT translates, and has the window painted at once. Without
// UpdateWindow a text such as "Upgrade Processing..." would wait in the queue until the upgrade
// had already finished, since that work blocks the same thread. An empty message clears the panel.
void ShowPanelText(HWND hDlg, ManufacturerState& s, const std::string& message)
{
    s.message = message;
    InvalidateRect(hDlg, nullptr, TRUE);
    UpdateWindow(hDlg, TRUE);
}

// The USB disk, found as the archive export finds it (the upgrade asked
// for a disk the kernel had reported plugged in, and so missed one the
// export used). Results: whether a disk is there.
bool MountDisk()
{
    CART_LOG("g_bDoMount = %d \n", g_bDoMount.load());
    return FindUsbDisk() == 1;
}

// Does the whole upgrade on the dialog's thread, so the menu takes no input until it returns. Any
// id other than the program and OEM ones means the board firmware; the caller passes just these
// three. The panel ends with the message of the result, whether it succeeded or not.
void Upgrade(HWND hDlg, ManufacturerState& s, int which)
{
    ShowPanelText(hDlg, s, "Upgrade Processing...");
    if (!MountDisk()) {
        ShowPanelText(hDlg, s, "U disk not detected");
        return;
    }
    const std::string disk = CartPath(CartPathId::UsbMountPoint);
    UpgradeResult result;
    if (which == IDC_MFR_UPGRADE_PROGRAM) {
        CART_LOG("\nSuper Command: Upgrade\n");
        result = UpgradeProgramFromDisk(disk, CartPath(CartPathId::InternalStorage));
        if (result.ok)
            CART_LOG("\nSuper Command: Upgrade Finished!\n");
    } else if (which == IDC_MFR_UPGRADE_OEM) {
        result = CopyOemFiles(disk);
    } else {
        result = UpgradeBoardFirmware(disk);
    }
    ShowPanelText(hDlg, s, result.message);
}

// Turns the analysis off or on again together with the print settings that depend on it. Any
// stored value other than 1 counts as on and so becomes 1. Off sets printqrs to 6 and on sets it
// to 0; printdata becomes 0 both ways, so an earlier choice of the user is not brought back.
void ToggleNoAnalysis(HWND hDlg)
{
    g_BkSettings.noanaly = g_BkSettings.noanaly == 1 ? 0 : 1;
    if (g_BkSettings.noanaly == 1) {
        g_Settings.printqrs = 6;
        g_Settings.printdata = 0;
    } else {
        g_Settings.printqrs = 0;
        g_Settings.printdata = 0;
        CART_LOG("g_BkSettings.noanaly:%d \n", g_BkSettings.noanaly);
    }
    char value[8];
    std::snprintf(value, sizeof value, "%d", g_BkSettings.noanaly);
    // The writes run in this order and the first failure skips the rest, while the values in
    // memory have already changed.
    if (SetValueToEtcFile(BackgroundFilePath().c_str(), kBkSection, "noanaly", value) != 0 ||
        WriteSettingsKey("printqrs", g_Settings.printqrs) != 0 ||
        WriteSettingsKey("printdata", g_Settings.printdata) != 0)
        CART_LOG("cannot write the analysis switch\n");
    SetManufacturerCaptions(hDlg);
}

void NextSpiBaudRate(HWND hDlg)
{
    // Steps through the indexes 0 to 9 and starts over: 8 becomes 9 and 9 becomes 0. A stored
    // value outside the range, such as -3 or 12, also goes to 0, so one press always gives an
    // index SpiBaudRateCaption knows.
    g_BkSettings.baudrate = g_BkSettings.baudrate >= 0 && g_BkSettings.baudrate < 9 ? g_BkSettings.baudrate + 1 : 0;
    char value[8];
    std::snprintf(value, sizeof value, "%d", g_BkSettings.baudrate);
    if (SetValueToEtcFile(BackgroundFilePath().c_str(), kBkSection, "baudrate", value) != 0)
        CART_LOG("cannot write baudrate\n");
    SetManufacturerCaptions(hDlg);
}

// Turns a progress message into a text key: wParam names the job, and for jobs 1 and 2 an lParam
// of 0 means begun and anything else finished. An unknown job gives an empty text, which clears
// the panel.
const char* ProgressText(WPARAM wParam, LPARAM lParam)
{
    switch (static_cast<int>(wParam)) {
    case 1:
        return lParam == 0 ? "Archive Deleting..." : "Delete Finished.";
    case 0:
        return "Print Finished.";
    case 2:
        return lParam == 0 ? "Database Restoring..." : "Restore Finished.";
    default:
        return "";
    }
}

// The batch analysis of the recordings on the USB disk, with the panel's
// wait text while it runs and its result after.
void StartBatchAnalysis(HWND hDlg, ManufacturerState& s)
{
    ShowPanelText(hDlg, s, "Analysis Processing...");
    if (!MountDisk()) {
        ShowPanelText(hDlg, s, "U disk not detected");
        return;
    }
    // Raised before the thread exists, so there is no moment at which the analysis runs and the
    // menu would still take a command.
    s.batchRunning = true;
    // The thread captures the window handle alone and never touches the state. Assigning to
    // s.batch requires that it holds no running thread, or the program would terminate; this holds
    // because commands are refused until kMsgBatchDone has joined the previous one. The result is
    // posted and not sent, so the worker can end without waiting for the dialog that is going to
    // join it.
    s.batch = std::thread([hDlg] {
        const int result = Imort_CSV();
        PostMessage(hDlg, kMsgBatchDone, static_cast<WPARAM>(result), 0);
    });
}

// Takes the menu's commands and also the messages of longer jobs, all on one thread, so the state
// needs no lock. The menu stays open after a command and shows its outcome in the panel; Cancel is
// the command that ends it.
LRESULT ManufacturerProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* s = static_cast<ManufacturerState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG:
        SetWindowBkColor(hDlg, PIXEL_black);
        s = reinterpret_cast<ManufacturerState*>(lParam);
        SetWindowUserData(hDlg, s);
        SetManufacturerCaptions(hDlg);
        CheckDlgButton(hDlg, IDC_MFR_MANUAL_200, g_Settings.manual200 ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemText(hDlg, IDCANCEL, UiText(G::Buttons, "Cancel"));
        FocusControl(hDlg, IDCANCEL);
        return 0;
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        // The message is translated at each paint, and before the state is set the panel is drawn
        // without text.
        DrawSwitchPanel(hdc, "Manufacturter Set", s ? UiText(G::MainMenu, s->message.c_str()) : nullptr, PIXEL_yellow);
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_CART_SERVICE_PROGRESS:
        if (s != nullptr)
            ShowPanelText(hDlg, *s, ProgressText(wParam, lParam));
        return 0;
    case kMsgBatchDone:
        if (s != nullptr) {
            // Joining here hardly waits, since posting this message is the last thing the worker
            // does. It also leaves s->batch empty, which the next start depends on.
            if (s->batch.joinable())
                s->batch.join();
            s->batchRunning = false;
            ShowPanelText(hDlg, *s, wParam == 1 ? "Analysis Finished." : "Analysis Failed.");
        }
        return 0;
    case MSG_COMMAND: {
        if (s == nullptr)
            break;
        const int id = static_cast<int>(LOWORD(wParam));
        if (HIWORD(wParam) != BN_CLICKED && id != IDCANCEL)
            return 0;
        // Cancel is refused as well, so a command cannot close the window while the worker still
        // holds its handle for the closing message.
        if (s->batchRunning)
            return 0;
        // The panel's text tells how the last upgrade or analysis ended;
        // another action makes it old news.
        if (id != IDC_MFR_UPGRADE_PROGRAM && id != IDC_MFR_UPGRADE_OEM && id != IDC_MFR_UPGRADE_BOARD &&
            id != IDC_MFR_IMPORT_CSV && id != IDCANCEL && !s->message.empty())
            ShowPanelText(hDlg, *s, "");
        switch (id) {
        case IDC_MFR_UPGRADE_PROGRAM:
        case IDC_MFR_UPGRADE_OEM:
        case IDC_MFR_UPGRADE_BOARD:
            Upgrade(hDlg, *s, id);
            return 0;
        case IDC_MFR_SET_PASSWORD:
            ShowSetPasswordDialog(hDlg);
            return 0;
        case IDC_MFR_SPI_BAUDRATE:
            NextSpiBaudRate(hDlg);
            return 0;
        case IDC_MFR_NO_ANALYSIS:
            ToggleNoAnalysis(hDlg);
            return 0;
        case IDC_MFR_IMPORT_CSV:
            StartBatchAnalysis(hDlg, *s);
            return 0;
        case IDC_MFR_PARAMETERS:
            ShowSwitchDialog(hDlg);
            return 0;
        case IDC_MFR_MANUAL_200:
            // Takes effect in g_Settings at once; unlike the other switches of this menu, nothing
            // is written to a file here.
            g_Settings.manual200 = IsDlgButtonChecked(hDlg, IDC_MFR_MANUAL_200) == BST_CHECKED ? 1 : 0;
            CART_LOG("IDC_200MM_MV: %s\n", g_Settings.manual200 ? "True" : "False");
            return 0;
        case IDCANCEL:
            EndDialog(hDlg, IDCANCEL);
            return 0;
        default:
            return 0;
        }
    }
    case MSG_KEYUP: {
        const int key = static_cast<int>(LOWORD(wParam));
        if (key == 32) {
            SendToKeyBoard(kBoardSwitchOff);
            return 0;
        }
        if (key == 47) {
            ShowScreenSaver(hDlg);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

// ---- Factory switches ---------------------------------------------------------------

int WriteBkKey(const char* key, int value)
{
    // Eight bytes hold up to seven characters and the closing zero, ample for the 0 or 1 that the
    // switches pass. The result is 0 when the key was written.
    char text[8];
    std::snprintf(text, sizeof text, "%d", value);
    return SetValueToEtcFile(BackgroundFilePath().c_str(), kBkSection, key, text);
}

// Each switch is applied and written as soon as it is pressed, so Cancel merely closes the dialog
// and takes nothing back. A failed write returns -1 while the value in memory stays changed.
LRESULT SwitchProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_INITDIALOG:
        SetWindowBkColor(hDlg, PIXEL_black);
        CheckDlgButton(hDlg, IDC_SWITCH_PCSYNC, g_BkSettings.InspectFixturePcsync ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(hDlg, IDC_SWITCH_DFT001, g_BkSettings.dft001hz_switch ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(hDlg, IDC_SWITCH_DFT067, g_BkSettings.dft067hz_switch ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemText(hDlg, IDCANCEL, UiText(G::Buttons, "Cancel"));
        FocusControl(hDlg, IDCANCEL);
        return 0;
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        DrawSwitchPanel(hdc, "Switches", nullptr, PIXEL_yellow);
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_COMMAND: {
        const int id = static_cast<int>(LOWORD(wParam));
        if (HIWORD(wParam) != BN_CLICKED && id != IDCANCEL)
            return 0;
        // An auto checkbox has already flipped when its click arrives, so this is the new state.
        // For the ordinary buttons the value is not used.
        const bool checked = IsDlgButtonChecked(hDlg, id) == BST_CHECKED;
        switch (id) {
        case IDC_SWITCH_PCSYNC:
            g_BkSettings.InspectFixturePcsync = checked ? 1 : 0;
            CART_LOG("g_BkSettings.InspectFixturePcsync:%d \n", g_BkSettings.InspectFixturePcsync);
            return WriteBkKey("InspectFixturePcsync", g_BkSettings.InspectFixturePcsync) == 0 ? 0 : -1;
        case IDC_SWITCH_DFT001:
            g_BkSettings.dft001hz_switch = checked ? 1 : 0;
            return WriteBkKey("dft001hz_switch", g_BkSettings.dft001hz_switch) == 0 ? 0 : -1;
        case IDC_SWITCH_DFT067:
            g_BkSettings.dft067hz_switch = checked ? 1 : 0;
            return WriteBkKey("dft067hz_switch", g_BkSettings.dft067hz_switch) == 0 ? 0 : -1;
        case IDC_SWITCH_QTC:
            ShowQTcModeDialog(hDlg);
            return 0;
        case IDC_SWITCH_TSCAL:
            ShowTsCalDialog(hDlg);
            return 0;
        case IDCANCEL:
            CART_LOG("IDCANCEL\n");
            // A filter choice may not outlive the switch that offers it: ecgdft 7 needs
            // dft001hz_switch and 6 needs dft067hz_switch. With the first switch at 0 and ecgdft
            // at 7 the choice falls back to 0; other values stay. Checking on the way out and not
            // at each press lets a switch go off and on again without losing the choice.
            if ((g_BkSettings.dft001hz_switch == 0 && g_Settings.ecgdft == 7) ||
                (g_BkSettings.dft067hz_switch == 0 && g_Settings.ecgdft == 6)) {
                g_Settings.ecgdft = 0;
                if (WriteSettingsKey("ecgdft", 0) != 0)
                    CART_LOG("cannot write ecgdft\n");
            }
            EndDialog(hDlg, IDCANCEL);
            return 0;
        default:
            return 0;
        }
    }
    case MSG_KEYUP: {
        const int key = static_cast<int>(LOWORD(wParam));
        if (key == 32) {
            SendToKeyBoard(kBoardSwitchOff);
            return 0;
        }
        if (key == 47) {
            ShowScreenSaver(hDlg);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

} // namespace

// Joins the prefix with fourteen digits in the order year, month, day, hour, minute, second, each
// padded with zeros so that stamps sort by age. From "Mar" comes 03, from a day of 5 comes 05, and
// "09:07:03" adds 090703.
std::string FormatBuildTime(const char* prefix, const char* date, const char* time)
{
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char month[4] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // The compiler pads a one-digit day with a blank, which %d skips. A date that does not yield
    // all three parts returns the prefix alone.
    if (std::sscanf(date, "%3s %d %d", month, &day, &year) != 3)
        return prefix;
    // The count is not checked because the three numbers start at zero, so parts that cannot be
    // read appear as 00.
    std::sscanf(time, "%d:%d:%d", &hour, &minute, &second);
    // Stays 0 for a month name that is not in the table, which prints as 00.
    int number = 0;
    for (int i = 0; i < 12; ++i) {
        if (std::strcmp(month, kMonths[i]) == 0)
            number = i + 1;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", year, number, day, hour, minute, second);
    return std::string(prefix) + text;
}

// The position in the table is the baudrate index kept in the settings, so the order must not
// change and an added entry also needs the limits here and in NextSpiBaudRate. An index outside 0
// to 9 gets the 4M caption, the same as index 3.
const char* SpiBaudRateCaption(int baudrate)
{
    static const char* const kCaptions[10] = {
        "Spi BaudRate 8.6M", "Spi BaudRate 5.2M",  "Spi BaudRate 4.3M",  "Spi BaudRate 4M",    "Spi BaudRate 3.7M",
        "Spi BaudRate 3.4M", "Spi BaudRate 3.25M", "Spi BaudRate 3.05M", "Spi BaudRate 2.47M", "Spi BaudRate 2M",
    };
    return baudrate >= 0 && baudrate <= 9 ? kCaptions[baudrate] : "Spi BaudRate 4M";
}

// Cuts each line of the text into pieces of at most width bytes and counts them. With a width of
// 45 a line of 100 bytes becomes 45, 45 and 10. An empty text gives no lines. The width must be
// above zero, since the inner loop advances by it, and lines may be null.
std::string WrapLines(const std::string& text, size_t width, int* lines)
{
    std::string out;
    int count = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // The second condition lets an empty line through once, so "ab\n\ncd" gives three lines.
        // It does not hold after a full piece: "ab" at width 2 ends with at equal to end but not
        // to start, and no empty line is added.
        for (size_t at = start; at < end || (at == end && at == start); at += width) {
            // A break goes before every piece except the first, so the result holds one break
            // fewer than the count. PaintVersion depends on that when it splits the text again.
            if (count > 0)
                out += '\n';
            out += text.substr(at, std::min(width, end - at));
            ++count;
            if (at == end)
                break;
        }
        // Steps over the line break. A break at the very end puts start at the text's size and
        // ends the loop, so it adds no empty line.
        start = end + 1;
    }
    if (lines != nullptr)
        *lines = count;
    return out;
}

// Advances on the expected key. On a wrong key it starts over, yet a key that opens the sequence
// counts as its first step at once: at step 4 the expected key gives 5, the opening key gives 1
// and any other gives 0. The range check keeps the index within the ten steps.
int NextAboutStep(int step, int key)
{
    if (step >= 0 && step < 10 && kAboutSequence[step] == key)
        return step + 1;
    return kAboutSequence[0] == key ? 1 : 0;
}

int ShowAboutDialog(HWND owner)
{
    // Lives until the modal call returns, which is what makes handing its address to the window
    // procedure valid.
    AboutState state;
    return RunInfoScreen(owner, "About Dialog", AboutDialogBoxProc, reinterpret_cast<LPARAM>(&state), true);
}

int ShowVersionDialog(HWND owner)
{
    VersionTexts texts;
    return RunInfoScreen(owner, "Version Dialog", VersionDialogBoxProc, reinterpret_cast<LPARAM>(&texts), false);
}

// Returns 1 for the right password and 0 for everything else, including a dialog that could not be
// opened, because the result starts at 0 and just one path in PasswordProc raises it.
int ShowPasswordDialog(HWND owner)
{
    const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    CTRLDATA controls[] = {
        {CTRL_SLEDIT, WS_VISIBLE | WS_TABSTOP | ES_PASSWORD, 130, 82, 204, 50, IDC_PASSWORD_EDIT, "", 0, 0},
        {CTRL_BUTTON, button, 350, 82, 100, 50, IDC_PASSWORD_OK, "OK", 0, 0},
        {CTRL_BUTTON, button, 184, 190, 96, 50, IDC_PASSWORD_CANCEL, "Cancel", 0, 0},
    };
    DLGTEMPLATE dialog {WS_VISIBLE, 0, 274, 192, 466, 245, "Input Password", nullptr, nullptr, 3, controls, 0};
    PasswordState state;
    DialogBoxIndirectParam(&dialog, owner, PasswordProc, reinterpret_cast<LPARAM>(&state));
    return state.result;
}

int ShowSetPasswordDialog(HWND owner)
{
    CTRLDATA controls[] = {
        {CTRL_SLEDIT, WS_VISIBLE | WS_TABSTOP | ES_PASSWORD, 213, 222, 233, 50, IDC_SETPASSWORD_EDIT, "", 0, 0},
        {CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 214, 286, 96, 50, IDOK, "OK", 0, 0},
    };
    DLGTEMPLATE dialog {WS_VISIBLE, 0, 514, 66, 490, 529, "Set Count", nullptr, nullptr, 2, controls, 0};
    // Returns IDOK also when the field was empty or the password could not be stored, so the
    // caller cannot take it as proof of a change.
    return DialogBoxIndirectParam(&dialog, owner, SetPasswordProc, 0);
}

int ShowManufacturerDialog(HWND owner)
{
    const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    CTRLDATA controls[] = {
        {CTRL_BUTTON, button, 50, 147, 192, 50, IDC_MFR_UPGRADE_PROGRAM, "Upgrade Tvxekg", 0, 0},
        {CTRL_BUTTON, button, 248, 147, 192, 50, IDC_MFR_UPGRADE_OEM, "Upgrade OEM", 0, 0},
        {CTRL_BUTTON, button, 50, 202, 192, 50, IDC_MFR_SET_PASSWORD, "Set UserPasswd", 0, 0},
        {CTRL_BUTTON, button, 248, 202, 192, 50, IDC_MFR_SPI_BAUDRATE, "Spi BaudRate", 0, 0},
        {CTRL_BUTTON, button, 50, 257, 192, 50, IDC_MFR_NO_ANALYSIS, "No Analy", 0, 0},
        {CTRL_BUTTON, button, 248, 257, 192, 50, IDC_MFR_UPGRADE_BOARD, "Upgrade 1298", 0, 0},
        {CTRL_BUTTON, button, 50, 312, 192, 50, IDC_MFR_IMPORT_CSV, "Import CSV", 0, 0},
        {CTRL_BUTTON, button, 248, 312, 192, 50, IDC_MFR_PARAMETERS, "Param Set", 0, 0},
        {CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_PUSHLIKE, 50, 367, 192, 50, IDC_MFR_MANUAL_200,
         "Manual 200mm/mv", 0, 0},
        {CTRL_BUTTON, button, 248, 367, 192, 50, IDCANCEL, "Cancel", 0, 0},
    };
    // The 10 is the number of entries in controls and has to grow with them.
    DLGTEMPLATE dialog {WS_VISIBLE, 0, 514, 66, 490, 579, "Manufacturter Set", nullptr, nullptr, 10, controls, 0};
    ManufacturerState state;
    const int result = DialogBoxIndirectParam(&dialog, owner, ManufacturerProc, reinterpret_cast<LPARAM>(&state));
    // A std::thread destroyed while it is still joinable terminates the program. If the dialog
    // ended before kMsgBatchDone was handled, this waits for the analysis to finish before the
    // state goes away.
    if (state.batch.joinable())
        state.batch.join();
    return result;
}

int ShowSwitchDialog(HWND owner)
{
    // Auto checkboxes drawn as push buttons: they stay down while on and flip by themselves, which
    // SwitchProc counts on when it reads their state.
    const DWORD check = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_PUSHLIKE;
    const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    CTRLDATA controls[] = {
        {CTRL_BUTTON, check, 44, 147, 192, 50, IDC_SWITCH_PCSYNC, "PCSYNC", 0, 0},
        {CTRL_BUTTON, check, 248, 147, 192, 50, IDC_SWITCH_DFT001, "DFT 0.01HZ", 0, 0},
        {CTRL_BUTTON, check, 44, 202, 192, 50, IDC_SWITCH_DFT067, "DFT 0.67HZ", 0, 0},
        {CTRL_BUTTON, button, 248, 202, 192, 50, IDC_SWITCH_QTC, "QTc Mode", 0, 0},
        {CTRL_BUTTON, button, 44, 257, 192, 50, IDC_SWITCH_TSCAL, "TS CAL", 0, 0},
        // Inside the panel's frame, where the manufacturer menu has its own.
        {CTRL_BUTTON, button, 248, 367, 192, 50, IDCANCEL, "Cancel", 0, 0},
    };
    DLGTEMPLATE dialog {WS_VISIBLE, 0, 513, 65, 491, 530, "NetMode", nullptr, nullptr, 6, controls, 0};
    // No state is passed because the switches live in the shared g_BkSettings, from which
    // SwitchProc sets the checkboxes each time it opens.
    return DialogBoxIndirectParam(&dialog, owner, SwitchProc, 0);
}
