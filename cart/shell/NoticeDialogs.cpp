// The "Save Over" notice and the program-update screen.
#include "cart/archive/ArchiveScreens.h"
#include "cart/base/InputCodes.h"
#include "cart/base/ScreenDrawing.h"
#include "cart/base/UiTextTable.h"
#include "cart/shell/CommonDialogs.h"
#include "cart/shell/DialogKit.h"

#include <iterator>

namespace {

// The check button with this id is hidden when the dialog opens, yet it keeps its place in the
// template and in the focus ring.
constexpr int IDC_VALIDATE_CHECK = 2582;

// Key down and key up share this test, so both halves of one press are judged alike.
bool IsUpOrDown(WPARAM wParam)
{
    const int key = static_cast<int>(LOWORD(wParam));
    return key == kScanCursorUp || key == kScanCursorDown;
}

LRESULT ValidateProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_INITDIALOG:
        // lParam carries the address of the caller's mark. The key-up branch dereferences it
        // without a null test, so the dialog must be opened with a real pointer.
        SetWindowUserData(hDlg, reinterpret_cast<void*>(lParam));
        SetWindowBkColor(hDlg, PIXEL_black);
        // Replaces the template's "No", so the one visible button reads as an acknowledgement.
        SetDlgItemText(hDlg, IDCANCEL, UiText(TextGroup::Buttons, "OK"));
        ShowWindow(GetDlgItem(hDlg, IDC_VALIDATE_CHECK), SW_HIDE);
        SetFocus(GetDlgItem(hDlg, IDCANCEL));
        // 0 tells the toolkit to leave the focus where the line above put it.
        return 0;
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        const char* text = UiText(TextGroup::Status, "Save Over");
        DrawNoticeDialog(hdc, text, text, RGB2Pixel(hdc, 0, 255, 0), DT_CENTER | DT_TOP | DT_WORDBREAK);
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_KEYDOWN:
        // Swallowed on the press so that default handling cannot move the focus as well; the move
        // is made on release.
        if (IsUpOrDown(wParam))
            return 0;
        break;
    case MSG_KEYUP: {
        // The keys shared by the shell's dialogs come first; a key taken there never reaches the
        // focus ring.
        if (ShellCommonKeyUp(hDlg, wParam, lParam, *static_cast<int*>(GetWindowUserData(hDlg))))
            return 0;
        if (IsUpOrDown(wParam)) {
            // The check button stays hidden: the focus never goes to it.
            MoveFocusInRing(hDlg, {IDC_VALIDATE_CHECK, IDCANCEL}, LOWORD(wParam) == kScanCursorDown);
            return 0;
        }
        break;
    }
    case MSG_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, IDCANCEL);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

} // namespace

int ShowValidateDialog(HWND owner)
{
    // May live on this stack because the modal call below returns only after the dialog has ended.
    int mark = 0;
    CTRLDATA controls[] = {
        {CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 60, 80, 25, 30, IDC_VALIDATE_CHECK, "", 0, 0},
        {CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 95, 139, 128, 50, IDCANCEL, "No", 0, 0},
    };
    DLGTEMPLATE dialog {WS_NONE, WS_EX_NONE, 349, 217, 316, 195, "Validate Dialog", nullptr, nullptr, 0, controls, 0};
    dialog.controlnr = static_cast<int>(std::size(controls));
    DialogBoxIndirectParam(&dialog, owner, ValidateProc, reinterpret_cast<LPARAM>(&mark));
    // The result is 1 however the dialog ended, so callers cannot tell a cancel from a failure to
    // open.
    return 1;
}

void ShowUpdateDialog(HWND owner, int packageSize, const char* versionText)
{
    // Must come before the dialog opens: UpdateDlgProc gets 0 as its parameter, so the version and
    // size reach it only this way.
    SetUpdatePackage(versionText, packageSize);
    CTRLDATA controls[] = {
        {CTRL_STATIC, WS_VISIBLE | SS_LEFT, 0, 0, 1, 1, 39030, "", 0, 0},
    };
    DLGTEMPLATE dialog {WS_NONE, WS_EX_NONE, 5, 30, 1004, 570, "Update Dialog", nullptr, nullptr, 0, controls, 0};
    dialog.controlnr = static_cast<int>(std::size(controls));
    DialogBoxIndirectParam(&dialog, owner, UpdateDlgProc, 0);
}
