/*
 * Lets the user pick a QTc formula and a printer type, and stores both in the running settings and
 * in their files. The dialog procedure fills the two menu buttons from the settings, repaints the
 * sample when the formula changes, and calls Ok to save when the OK button is clicked. The choice
 * itself lives in the menu buttons until then, so leaving by Cancel needs no undoing.
 * QtcFormulaItem and QtcModeText translate between the stored text and the item number, which
 * QtcByFormula also takes.
 */
#include "cart/shell/QTcModeDialog.h"

#include "cart/analysis/GlobalIntervals.h"
#include "cart/base/CartLog.h"
#include "cart/base/ScreenDrawing.h"
#include "cart/base/Settings.h"
#include "cart/base/UiTextTable.h"
#include "cart/gui/EtcFile.h"
#include "cart/shell/DialogKit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kWidth = 491;
constexpr int kHeight = 480;

// The order is part of the data: a formula's index is its place in the QTc_Mode text and its case
// in QtcByFormula.
const char* const kFormulaItems[4] = {"QTc Bazett", "QTc Hodge", "QTc Framingham", "QTc Fridericia"};
// The index is what gets stored as USBPrinttype, so reordering the names would change the meaning
// of saved settings.
const char* const kPrinterItems[6] = {"PCL3", "PCL5", "P1008", "ZJS", "HBPL", "XEROXPCL6"};

// Reads the formula from the menu button, not from the settings, so the sample follows a choice
// that is not saved yet.
void PaintSample(HWND hDlg, HDC hdc)
{
    const int item = MenuButtonItem(hDlg, IDC_QTC_FORMULA);
    char text[96];
    std::snprintf(text, sizeof text, "QT %d ms, RR %d ms: QTc %d ms", kQtcSampleQtMs, kQtcSampleRrMs,
                  QtcByFormula(item, kQtcSampleQtMs, kQtcSampleRrMs));
    SetBrushColor(hdc, PIXEL_black);
    // The repaint after a change is asked for without erasing, so the old text is painted over
    // here. The box and the text share one area: x from 6 to 6 + 479 = 485, y from 150 to 190.
    FillBox(hdc, 6, 150, kWidth - 12, 40);
    DrawCentredLine(hdc, text, RECT {6, 150, kWidth - 6, 190}, PIXEL_lightgray);
}

void Ok(HWND hDlg)
{
    // The clamp keeps an item outside the list from reaching the settings; -1, for example,
    // becomes 0.
    const int formula = std::clamp(MenuButtonItem(hDlg, IDC_QTC_FORMULA), 0, 3);
    const std::string mode = QtcModeText(formula);
    // The running settings change before the files are written, so they hold the new choice even
    // when a write fails, which is only logged.
    std::snprintf(g_BkSettings.QTc_Mode, sizeof g_BkSettings.QTc_Mode, "%s", mode.c_str());
    CART_LOG("qtc_mode:%s\n", g_BkSettings.QTc_Mode);
    g_Settings.USBPrinttype = std::clamp(MenuButtonItem(hDlg, IDC_QTC_PRINTER), 0, 5);
    if (WriteSettingsKey("USBPrinttype", g_Settings.USBPrinttype) != 0 ||
        SetValueToEtcFile(BackgroundFilePath().c_str(), kBkSection, "QTc_Mode", g_BkSettings.QTc_Mode) != 0)
        CART_LOG("cannot write the QTc settings\n");
}

LRESULT QTcModeDialogBoxProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_INITDIALOG: {
        SetWindowBkColor(hDlg, PIXEL_black);
        CART_LOG("QTc_Mode:%s\n", g_BkSettings.QTc_Mode);
        FillMenuButton(hDlg, IDC_QTC_FORMULA, {kFormulaItems[0], kFormulaItems[1], kFormulaItems[2], kFormulaItems[3]});
        FillMenuButton(hDlg, IDC_QTC_PRINTER,
                       {kPrinterItems[0], kPrinterItems[1], kPrinterItems[2], kPrinterItems[3], kPrinterItems[4],
                        kPrinterItems[5]});
        // The items must be filled in before one of them can be selected.
        SetMenuButtonItem(hDlg, IDC_QTC_FORMULA, QtcFormulaItem(g_BkSettings.QTc_Mode));
        SetMenuButtonItem(hDlg, IDC_QTC_PRINTER, g_Settings.USBPrinttype);
        SetDlgItemText(hDlg, IDC_QTC_OK, UiText(TextGroup::Buttons, "OK"));
        SetDlgItemText(hDlg, IDC_QTC_CANCEL, UiText(TextGroup::Buttons, "Cancel"));
        FocusControl(hDlg, IDC_QTC_CANCEL);
        return 0;
    }
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        DrawDialogFrame(hdc, kWidth, kHeight);
        DrawDialogTitle(hdc, kWidth, "Parameters  Set");
        DrawSeparator(hdc, 0, kWidth, 420);
        DrawRightLabel(hdc, "QTc Print Mode", RECT {6, 33, 184, 84});
        DrawRightLabel(hdc, "External Printer Type", RECT {6, 84, 184, 135});
        PaintSample(hDlg, hdc);
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_COMMAND: {
        const int id = static_cast<int>(LOWORD(wParam));
        const int code = static_cast<int>(HIWORD(wParam));
        if (id == IDC_QTC_FORMULA) {
            if (code == MBN_CHANGED)
                InvalidateRect(hDlg, nullptr, FALSE);
            return 0;
        }
        if (id == IDC_QTC_OK && code == BN_CLICKED) {
            Ok(hDlg);
            EndDialog(hDlg, IDC_QTC_OK);
            return 0;
        }
        // IDCANCEL is taken whatever its notification code, while the Cancel button has to be
        // clicked.
        if ((id == IDC_QTC_CANCEL && code == BN_CLICKED) || id == IDCANCEL) {
            EndDialog(hDlg, IDC_QTC_CANCEL);
            return 0;
        }
        return 0;
    }
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

} // namespace

// "0010" gives 2 and "0110" also gives 2, as the later '1' wins, but "1010" gives 0. A text
// shorter than four characters is fine: a character is read only after the one before it proved
// not to be the terminator.
int QtcFormulaItem(const char* mode)
{
    if (mode == nullptr || mode[0] == '1')
        return 0;
    int item = 0;
    for (int i = 1; i <= 3 && mode[i - 1] != '\0'; ++i) {
        if (mode[i] == '1')
            item = i;
        if (mode[i] == '\0')
            break;
    }
    return item;
}

// Item 2 gives "0010". An item out of range is clamped, so 7 gives "0001"; for 0 to 3,
// QtcFormulaItem gets the same item back.
std::string QtcModeText(int item)
{
    std::string mode = "0000";
    mode[static_cast<size_t>(std::clamp(item, 0, 3))] = '1';
    return mode;
}

int QtcByFormula(int item, int qtMs, int rrMs)
{
    // Keeps the divisions below from a zero or negative RR; 0 stands for no result.
    if (rrMs <= 0)
        return 0;
    // Rounded to whole beats: an RR of 600 ms gives 100, and 700 ms gives 85.7, so 86. Bazett does
    // not use this rate but takes RR itself in seconds, 0.6 for 600 ms.
    const int hr = static_cast<int>(std::lround(60000.0 / rrMs));
    switch (item) {
    case 1:
        return QtcHodges(qtMs, hr);
    case 2:
        return QtcFramingham(qtMs, hr);
    case 3:
        return QtcFridericia(qtMs, hr);
    default:
        return QtcBazett(qtMs, rrMs / 1000.0);
    }
}

int ShowQTcModeDialog(HWND owner)
{
    // The controls and the template can live on the stack because the call below returns only when
    // the dialog has ended. The menu buttons start empty and get their items in MSG_INITDIALOG.
    const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    CTRLDATA controls[] = {
        {CTRL_MENUBUTTON, WS_VISIBLE | WS_TABSTOP, 210, 35, 192, 50, IDC_QTC_FORMULA, "", 0, 0},
        {CTRL_MENUBUTTON, WS_VISIBLE | WS_TABSTOP, 210, 85, 192, 50, IDC_QTC_PRINTER, "", 0, 0},
        {CTRL_BUTTON, button, 203, 425, 128, 50, IDC_QTC_OK, "OK", 0, 0},
        {CTRL_BUTTON, button, 337, 425, 128, 50, IDC_QTC_CANCEL, "Cancel", 0, 0},
    };
    DLGTEMPLATE dialog {WS_VISIBLE,
                        0,
                        513,
                        85,
                        kWidth,
                        kHeight,
                        "Choose QTc Print Mode",
                        nullptr,
                        nullptr,
                        static_cast<int>(sizeof controls / sizeof controls[0]),
                        controls,
                        0};
    return DialogBoxIndirectParam(&dialog, owner, QTcModeDialogBoxProc, 0);
}
