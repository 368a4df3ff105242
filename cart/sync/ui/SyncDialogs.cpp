/*
 * Runs the modal dialogs for choosing USB or Wi-Fi sync and for keeping, scanning and joining
 * Wi-Fi networks. Each opener builds a state object and a control table on its stack and hands
 * both to RunDialog; the dialog procedure receives the state with MSG_INITDIALOG and keeps it as
 * window user data. The settings dialog opens the network list, the list opens the editor, and the
 * editor opens the search and address dialogs. The editor saves to router.txt and the list reloads
 * from it. Scan and join run on worker threads that store a result, post kMsgWorkDone and are
 * joined before their state is destroyed.
 */
#include "cart/sync/ui/SyncDialogs.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

#include "cart/archive/ArchiveScreens.h"
#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/CommonKeys.h"
#include "cart/base/ScreenDrawing.h"
#include "cart/base/Settings.h"
#include "cart/base/ShellHooks.h"
#include "cart/base/UiTextTable.h"
#include "cart/gui/EtcFile.h"
#include "cart/gui/Gui.h"
#include "platform/AtomicFile.h"

namespace cartsync {

namespace {

// Size shared by the settings, network list, editor and address dialogs. The search and connecting
// dialogs pass their own smaller sizes.
constexpr int kWidth = 491;
constexpr int kHeight = 530;
// Posted by the scan and join workers to their own dialog once the result is stored, so that
// controls are updated in the dialog's procedure and not from the worker.
constexpr UINT kMsgWorkDone = MSG_USER + 0x41;
// Rows skipped by one press of the page buttons in the network list.
constexpr int kRows = 10;

// Looks the key up in the group's text table and falls back to the key itself when the entry is
// null or empty. The keys therefore double as the English wording and must stay presentable.
const char* Text(TextGroup group, const char* key)
{
    const char* text = UiText(group, key);
    return text && *text ? text : key;
}

// Reads at most max characters of a control's text. The buffer has one zeroed byte beyond max, so
// the string made from it always ends inside the buffer; an empty control gives an empty string.
std::string ItemText(HWND hDlg, int id, int max = 128)
{
    std::vector<char> buffer(static_cast<size_t>(max) + 1, '\0');
    GetDlgItemText(hDlg, id, buffer.data(), max);
    return buffer.data();
}

// Enables or disables the control along with its visibility, so a hidden field cannot be used
// either. An id without a control is ignored.
void Show(HWND hDlg, int id, bool visible)
{
    if (HWND control = GetDlgItem(hDlg, id)) {
        EnableWindow(control, visible);
        ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
    }
}

// Appends the items in the order given and then selects one. That order is the meaning of the
// index later read by MenuSelection: in the editor's type menu NOKEY is 0, WEP 1 and WPA 2, and
// those numbers go straight into the record.
void AddMenuItems(HWND hDlg, int id, std::initializer_list<const char*> items, int selected)
{
    for (const char* text : items) {
        // Position -1 appends at the end of the menu.
        MENUBUTTONITEM item {text, 0};
        SendDlgItemMessage(hDlg, id, MBM_ADDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    }
    SendDlgItemMessage(hDlg, id, MBM_SETCURITEM, static_cast<WPARAM>(selected), 0);
}

int MenuSelection(HWND hDlg, int id)
{
    return static_cast<int>(SendDlgItemMessage(hDlg, id, MBM_GETCURITEM, 0, 0));
}

// Draws a text on its own box cleared to the window's background: a repaint
// draws it once, never over itself.
void DrawTextOnClearBox(HWND hDlg, HDC hdc, const char* text, RECT box, UINT format)
{
    SetBrushColor(hdc, GetWindowBkColor(hDlg));
    FillBox(hdc, box.left, box.top, RECTW(box), RECTH(box));
    DrawText(hdc, text, -1, &box, format);
}

// Paints the frame and title, then what extra draws, all in the paint pass
// (clipped to what needs painting).
void PaintFrame(HWND hDlg, const char* title, int width, int height, int lineY,
                const std::function<void(HDC)>& extra = {})
{
    HDC hdc = BeginPaint(hDlg);
    SetPenColor(hdc, PIXEL_lightgray);
    // The far edges are drawn at width - 1 and height - 1, the last pixels inside the window; at
    // width and height they would be clipped away.
    Rectangle(hdc, 0, 0, width - 1, height - 1);
    DrawTitleBar(hdc, 0, 0, width, 30);
    SetTextColor(hdc, PIXEL_lightwhite);
    SetBkMode(hdc, BM_TRANSPARENT);
    RECT bar {0, 0, width, 30};
    DrawText(hdc, title, -1, &bar, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (lineY > 0) {
        MoveTo(hdc, 0, lineY);
        LineTo(hdc, width - 1, lineY);
    }
    if (extra)
        extra(hdc);
    EndPaint(hDlg, hdc);
}

// Labels (router information texts) right-aligned from x 6 to 169, one row
// of 51 pixels each from y 33.
void PaintLabels(HWND hDlg, HDC hdc, const std::vector<const char*>& labels)
{
    SetTextColor(hdc, PIXEL_black);
    SetBkMode(hdc, BM_TRANSPARENT);
    for (size_t i = 0; i < labels.size(); ++i) {
        // Rows start 51 pixels apart and are 50 high, so clearing one never touches the next.
        // Label 2, for example, covers y 135 to 185, beside the field placed at y 137.
        const RECT row {6, 33 + 51 * static_cast<int>(i), 169, 33 + 51 * static_cast<int>(i) + 50};
        DrawTextOnClearBox(hDlg, hdc, Text(TextGroup::RouterInfo, labels[i]), row,
                           DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
}

// Blocks until the dialog procedure calls EndDialog and returns the code given there. Because of
// that, state and controls may live on the caller's stack. The state pointer reaches the procedure
// as the lParam of MSG_INITDIALOG, which must cast it back to the same type.
int RunDialog(const char* caption, int x, int y, int w, int h, std::vector<CTRLDATA>& controls, WNDPROC proc,
              void* state, HWND parent)
{
    DLGTEMPLATE dialog {WS_VISIBLE,      0, x, y, w, h, caption, nullptr, nullptr, static_cast<int>(controls.size()),
                        controls.data(), 0};
    return DialogBoxIndirectParam(&dialog, parent, proc, reinterpret_cast<LPARAM>(state));
}

// Builds one entry of a control table; every control starts visible, and dialogs that need some
// hidden do so through Show during MSG_INITDIALOG.
CTRLDATA Control(const char* cls, DWORD style, int x, int y, int w, int h, int id, const char* caption = "")
{
    return CTRLDATA {cls, WS_VISIBLE | style, x, y, w, h, id, caption, 0, 0};
}

// The default y and height put a button in the bottom row, from 475 to 525, under the separator at
// 470 and inside the 530 pixel window.
CTRLDATA PushButton(int x, int w, int id, const char* caption, int y = 475, int h = 50)
{
    return Control(CTRL_BUTTON, WS_TABSTOP | BS_PUSHBUTTON, x, y, w, h, id, caption);
}

// Up and down walk the controls by id in a ring, past disabled and hidden
// ones.
void MoveFocusById(HWND hDlg, int first, int last, bool down)
{
    const HWND focused = GetFocus(hDlg);
    int id = focused ? GetDlgCtrlID(focused) : first;
    // Makes last - first + 1 attempts, one full turn of the ring. If no other control can take the
    // focus the last attempt lands on the starting one, and if none at all can, the loop ends
    // without a change.
    for (int step = 0; step <= last - first; ++step) {
        id = down ? (id >= last ? first : id + 1) : (id <= first ? last : id - 1);
        HWND control = GetDlgItem(hDlg, id);
        if (control && IsWindowEnabled(control) && IsWindowVisible(control)) {
            SetFocus(control);
            return;
        }
    }
}

// Pairs an edit field with the keyboard layout to open on it.
struct KeyboardField {
    int id;
    int mode; // of the keyboard: 0 full, 1 numbers
};

// A tap on (or Enter in) one of the fields opens the shell's on-screen
// keyboard on it. Results: true when the command was such a field's.
bool EditOnKeyboard(HWND hDlg, WPARAM wParam, std::initializer_list<KeyboardField> fields)
{
    const int code = HIWORD(wParam);
    // Other notifications of the same fields, such as text changes, are left to the caller.
    if (code != EN_CLICKED && code != EN_ENTER)
        return false;
    for (const KeyboardField& field : fields) {
        if (LOWORD(wParam) != field.id)
            continue;
        // The command counts as handled even when the shell has set no editField hook, so a tap on
        // a field never runs on into the caller's button handling.
        const ShellHooks hooks = GetShellHooks();
        if (hooks.editField)
            hooks.editField(hDlg, field.id, field.mode, 0, 0);
        return true;
    }
    return false;
}

// ---- Sync settings --------------------------------------------------------

struct ConnectState {
    const WifiPlatform* platform = nullptr;
    // Window that was active before the dialog opened; it receives kMsgRestartSync.
    HWND mainScreen = HWND_NULL;
    // Mode shown right now, 1 for Wi-Fi and 0 for USB. It follows the menu, while
    // g_DavaSettings.syncindex changes only on OK.
    int mode = 0;
    int openedIndex = 0;
    std::string openedHost, openedPort;
    // Handed by reference to HandleCommonKeyUp on each key release, so its value lasts from one
    // key to the next.
    int keyMark = 0;
};

// The mode is stored before the repaint is requested because PaintConnectLabels takes the number
// of rows from it. Erasing the whole window removes the labels of rows that have just been hidden.
void ShowWifiFields(HWND hDlg, ConnectState& state, int mode)
{
    state.mode = mode;
    for (int id : {kConnectHost, kConnectPort, kConnectMac})
        Show(hDlg, id, mode == 1);
    InvalidateRect(hDlg, nullptr, TRUE);
}

// The labels of the rows shown: the mode alone over USB, all four on Wi-Fi.
void PaintConnectLabels(HWND hDlg, HDC hdc, int mode)
{
    static const char* const kLabels[4] = {"RORO Mode:", "RORO Host:", "RORO Port:", "MAC Address:"};
    SetTextColor(hdc, PIXEL_black);
    SetBkMode(hdc, BM_TRANSPARENT);
    // Turkish labels get 22 more pixels. The dialog procedure moves the fields from x 194 to 214
    // under the same test, so the two places must change together or labels and fields overlap.
    const int right = std::strcmp(g_Settings.language, "Turkish") == 0 ? 210 : 188;
    for (int i = 0; i < (mode == 1 ? 4 : 1); ++i)
        DrawTextOnClearBox(hDlg, hdc, Text(TextGroup::DavaSetup, kLabels[i]), RECT {4, 35 + 51 * i, right, 85 + 51 * i},
                           DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
}

LRESULT ConnectDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until MSG_INITDIALOG has stored the pointer, which is why the other messages test it
    // before use.
    auto* state = static_cast<ConnectState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG: {
        state = reinterpret_cast<ConnectState*>(lParam);
        SetWindowUserData(hDlg, state);
        SetDlgItemText(hDlg, kConnectCancel, Text(TextGroup::Buttons, "Cancel"));
        SetDlgItemText(hDlg, kConnectDefault, Text(TextGroup::Buttons, "Default"));
        SetDlgItemText(hDlg, kConnectOk, Text(TextGroup::Buttons, "OK"));
        SetDlgItemText(hDlg, kConnectRouterSet, Text(TextGroup::DavaSetup, "Router Set"));
        // The menu order matches the stored value, USB 0 and WIFI 1. Any syncindex other than 1 is
        // shown as USB and is written back as 0 by OK.
        AddMenuItems(hDlg, kConnectMode, {Text(TextGroup::Buttons, "USB"), Text(TextGroup::NetConnect, "WIFI")},
                     g_DavaSettings.syncindex == 1 ? 1 : 0);
        state->mode = g_DavaSettings.syncindex == 1 ? 1 : 0;
        SetDlgItemText(hDlg, kConnectHost, g_DavaSettings.hostsync);
        SetDlgItemText(hDlg, kConnectPort, g_DavaSettings.portsync);
        if (state->mode == 1) {
            // The address is looked up only when the dialog opens in Wi-Fi mode. A failed lookup
            // is logged and leaves the field blank; the dialog still works.
            const std::string mac = WifiMacAddress(*state->platform);
            if (mac.empty())
                CART_LOG("Can 't get %s mac address\n", kWifiInterface);
            SetDlgItemText(hDlg, kConnectMac, mac.c_str());
        }
        // Taken before the user can change anything.
        state->openedIndex = g_DavaSettings.syncindex;
        state->openedHost = g_DavaSettings.hostsync;
        state->openedPort = g_DavaSettings.portsync;
        SendDlgItemMessage(hDlg, kConnectHost, EM_LIMITTEXT, 60, 0);
        // Five characters hold the largest port number, 65535.
        SendDlgItemMessage(hDlg, kConnectPort, EM_LIMITTEXT, 5, 0);
        // Moves the four fields clear of the wider labels. The row is computed from the id, so
        // kConnectMode to kConnectMac must be consecutive and in screen order: the third one lands
        // at y 35 + 51 * 2 = 137.
        if (std::strcmp(g_Settings.language, "Turkish") == 0)
            for (int id = kConnectMode; id <= kConnectMac; ++id)
                MoveWindow(GetDlgItem(hDlg, id), 214, 35 + 51 * (id - kConnectMode), 245, 50, TRUE);
        for (int id : {kConnectHost, kConnectPort, kConnectMac})
            Show(hDlg, id, state->mode == 1);
        SetFocus(GetDlgItem(hDlg, kConnectCancel));
        return 0;
    }
    case MSG_PAINT:
        PaintFrame(hDlg, Text(TextGroup::DavaSetup, "RORO Set"), kWidth, kHeight, 470, [&](HDC hdc) {
            if (state)
                PaintConnectLabels(hDlg, hdc, state->mode);
        });
        return 0;
    case MSG_COMMAND: {
        if (!state)
            break;
        // Over USB the host and port fields are hidden, so the keyboard is offered only in Wi-Fi
        // mode. The port gets the numbers layout.
        if (state->mode == 1 && EditOnKeyboard(hDlg, wParam, {{kConnectHost, 0}, {kConnectPort, 1}}))
            return 0;
        const int id = LOWORD(wParam);
        if (id == kConnectMode && HIWORD(wParam) == MBN_CHANGED) {
            ShowWifiFields(hDlg, *state, MenuSelection(hDlg, kConnectMode) == 1 ? 1 : 0);
            return 0;
        }
        if (id == kConnectOk) {
            // The global settings are changed here and nowhere else in this dialog, so Cancel has
            // nothing to undo.
            g_DavaSettings.syncindex = MenuSelection(hDlg, kConnectMode) == 1 ? 1 : 0;
            // Bounded by the size of the destination, so a text too long for the settings field is
            // cut and still terminated.
            std::snprintf(g_DavaSettings.hostsync, sizeof g_DavaSettings.hostsync, "%s",
                          ItemText(hDlg, kConnectHost, 127).c_str());
            std::snprintf(g_DavaSettings.portsync, sizeof g_DavaSettings.portsync, "%s",
                          ItemText(hDlg, kConnectPort, 127).c_str());
            // The settings are written on every OK, but sync restarts only if mode, host or port
            // differs from the value at opening. Pressing OK on an untouched Wi-Fi setup saves the
            // same values and leaves a running sync alone.
            WriteDavaSettings(g_DavaSettings);
            if (g_DavaSettings.syncindex != state->openedIndex || state->openedHost != g_DavaSettings.hostsync ||
                state->openedPort != g_DavaSettings.portsync)
                SendMessage(state->mainScreen, kMsgRestartSync, 0, 0);
            EndDialog(hDlg, kConnectOk);
            return 0;
        }
        if (id == kConnectCancel) {
            EndDialog(hDlg, kConnectCancel);
            return 0;
        }
        if (id == kConnectDefault) {
            // Changes only what is on screen: USB, no host and port 6000. Nothing is stored until
            // OK, and Cancel still keeps the old settings.
            SendDlgItemMessage(hDlg, kConnectMode, MBM_SETCURITEM, 0, 0);
            SetDlgItemText(hDlg, kConnectHost, "");
            SetDlgItemText(hDlg, kConnectPort, "6000");
            if (state->mode == 1)
                ShowWifiFields(hDlg, *state, 0);
            return 0;
        }
        if (id == kConnectRouterSet) {
            // Passes the saved mode, not the one currently picked in the menu. After switching
            // from USB to Wi-Fi, the list's Connect button stays disabled until the choice has
            // been stored with OK.
            ShowRouterListDialog(hDlg, g_DavaSettings.syncindex, *state->platform);
            return 0;
        }
        break;
    }
    case MSG_KEYUP:
        // The common keys are handled first; only what they leave over reaches the focus movement
        // below.
        if (state && HandleCommonKeyUp(hDlg, wParam, lParam, state->keyMark))
            return 0;
        if (wParam == SCANCODE_CURSORBLOCKDOWN || wParam == SCANCODE_CURSORBLOCKUP) {
            MoveFocusById(hDlg, kConnectMode, kConnectCancel, wParam == SCANCODE_CURSORBLOCKDOWN);
            return 0;
        }
        if (LOWORD(wParam) == SCANCODE_ESCAPE) {
            // Esc of a keyboard on the cart: Down, then Right.
            const HWND active = GetActiveWindow();
            SendMessage(active, MSG_KEYUP, SCANCODE_CURSORBLOCKDOWN, 0);
            SendMessage(active, MSG_KEYUP, SCANCODE_CURSORBLOCKRIGHT, 0);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

// ---- Address dialog ---------------------------------------------------------

struct AdvNetInfoState {
    RouterRecord* record = nullptr;
    int keyMark = 0;
};

LRESULT AdvNetInfoDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = static_cast<AdvNetInfoState*>(GetWindowUserData(hDlg));
    RouterRecord* record = state ? state->record : nullptr;
    switch (message) {
    case MSG_INITDIALOG:
        state = reinterpret_cast<AdvNetInfoState*>(lParam);
        SetWindowUserData(hDlg, state);
        // The local record was read before the user data was set and is still null here, so it is
        // fetched again.
        record = state->record;
        SetDlgItemText(hDlg, kAdvIp, record->ip.c_str());
        SetDlgItemText(hDlg, kAdvNetmask, record->netmask.c_str());
        SetDlgItemText(hDlg, kAdvGateway, record->gateway.c_str());
        SetDlgItemText(hDlg, kAdvDns, record->dns.c_str());
        // Covers the four address fields, whose ids must be consecutive from kAdvIp to kAdvDns.
        // The limit of 63 matches the length read back on OK.
        for (int id = kAdvIp; id <= kAdvDns; ++id)
            SendDlgItemMessage(hDlg, id, EM_LIMITTEXT, 63, 0);
        CheckDlgButton(hDlg, kAdvDhcp, record->dhcp == 1 ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(hDlg, kAdvEnable, record->enable == 1 ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemText(hDlg, kAdvDhcp, Text(TextGroup::RouterInfo, "DHCP"));
        SetDlgItemText(hDlg, kAdvEnable, Text(TextGroup::RouterInfo, "ENABLE"));
        SetDlgItemText(hDlg, kAdvDefault, Text(TextGroup::Buttons, "Default"));
        SetDlgItemText(hDlg, kAdvOk, Text(TextGroup::Buttons, "OK"));
        SetDlgItemText(hDlg, kAdvCancel, Text(TextGroup::Buttons, "Cancel"));
        SetFocus(GetDlgItem(hDlg, kAdvCancel));
        return 0;
    case MSG_PAINT:
        PaintFrame(hDlg, Text(TextGroup::RouterInfo, "Router Information"), kWidth, kHeight, 470, [&](HDC hdc) {
            PaintLabels(hDlg, hdc, {"IP:", "SUBNET", "GATE WAY", "DNS"});
        });
        return 0;
    case MSG_COMMAND:
        if (!record)
            break;
        if (EditOnKeyboard(hDlg, wParam, {{kAdvIp, 0}, {kAdvNetmask, 0}, {kAdvGateway, 0}, {kAdvDns, 0}}))
            return 0;
        switch (LOWORD(wParam)) {
        // Empties the four addresses and ticks both boxes on screen; the record is untouched until
        // OK.
        case kAdvDefault:
            for (int id = kAdvIp; id <= kAdvDns; ++id)
                SetDlgItemText(hDlg, id, "");
            CheckDlgButton(hDlg, kAdvDhcp, BST_CHECKED);
            CheckDlgButton(hDlg, kAdvEnable, BST_CHECKED);
            return 0;
        case kAdvOk: {
            // Works on a copy, so a rejected entry leaves the caller's record intact. Starting
            // from the old record keeps the fields this dialog does not show, such as the name and
            // the key.
            RouterRecord edited = *record;
            edited.ip = ItemText(hDlg, kAdvIp, 63);
            edited.netmask = ItemText(hDlg, kAdvNetmask, 63);
            edited.gateway = ItemText(hDlg, kAdvGateway, 63);
            edited.dns = ItemText(hDlg, kAdvDns, 63);
            edited.dhcp = IsDlgButtonChecked(hDlg, kAdvDhcp) == BST_CHECKED ? 1 : 0;
            edited.enable = IsDlgButtonChecked(hDlg, kAdvEnable) == BST_CHECKED ? 1 : 0;
            // A fixed setup needs all four addresses. If only the DNS is missing and the DHCP box
            // is clear, the record still ends up with dhcp 1, and the addresses that were typed
            // are kept in it.
            if (edited.ip.empty() || edited.netmask.empty() || edited.gateway.empty() || edited.dns.empty())
                edited.dhcp = 1;
            // Must come after the DHCP adjustment, since it judges the record as it would be
            // stored. On failure the dialog stays open with the message in its status line.
            if (!RouterAddressesValid(edited)) {
                SetDlgItemText(hDlg, kAdvStatus, "Address not valid");
                return 0;
            }
            *record = edited;
            EndDialog(hDlg, 1);
            return 0;
        }
        case kAdvCancel:
            EndDialog(hDlg, 2);
            return 0;
        default:
            break;
        }
        break;
    case MSG_KEYUP:
        if (state && HandleCommonKeyUp(hDlg, wParam, lParam, state->keyMark))
            return 0;
        if (wParam == SCANCODE_CURSORBLOCKDOWN || wParam == SCANCODE_CURSORBLOCKUP) {
            MoveFocusById(hDlg, kAdvIp, kAdvCancel, wParam == SCANCODE_CURSORBLOCKDOWN);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

// ---- Search dialog ------------------------------------------------------------

struct SearchState {
    const WifiPlatform* platform = nullptr;
    // Receives the name and security of the chosen network; its other fields are not touched.
    RouterRecord* record = nullptr;
    HWND dialog = HWND_NULL;
    std::thread scan;
    std::atomic<bool> done {false};
    std::vector<ScanRecord> found;
};

// List rows follow the order of state.found, so a selected row number can be used directly as an
// index into it. An empty result leaves the list empty with nothing selected.
void FillScanList(HWND hDlg, SearchState& state)
{
    SendDlgItemMessage(hDlg, kSearchList, LB_RESETCONTENT, 0, 0);
    for (const ScanRecord& r : state.found) {
        char row[96];
        // The name is padded to 40 characters and the quality word to 20, which lines up the two
        // columns in a fixed-width font. A longer name pushes the word to the right, and snprintf
        // cuts the row at 95 characters.
        std::snprintf(row, sizeof row, "%-40s%-20s", r.essid.c_str(),
                      Text(TextGroup::Worklist, QualityWord(r.quality)));
        SendDlgItemMessage(hDlg, kSearchList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
    }
    if (!state.found.empty())
        SendDlgItemMessage(hDlg, kSearchList, LB_SETCURSEL, 0, 0);
}

LRESULT SearchDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = static_cast<SearchState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG:
        state = reinterpret_cast<SearchState*>(lParam);
        SetWindowUserData(hDlg, state);
        // Set before the thread starts, because the worker posts its message to this window.
        state->dialog = hDlg;
        SetDlgItemText(hDlg, kSearchOk, Text(TextGroup::Buttons, "OK"));
        SetDlgItemText(hDlg, IDCANCEL, Text(TextGroup::Buttons, "Cancel"));
        // The scan runs beside the screen and hands its result back by message.
        state->scan = std::thread([state] {
            std::vector<ScanRecord> found;
            // The result file is read only after a search that returned 0. A failed search, or a
            // file that cannot be read, gives an empty list, and the dialog reports the check as
            // finished all the same.
            if (RouterSearch(*state->platform, 0) == 0) {
                std::string bytes;
                if (ReadWholeFile(state->platform->programDir + "/srouter.txt", bytes) == FileReadResult::Ok)
                    found = DecodeScanRecords(bytes);
            }
            // The order matters: the results go in first, then the flag, then the message. When
            // the dialog sees done or handles kMsgWorkDone, found is complete and the worker no
            // longer writes to it.
            state->found = std::move(found);
            state->done = true;
            PostMessage(state->dialog, kMsgWorkDone, 0, 0);
        });
        SetFocus(GetDlgItem(hDlg, IDCANCEL));
        return 0;
    case kMsgWorkDone:
        if (state) {
            FillScanList(hDlg, *state);
            // Repaints so that the status text changes from "Checking" to "Check Finish".
            InvalidateRect(hDlg, nullptr, TRUE);
        }
        return 0;
    case MSG_PAINT:
        // The title is empty because the two column headings are drawn in the title bar instead,
        // each over half of it.
        PaintFrame(hDlg, "", 431, 410, 0, [&](HDC hdc) {
            SetTextColor(hdc, PIXEL_lightwhite);
            SetBkMode(hdc, BM_TRANSPARENT);
            RECT left {0, 0, 215, 30}, right {215, 0, 430, 30};
            DrawText(hdc, Text(TextGroup::RouterInfo, "ESSID:"), -1, &left, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            DrawText(hdc, Text(TextGroup::RouterInfo, "Signal"), -1, &right, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            SetTextColor(hdc, PIXEL_black);
            DrawTextOnClearBox(hDlg, hdc, Text(TextGroup::Worklist, state && state->done ? "Check Finish" : "Checking"),
                               RECT {1, 375, 185, 409}, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        });
        return 0;
    case MSG_COMMAND:
        if (!state)
            break;
        if (LOWORD(wParam) == kSearchOk) {
            // Ends with 1 when a row was taken into the record, 0 when OK was pressed with no
            // usable row, and 2 on Cancel. The editor acts only on 1.
            const int row = static_cast<int>(SendDlgItemMessage(hDlg, kSearchList, LB_GETCURSEL, 0, 0));
            int result = 0;
            if (row >= 0 && row < static_cast<int>(state->found.size())) {
                state->record->ssid = state->found[static_cast<size_t>(row)].essid;
                state->record->security = static_cast<uint8_t>(state->found[static_cast<size_t>(row)].security);
                result = 1;
            }
            EndDialog(hDlg, result);
            return 0;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, 2);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

// ---- Network editor -------------------------------------------------------------

struct NetInfoState {
    const WifiPlatform* platform = nullptr;
    RouterRecord* record = nullptr;
    int mode = 0;
    int keyMark = 0;
};

LRESULT NetInfoDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = static_cast<NetInfoState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG: {
        state = reinterpret_cast<NetInfoState*>(lParam);
        SetWindowUserData(hDlg, state);
        const bool edit = state->mode == 1;
        const TextGroup info = TextGroup::RouterInfo;
        // When editing, a security value above 2 is shown as WPA and a key format above 1 as HEX,
        // so the index always names an existing item. A new network starts on WEP and HEX.
        AddMenuItems(hDlg, kNetType, {Text(info, "NOKEY"), Text(info, "WEP"), Text(info, "WPA")},
                     edit ? std::min<int>(state->record->security, 2) : 1);
        AddMenuItems(hDlg, kNetMethod, {Text(info, "ASCII"), Text(info, "HEX")},
                     edit ? std::min<int>(state->record->keyFormat, 1) : 1);
        SendDlgItemMessage(hDlg, kNetEssid, EM_LIMITTEXT, 32, 0);
        SendDlgItemMessage(hDlg, kNetPass, EM_LIMITTEXT, 64, 0);
        if (edit) {
            SetDlgItemText(hDlg, kNetEssid, state->record->ssid.c_str());
            SetDlgItemText(hDlg, kNetPass, state->record->key.c_str());
        }
        SetDlgItemText(hDlg, kNetSearch, Text(TextGroup::RouterInfo, "Search"));
        SetDlgItemText(hDlg, kNetAdvanced, Text(TextGroup::Buttons, "Adv-opr"));
        SetDlgItemText(hDlg, kNetOk, Text(TextGroup::Buttons, "OK"));
        SetDlgItemText(hDlg, kNetCancel, Text(TextGroup::Buttons, "Cancel"));
        SetFocus(GetDlgItem(hDlg, kNetCancel));
        return 0;
    }
    case MSG_PAINT:
        PaintFrame(hDlg, Text(TextGroup::RouterInfo, "Router Information"), kWidth, kHeight, 470, [&](HDC hdc) {
            PaintLabels(hDlg, hdc, {"ESSID:", "TYPE:", "Method:", "PASS:"});
        });
        return 0;
    case MSG_COMMAND:
        if (!state)
            break;
        if (EditOnKeyboard(hDlg, wParam, {{kNetEssid, 0}, {kNetPass, 0}}))
            return 0;
        switch (LOWORD(wParam)) {
        case kNetSearch: {
            // The search fills a scratch record, so closing it without a choice changes nothing in
            // the editor. After a choice only the name and the type are taken over; a key already
            // typed stays in its field.
            RouterRecord scratch;
            if (ShowSearchDialog(hDlg, scratch, *state->platform) == 1) {
                SetDlgItemText(hDlg, kNetEssid, scratch.ssid.c_str());
                SendDlgItemMessage(hDlg, kNetType, MBM_SETCURITEM, std::min<int>(scratch.security, 2), 0);
            }
            return 0;
        }
        case kNetAdvanced:
            // Writes accepted addresses straight into the editor's record, from which OK takes its
            // copy below. Cancelling the editor does not take them back, so callers pass a record
            // they can throw away.
            ShowAdvNetInfoDialog(hDlg, *state->record);
            return 0;
        case kNetCancel:
            EndDialog(hDlg, 2);
            return 0;
        case kNetOk: {
            const std::string ssid = ItemText(hDlg, kNetEssid, 64);
            // OK without a network name closes like Cancel, with result 2, and saves nothing.
            if (ssid.empty()) {
                EndDialog(hDlg, 2);
                return 0;
            }
            // Starts from the record to carry over the addresses, DHCP and enable values set in
            // the address dialog.
            RouterRecord edited = *state->record;
            edited.ssid = ssid;
            edited.security = static_cast<uint8_t>(MenuSelection(hDlg, kNetType));
            edited.keyFormat = static_cast<uint8_t>(MenuSelection(hDlg, kNetMethod));
            // A network without a key drops whatever is in the password field, so no stale key is
            // saved with it.
            edited.key = edited.security == 0 ? std::string() : ItemText(hDlg, kNetPass, 64);
            // Checked after type, format and key are all set, since they are judged together. Both
            // failures below keep the dialog open with a message and leave the caller's record
            // unchanged; it is updated only once the file has been written.
            if (!RouterKeyValid(edited)) {
                SetDlgItemText(hDlg, kNetStatus, "Key not valid");
                return 0;
            }
            if (!SaveRouter(state->platform->programDir + "/router.txt", edited)) {
                SetDlgItemText(hDlg, kNetStatus, "router.txt cannot be written");
                return 0;
            }
            *state->record = edited;
            EndDialog(hDlg, 1);
            return 0;
        }
        default:
            break;
        }
        break;
    case MSG_KEYUP:
        if (state && HandleCommonKeyUp(hDlg, wParam, lParam, state->keyMark))
            return 0;
        if (wParam == SCANCODE_CURSORBLOCKDOWN || wParam == SCANCODE_CURSORBLOCKUP) {
            MoveFocusById(hDlg, kNetEssid, kNetCancel, wParam == SCANCODE_CURSORBLOCKDOWN);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

// ---- Saved-network list and Connecting dialog -----------------------------------

struct ConnectingState {
    const WifiPlatform* platform = nullptr;
    RouterRecord record;
    HWND dialog = HWND_NULL;
    std::atomic<int> result {0}; // 0 joining, 1 joined, 2 failed
    // Destroying a std::thread that is still joinable terminates the program, so the opener has to
    // join it before this state goes out of scope.
    std::thread worker;
};

LRESULT ConnectingDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = static_cast<ConnectingState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG:
        state = reinterpret_cast<ConnectingState*>(lParam);
        SetWindowUserData(hDlg, state);
        state->dialog = hDlg;
        std::printf("create conn thread\n");
        state->worker = std::thread([state] {
            // The result is stored before the message is posted, so the repaint triggered by
            // kMsgWorkDone already shows the outcome.
            state->result = ConnectRouter(*state->platform, state->record) ? 1 : 2;
            PostMessage(state->dialog, kMsgWorkDone, 0, 0);
        });
        // The single button reads Cancel while joining and OK afterwards, with the same id
        // throughout. Pressing it early closes the dialog but does not stop the worker, and the
        // opener then waits for it to end.
        SetDlgItemText(hDlg, IDOK, Text(TextGroup::Buttons, "Cancel"));
        return 0;
    case kMsgWorkDone:
        SetDlgItemText(hDlg, IDOK, Text(TextGroup::Buttons, "OK"));
        InvalidateRect(hDlg, nullptr, TRUE);
        return 0;
    case MSG_PAINT:
        PaintFrame(hDlg, Text(TextGroup::NetConnect, "Connect"), 228, 195, 0, [&](HDC hdc) {
            SetTextColor(hdc, PIXEL_green);
            SetBkMode(hdc, BM_TRANSPARENT);
            // Read once per paint, so one pass draws one consistent text even if the worker
            // finishes meanwhile.
            const int result = state ? state->result.load() : 0;
            DrawTextOnClearBox(hDlg, hdc,
                               result == 1   ? Text(TextGroup::NetConnect, "router has connected")
                               : result == 2 ? Text(TextGroup::NetConnect, "router has failed")
                                             : Text(TextGroup::RemoteStates, "conning..."),
                               RECT {6, 36, 222, 134}, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        });
        return 0;
    case MSG_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            EndDialog(hDlg, IDOK);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

// State of the saved-network list. Row numbers in the list box, indexes into records and selected
// all count the same entries, so records must be replaced only together with the rows, as
// FillRouterList does.
struct RouterListState {
    const WifiPlatform* platform = nullptr;
    // With 0 the Connect button is disabled.
    int syncMode = 0;
    std::vector<RouterRecord> records;
    // Kept across reloads, so the highlight stays at the same place after an add, edit or delete.
    int selected = 0;
    int top = 0;
    int keyMark = 0;
};

std::string RouterPath(const WifiPlatform& platform)
{
    return platform.programDir + "/router.txt";
}

void FillRouterList(HWND hDlg, RouterListState& state)
{
    // Reloads from the file each time rather than patching the rows, so the list shows what was
    // really saved.
    state.records = LoadRouters(RouterPath(*state.platform));
    SendDlgItemMessage(hDlg, kRouterList, LB_RESETCONTENT, 0, 0);
    static const char* const types[] = {"NOKEY", "WEP", "WPA"};
    for (const RouterRecord& r : state.records) {
        char row[128];
        // The type names are indexed by security, so values above 2 get an empty text instead of
        // reading past the array. The last column is the DHCP setting.
        std::snprintf(row, sizeof row, "%-32s%-10s%s", r.ssid.c_str(),
                      r.security <= 2 ? Text(TextGroup::RouterInfo, types[r.security]) : "", r.dhcp == 1 ? "Y" : "N");
        SendDlgItemMessage(hDlg, kRouterList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
    }
    if (!state.records.empty()) {
        // Pulls the selection back after a delete. With five entries and the last one, index 4,
        // removed, it becomes 3. An empty list skips this, as there is no row to select.
        state.selected = std::min<int>(state.selected, static_cast<int>(state.records.size()) - 1);
        SendDlgItemMessage(hDlg, kRouterList, LB_SETCURSEL, static_cast<WPARAM>(state.selected), 0);
    }
}

// Takes over the list box's selection, which the user may have moved since, and returns it as an
// index into records. With no selection in the box the remembered one is used; -1 means there is
// no such record, as in an empty list, and callers must test for it.
int CurrentRow(HWND hDlg, RouterListState& state)
{
    const int row = static_cast<int>(SendDlgItemMessage(hDlg, kRouterList, LB_GETCURSEL, 0, 0));
    if (row >= 0)
        state.selected = row;
    return state.selected < static_cast<int>(state.records.size()) ? state.selected : -1;
}

LRESULT RouterListDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = static_cast<RouterListState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG:
        state = reinterpret_cast<RouterListState*>(lParam);
        SetWindowUserData(hDlg, state);
        SetDlgItemText(hDlg, kRouterConnect, Text(TextGroup::NetConnect, "Connect"));
        SetDlgItemText(hDlg, kRouterAdd, Text(TextGroup::NetConnect, "Add"));
        SetDlgItemText(hDlg, kRouterEdit, Text(TextGroup::NetConnect, "Edit"));
        SetDlgItemText(hDlg, kRouterDel, Text(TextGroup::NetConnect, "Del"));
        SetDlgItemText(hDlg, kRouterPageBack, Text(TextGroup::NetConnect, "<<"));
        SetDlgItemText(hDlg, kRouterPageOn, Text(TextGroup::NetConnect, ">>"));
        SetDlgItemText(hDlg, kRouterCancel, Text(TextGroup::Buttons, "Cancel"));
        FillRouterList(hDlg, *state);
        if (state->syncMode == 0)
            EnableWindow(GetDlgItem(hDlg, kRouterConnect), FALSE);
        SetFocus(GetDlgItem(hDlg, kRouterCancel));
        return 0;
    case MSG_PAINT:
        PaintFrame(hDlg, Text(TextGroup::NetConnect, "Router List"), kWidth, kHeight, 470);
        return 0;
    case MSG_COMMAND: {
        if (!state)
            break;
        const int id = LOWORD(wParam);
        // Runs before every command, so the page buttons start from the row highlighted now and
        // not from an older one.
        const int row = CurrentRow(hDlg, *state);
        const int count = static_cast<int>(state->records.size());
        switch (id) {
        case kRouterConnect:
            if (row >= 0) {
                ConnectingState connecting;
                connecting.platform = state->platform;
                connecting.record = state->records[static_cast<size_t>(row)];
                std::vector<CTRLDATA> controls = {PushButton(66, 96, IDOK, "Cancel", 139, 50)};
                RunDialog("Validate Dialog", 582, 187, 228, 195, controls, ConnectingDlgProc, &connecting, hDlg);
                // The join finishes its steps; the screen does not wait on the
                // worker while it runs.
                if (connecting.worker.joinable())
                    connecting.worker.join();
            }
            return 0;
        case kRouterAdd: {
            // Preset values for a new network. The editor's type menu replaces security on OK,
            // while dhcp and enable are kept unless the address dialog changes them.
            RouterRecord fresh;
            fresh.security = 2;
            fresh.dhcp = 1;
            fresh.enable = 1;
            // A result of 2 means nothing was saved, so the reload is skipped.
            if (ShowNetInfoDialog(hDlg, 0, fresh, *state->platform) != 2)
                FillRouterList(hDlg, *state);
            return 0;
        }
        case kRouterEdit:
            if (row >= 0) {
                // The editor gets a copy. Changes accepted in its address dialog vanish if the
                // editor is then cancelled, and the reload can replace records freely.
                RouterRecord copy = state->records[static_cast<size_t>(row)];
                if (ShowNetInfoDialog(hDlg, 1, copy, *state->platform) != 2)
                    FillRouterList(hDlg, *state);
            }
            return 0;
        case kRouterDel:
            // Deletes only after a confirmation that returns 1. The row is passed as the entry's
            // position in the file, so rows have to keep the order in which LoadRouters returned
            // them.
            if (row >= 0 && ProjectValidateDialog(hDlg, 5) == 1) {
                DeleteRouter(RouterPath(*state->platform), static_cast<size_t>(row));
                FillRouterList(hDlg, *state);
            }
            return 0;
        case kRouterPageBack:
            if (count > 0) {
                // Moves up ten rows and stops at the first: from 23 the steps are 13, 3 and 0.
                state->selected = state->selected < kRows ? 0 : state->selected - kRows;
                SendDlgItemMessage(hDlg, kRouterList, LB_SETCURSEL, static_cast<WPARAM>(state->selected), 0);
            }
            return 0;
        case kRouterPageOn:
            if (count > 0) {
                // Moves down ten rows and stops at the last: with 25 entries, 0 goes to 10, 20 and
                // then 24.
                state->selected = std::min(state->selected + kRows, count - 1);
                SendDlgItemMessage(hDlg, kRouterList, LB_SETCURSEL, static_cast<WPARAM>(state->selected), 0);
            }
            return 0;
        case kRouterCancel:
            EndDialog(hDlg, kRouterCancel);
            return 0;
        default:
            break;
        }
        break;
    }
    case MSG_KEYUP:
        if (state && HandleCommonKeyUp(hDlg, wParam, lParam, state->keyMark))
            return 0;
        // Left and right move the focus here, where the other dialogs use up and down; those two
        // keys go on to the default handling. A disabled Connect button is passed over.
        if (wParam == SCANCODE_CURSORBLOCKRIGHT || wParam == SCANCODE_CURSORBLOCKLEFT) {
            MoveFocusById(hDlg, kRouterList, kRouterCancel, wParam == SCANCODE_CURSORBLOCKRIGHT);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

} // namespace

// Grades two separate scales told apart by the sign, with higher being better on both. The bounds
// differ in kind: 41 is Best but 40 is Better, while -69 is still Best and -70 is Better. The
// words are also the keys for their translation, so changing one here breaks its lookup in the
// text table.
const char* QualityWord(int quality)
{
    if (quality >= 0) {
        if (quality > 40)
            return "Best";
        if (quality > 30)
            return "Better";
        if (quality > 20)
            return "Good";
        if (quality > 10)
            return "Weak";
        return "Poor"; // 6 to 10 included: nothing weaker to call it
    }
    if (quality >= -69)
        return "Best";
    if (quality >= -74)
        return "Better";
    if (quality >= -79)
        return "Good";
    if (quality >= -84)
        return "Weak";
    return "Poor";
}

// Reads the interface's address file and returns it as six two-digit upper-case parts joined by
// colons. An unreadable file or fewer than six hexadecimal parts gives an empty string.
std::string WifiMacAddress(const WifiPlatform& platform)
{
    std::string text;
    if (ReadWholeFile(platform.interfaceListDir + "/" + kWifiInterface + "/address", text) != FileReadResult::Ok)
        return {};
    // Cuts at the first line break; without one, find_first_of returns npos and the whole text is
    // kept.
    text = text.substr(0, text.find_first_of("\r\n"));
    unsigned bytes[6];
    if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4],
                    &bytes[5]) != 6)
        return {};
    char mac[18];
    // The mask limits each part to two digits, so a part "a" becomes 0A and the text is exactly 17
    // characters, which with the terminator fills mac.
    std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", bytes[0] & 0xFF, bytes[1] & 0xFF, bytes[2] & 0xFF,
                  bytes[3] & 0xFF, bytes[4] & 0xFF, bytes[5] & 0xFF);
    return mac;
}

// Returns kConnectOk or kConnectCancel, depending on the button that closed the dialog.
int ShowConnectDialog(HWND parent, const WifiPlatform& platform)
{
    ConnectState state;
    state.platform = &platform;
    // Must be read before RunDialog, because afterwards the active window would be the dialog
    // itself and the restart message would miss the main screen.
    state.mainScreen = GetActiveWindow();
    // The captions in these tables are placeholders that MSG_INITDIALOG replaces with translated
    // texts. The MAC field is read-only and is no tab stop.
    std::vector<CTRLDATA> controls = {
        Control(CTRL_MENUBUTTON, WS_TABSTOP, 194, 35, 245, 50, kConnectMode),
        Control(CTRL_SLEDIT, WS_TABSTOP | WS_BORDER, 194, 87, 245, 50, kConnectHost),
        Control(CTRL_SLEDIT, WS_TABSTOP | WS_BORDER, 194, 138, 245, 50, kConnectPort),
        Control(CTRL_SLEDIT, WS_BORDER | ES_READONLY, 194, 189, 245, 50, kConnectMac),
        PushButton(1, 121, kConnectDefault, "Default"),
        PushButton(124, 123, kConnectRouterSet, "Router Set"),
        PushButton(247, 121, kConnectOk, "OK"),
        PushButton(369, 121, kConnectCancel, "Cancel"),
    };
    return RunDialog("Connect Dialog", 513, 65, kWidth, kHeight, controls, ConnectDlgProc, &state, parent);
}

int ShowRouterListDialog(HWND parent, int syncMode, const WifiPlatform& platform)
{
    RouterListState state;
    state.platform = &platform;
    state.syncMode = syncMode;
    std::vector<CTRLDATA> controls = {
        Control(CTRL_LISTBOX, WS_TABSTOP | WS_BORDER, 0, 35, 491, 430, kRouterList),
        PushButton(2, 82, kRouterConnect, "Connect"),
        PushButton(86, 82, kRouterAdd, "Add"),
        PushButton(168, 82, kRouterEdit, "Edit"),
        PushButton(250, 82, kRouterDel, "Del"),
        PushButton(332, 32, kRouterPageBack, "<<"),
        PushButton(364, 32, kRouterPageOn, ">>"),
        PushButton(396, 82, kRouterCancel, "Cancel"),
    };
    return RunDialog("RouterList Dialog", 513, 65, kWidth, kHeight, controls, RouterListDlgProc, &state, parent);
}

// Returns 1 when the network was saved and record updated, and 2 when it was cancelled or had no
// name.
int ShowNetInfoDialog(HWND parent, int mode, RouterRecord& record, const WifiPlatform& platform)
{
    NetInfoState state;
    state.platform = &platform;
    state.record = &record;
    state.mode = mode;
    std::vector<CTRLDATA> controls = {
        Control(CTRL_SLEDIT, WS_TABSTOP | WS_BORDER, 185, 35, 245, 50, kNetEssid),
        Control(CTRL_MENUBUTTON, WS_TABSTOP, 185, 86, 245, 50, kNetType),
        Control(CTRL_MENUBUTTON, WS_TABSTOP, 185, 137, 245, 50, kNetMethod),
        Control(CTRL_SLEDIT, WS_TABSTOP | WS_BORDER | ES_PASSWORD, 185, 188, 245, 50, kNetPass),
        PushButton(1, 121, kNetSearch, "Search"),
        PushButton(125, 121, kNetAdvanced, "Adv-opr"),
        PushButton(247, 121, kNetOk, "OK"),
        PushButton(369, 121, kNetCancel, "Cancel"),
        Control(CTRL_STATIC, SS_CENTER, 10, 420, 470, 40, kNetStatus),
    };
    return RunDialog("Net Information", 513, 65, kWidth, kHeight, controls, NetInfoDlgProc, &state, parent);
}

// Returns 1 when record took the new values and 2 on Cancel. No file is written here; the changes
// reach router.txt only through the editor's OK.
int ShowAdvNetInfoDialog(HWND parent, RouterRecord& record)
{
    std::vector<CTRLDATA> controls = {
        Control(CTRL_SLEDIT, WS_TABSTOP | WS_BORDER, 185, 35, 245, 50, kAdvIp),
        Control(CTRL_SLEDIT, WS_TABSTOP | WS_BORDER, 185, 86, 245, 50, kAdvNetmask),
        Control(CTRL_SLEDIT, WS_TABSTOP | WS_BORDER, 185, 137, 245, 50, kAdvGateway),
        Control(CTRL_SLEDIT, WS_TABSTOP | WS_BORDER, 185, 188, 245, 50, kAdvDns),
        Control(CTRL_BUTTON, WS_TABSTOP | BS_AUTOCHECKBOX, 185, 239, 153, 50, kAdvDhcp, "DHCP"),
        Control(CTRL_BUTTON, WS_TABSTOP | BS_AUTOCHECKBOX, 185, 290, 153, 50, kAdvEnable, "ENABLE"),
        PushButton(1, 121, kAdvDefault, "Default"),
        PushButton(247, 121, kAdvOk, "OK"),
        PushButton(369, 121, kAdvCancel, "Cancel"),
        Control(CTRL_STATIC, SS_CENTER, 10, 420, 470, 40, kAdvStatus),
    };
    AdvNetInfoState state;
    state.record = &record;
    return RunDialog("Advanced Net Information", 513, 65, kWidth, kHeight, controls, AdvNetInfoDlgProc, &state, parent);
}

int ShowSearchDialog(HWND parent, RouterRecord& record, const WifiPlatform& platform)
{
    SearchState state;
    state.platform = &platform;
    state.record = &record;
    std::vector<CTRLDATA> controls = {
        Control(CTRL_LISTBOX, WS_TABSTOP | WS_BORDER, 0, 30, 431, 320, kSearchList),
        PushButton(163, 128, kSearchOk, "OK", 355, 50),
        PushButton(297, 128, IDCANCEL, "Cancel", 355, 50),
    };
    // The result is held until the worker has been joined, since state is destroyed on return and
    // the worker still uses it. Closing the dialog during a scan therefore makes this call wait
    // for the scan to end.
    const int result = RunDialog("Search Dialog", 543, 125, 431, 410, controls, SearchDlgProc, &state, parent);
    // The scan finishes on its own; its result is simply not used.
    if (state.scan.joinable())
        state.scan.join();
    return result;
}

} // namespace cartsync
