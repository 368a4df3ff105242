/*
 * Builds and runs a modal dialog with a check box for each listed language except English.
 * ChooseLanguageDialog keeps the state on its stack and passes it to the dialog procedure, which
 * creates the boxes when the dialog opens. Box ids run without gaps from kChooseLanguageFirstBox,
 * and boxCount is all that ApplyChoice and MoveFocus need to find them again. Language settings
 * change only on OK; Cancel just ends the dialog.
 */
#include "cart/shell/ChooseLanguageDialog.h"

#include "cart/base/LanguageTexts.h"
#include "cart/base/ScreenDrawing.h"
#include "cart/base/UiTextTable.h"
#include "cart/gui/Gui.h"
#include "cart/shell/DialogKit.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 491;
constexpr int kHeight = 480;
constexpr int kHiddenStatic = 43981;

struct ChooseLanguageState {
    int boxCount = 0;
};

// Integer division that yields 0 for a zero divisor, which ChooseLanguageBoxPosition meets when
// only one language is listed.
int Divide(int a, int b)
{
    return b == 0 ? 0 : a / b;
}

void CreateBoxes(HWND hDlg, ChooseLanguageState& state)
{
    char names[kLanguageListMax][kLanguageNameSize];
    const int n = GetLanguage(names, 0);
    if (n < 1)
        return;
    for (int i = 0; i < n; ++i) {
        if (std::strcmp(names[i], "English") == 0)
            continue;
        // Counts only the boxes made, so skipping English leaves no hole in the ids or in the
        // layout.
        const int k = state.boxCount++;
        int x = 0, y = 0;
        ChooseLanguageBoxPosition(k, n, x, y);
        const int id = kChooseLanguageFirstBox + k;
        // The caption is the language name itself and ApplyChoice reads it back as the key, so it
        // must stay untranslated and unshortened.
        CreateWindow(CTRL_BUTTON, names[i], WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, id, x, y, 245, 21, hDlg, 0);
        CheckDlgButton(hDlg, id, IsLanguageEnabled(names[i]) ? BST_CHECKED : BST_UNCHECKED);
    }
}

void ApplyChoice(HWND hDlg, const ChooseLanguageState& state)
{
    for (int k = 0; k < state.boxCount; ++k) {
        const int id = kChooseLanguageFirstBox + k;
        char name[kLanguageNameSize] = {};
        GetDlgItemText(hDlg, id, name, sizeof name);
        SetLanguageEnabled(name, IsDlgButtonChecked(hDlg, id) == BST_CHECKED);
    }
}

// Arrow keys walk Cancel, the boxes and OK in a ring.
void MoveFocus(HWND hDlg, const ChooseLanguageState& state, bool down)
{
    // Built anew for each key press because the number of boxes is known only at run time; with
    // two boxes the ring is Cancel, 0x2001, 0x2002, OK.
    std::vector<int> ring {kChooseLanguageCancel};
    for (int k = 0; k < state.boxCount; ++k)
        ring.push_back(kChooseLanguageFirstBox + k);
    ring.push_back(kChooseLanguageOk);
    MoveFocusInRing(hDlg, ring, down);
}

LRESULT ChooseLanguageDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until MSG_INITDIALOG has stored the pointer, so the handlers that use the state test it
    // first.
    auto* state = static_cast<ChooseLanguageState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG:
        state = reinterpret_cast<ChooseLanguageState*>(lParam);
        SetWindowUserData(hDlg, state);
        CreateBoxes(hDlg, *state);
        SetDlgItemText(hDlg, kChooseLanguageOk, UiText(TextGroup::Buttons, "OK"));
        SetDlgItemText(hDlg, kChooseLanguageCancel, UiText(TextGroup::Buttons, "Cancel"));
        SetFocus(GetDlgItem(hDlg, kChooseLanguageCancel));
        return 0;
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        SetPenColor(hdc, PIXEL_lightgray);
        Rectangle(hdc, 0, 0, kWidth - 1, kHeight - 1);
        DrawTitleBar(hdc, 0, 0, kWidth, 30);
        SetTextColor(hdc, PIXEL_lightwhite);
        SetBkMode(hdc, BM_TRANSPARENT);
        RECT title {0, 0, kWidth, 30};
        DrawText(hdc, "Choose Language", -1, &title, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        MoveTo(hdc, 0, 420);
        LineTo(hdc, kWidth - 1, 420);
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_COMMAND:
        if (state == nullptr)
            break;
        if (LOWORD(wParam) == kChooseLanguageOk) {
            // Must come before EndDialog, since the choice is read from the check boxes
            // themselves.
            ApplyChoice(hDlg, *state);
            EndDialog(hDlg, kChooseLanguageOk);
            return 0;
        }
        if (LOWORD(wParam) == kChooseLanguageCancel) {
            EndDialog(hDlg, kChooseLanguageCancel);
            return 0;
        }
        break;
    case MSG_KEYUP:
        if (state != nullptr && (wParam == SCANCODE_CURSORBLOCKDOWN || wParam == SCANCODE_CURSORBLOCKUP)) {
            MoveFocus(hDlg, *state, wParam == SCANCODE_CURSORBLOCKDOWN);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

} // namespace

void ChooseLanguageBoxPosition(int k, int n, int& x, int& y)
{
    // Rounds n down to an even count, so that each column has h rows. With n = 5, m is 4 and h is
    // 2: rows are 380 / 2 = 190 apart and start at 380 / 4 + 25 = 120, so boxes 0 and 1 sit at y
    // 120 and 310 on the left, and boxes 2 and 3 at the same heights on the right.
    const int m = n / 2 * 2;
    const int h = m / 2;
    if (k < h) {
        x = 18;
        y = k * Divide(380, h) + Divide(380, m) + 25;
    } else {
        x = 263;
        y = (k - h) * Divide(380, h) + Divide(380, m) + 25;
    }
}

int ChooseLanguageDialog(HWND owner)
{
    CTRLDATA controls[] = {
        {CTRL_STATIC, 0, 0, 0, 0, 0, kHiddenStatic, "", 0, 0},
        {CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 203, 425, 128, 50, kChooseLanguageOk, "OK", 0, 0},
        {CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 337, 425, 128, 50, kChooseLanguageCancel, "Cancel", 0,
         0},
    };
    DLGTEMPLATE dialog {WS_VISIBLE,
                        0,
                        513,
                        85,
                        kWidth,
                        kHeight,
                        "Choose Language",
                        nullptr,
                        nullptr,
                        static_cast<int>(sizeof controls / sizeof controls[0]),
                        controls,
                        0};
    // Outlives every use by the dialog procedure, because the modal call below returns only after
    // the dialog has ended.
    ChooseLanguageState state;
    const int result = DialogBoxIndirectParam(&dialog, owner, ChooseLanguageDlgProc, reinterpret_cast<LPARAM>(&state));
    // Any other result, a failed dialog included, is reported as Cancel.
    return result == kChooseLanguageOk ? kChooseLanguageOk : kChooseLanguageCancel;
}
