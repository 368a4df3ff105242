/*
 * Shows a modal dialog with the electrode placement figure, from a bitmap file or, failing that,
 * drawn by hand. The dialog procedure keeps a heap-allocated state in the window's user data from
 * MSG_INITDIALOG to MSG_DESTROY. Through the owner stored there it posts key-up messages back to
 * the window that opened it, both for keys pressed here and when the dialog closes.
 */
#include "cart/base/CartPaths.h"
#include "cart/base/CommonKeys.h"
#include "cart/base/ScreenDrawing.h"
#include "cart/base/Settings.h"
#include "cart/base/UiTextTable.h"
#include "cart/gui/GuiControls.h"
#include "cart/gui/GuiDraw.h"
#include "cart/printer/PrinterPort.h"

#include <sys/stat.h>

std::atomic<int> g_PrintBoardIsAds1298 {0};

namespace {

constexpr int kCloseButton = 0x2100;
constexpr int kPictureWidth = 491;
constexpr int kPictureHeight = 530;

// A language text, or its English key while no language is loaded.
const char* Text(TextGroup group, const char* key)
{
    const char* text = UiText(group, key);
    return *text ? text : key;
}

struct PlacementState {
    HWND owner = HWND_NULL;
    int keyMark = 0;
};

// Without the picture file the electrodes are drawn: chest positions V1 to
// V6 and the four limb electrodes, in the colours of the chosen standard.
void DrawElectrodes(HDC hdc, bool aami)
{
    struct Electrode {
        const char* iec;
        const char* aamiName;
        int x, y;
        gal_pixel iecColour, aamiColour;
    };
    // Both standards share one position per row and differ in name and colour: the electrode at
    // (340, 420) is a green F in one and a red LL in the other.
    const Electrode electrodes[] = {
        {"R", "RA", 110, 110, PIXEL_red, PIXEL_lightwhite},  {"L", "LA", 380, 110, PIXEL_yellow, PIXEL_black},
        {"F", "LL", 340, 420, PIXEL_green, PIXEL_red},       {"N", "RL", 150, 420, PIXEL_black, PIXEL_green},
        {"C1", "V1", 205, 200, PIXEL_red, PIXEL_red},        {"C2", "V2", 275, 200, PIXEL_yellow, PIXEL_yellow},
        {"C3", "V3", 300, 250, PIXEL_green, PIXEL_green},    {"C4", "V4", 320, 300, PIXEL_darkgray, PIXEL_blue},
        {"C5", "V5", 370, 300, PIXEL_black, PIXEL_darkgray}, {"C6", "V6", 420, 300, PIXEL_magenta, PIXEL_magenta},
    };
    SetPenColor(hdc, PIXEL_lightgray);
    Rectangle(hdc, 150, 70, 340, 460); // the torso
    // Keeps the labels from painting a background box over the torso outline.
    SetBkMode(hdc, BM_TRANSPARENT);
    for (const Electrode& e : electrodes) {
        SetBrushColor(hdc, aami ? e.aamiColour : e.iecColour);
        FillCircle(hdc, e.x, e.y, 12);
        // The light rim keeps black electrodes visible on the dialog's black background.
        SetPenColor(hdc, PIXEL_lightwhite);
        Circle(hdc, e.x, e.y, 12);
        SetTextColor(hdc, PIXEL_lightwhite);
        TextOut(hdc, e.x - 10, e.y + 16, aami ? e.aamiName : e.iec);
    }
}

LRESULT PlacementDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null once MSG_DESTROY has cleared it, so the key and command cases test it before use.
    auto* state = static_cast<PlacementState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG: {
        auto* created = new PlacementState;
        // ShowPlacementDialog passes the owner as the dialog's parameter.
        created->owner = static_cast<HWND>(lParam);
        SetWindowUserData(hDlg, created);
        SetWindowBkColor(hDlg, PIXEL_black);
        HWND close = GetDlgItem(hDlg, kCloseButton);
        SetWindowText(close, Text(TextGroup::Buttons, "Return"));
        SetFocus(close);
        // Zero leaves the focus on the button set just above.
        return 0;
    }
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        // With animal set no electrodes are shown at all, only the frame and the title.
        if (!g_BkSettings.animal) {
            const std::string picture = CartProgramFile(g_BkSettings.indicate == 1 ? "res-color/placement_aami.bmp"
                                                                                   : "res-color/placement_iec.bmp");
            struct stat info {};
            BITMAP bmp {};
            // A missing file and a failed load both end in the drawn figure; only a loaded bitmap
            // is unloaded.
            if (stat(picture.c_str(), &info) == 0 && LoadBitmap(hdc, &bmp, picture.c_str()) == 0) {
                FillBoxWithBitmap(hdc, 0, 0, kPictureWidth - 1, kPictureHeight - 1, &bmp);
                UnloadBitmap(&bmp);
            } else {
                DrawElectrodes(hdc, g_BkSettings.indicate == 1);
            }
        }
        // Frame and title come after the picture, which starts at (0, 0) and would cover them.
        SetPenColor(hdc, PIXEL_lightgray);
        Rectangle(hdc, 0, 0, kPictureWidth - 1, kPictureHeight - 1);
        DrawTitleBar(hdc, 0, 0, kPictureWidth, 30);
        DrawCentredLine(hdc, Text(TextGroup::MainMenu, "Figure"), RECT {1, 1, kPictureWidth - 2, 28}, PIXEL_lightwhite);
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_KEYUP:
        // Key 1 reaches the owner as key 0x67 and is finished here; the dialog stays open.
        if (state && LOWORD(wParam) == 1) {
            PostMessage(state->owner, MSG_KEYUP, 0x67, 0);
            return 0;
        }
        // Keys 2 to 8 go to the owner unchanged and then still pass through this dialog's own key
        // handling.
        if (state && LOWORD(wParam) >= 2 && LOWORD(wParam) <= 8 && state->owner != HWND_NULL)
            PostMessage(state->owner, MSG_KEYUP, wParam, lParam);
        if (state && HandleCommonKeyUp(hDlg, wParam, lParam, state->keyMark))
            return 0;
        break;
    case MSG_COMMAND:
        if (LOWORD(wParam) == kCloseButton || LOWORD(wParam) == IDCANCEL) {
            // Posted before EndDialog, while the state holding the owner still exists.
            if (state)
                PostMessage(state->owner, MSG_KEYUP, 0x69, 0);
            EndDialog(hDlg, kCloseButton);
            return 0;
        }
        break;
    case MSG_DESTROY:
        // SetWindowUserData returns the old pointer, so one call both takes the state and clears
        // the slot.
        delete static_cast<PlacementState*>(SetWindowUserData(hDlg, nullptr));
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

} // namespace

int ShowPlacementDialog(HWND owner)
{
    // The button spans x 350 to 483 and y 471 to 522, which leaves 8 pixels to the right and
    // bottom edges.
    CTRLDATA controls[] = {
        {CTRL_BUTTON, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, kPictureWidth - 141, kPictureHeight - 59, 133, 51,
         kCloseButton, "", 0, WS_EX_NONE},
    };
    DLGTEMPLATE dialog {WS_NONE,     WS_EX_NONE, 513,     65, kPictureWidth, kPictureHeight,
                        "Placement", nullptr,    nullptr, 1,  controls,      0};
    // Blocks until EndDialog, so the local control array outlives its use; closing by the button
    // or IDCANCEL returns kCloseButton.
    return DialogBoxIndirectParam(&dialog, owner, PlacementDialogProc, static_cast<LPARAM>(owner));
}
