/*
 * Shows a dialog with one of each of several control types and saves the screen as a PNG. The
 * dialog fills its controls when it is initialised, posts itself a message, and on that message
 * finishes painting, takes the picture and closes. The test then reads the file back and checks
 * its size and one title pixel; the look of the controls is left to whoever opens the picture.
 */
#include "cart/gui/tests/GuiFixture.h"

#include "cart/gui/ButtonSkins.h"
#include "cart/gui/PngFile.h"

#include <cstring>
#include <vector>

namespace {

class RenderTest : public GuiFixture {};

// The ids 100 to 107 are what SampleProc uses to address the controls, so both must change
// together. The captions mix several scripts to put the text drawing to work.
CTRLDATA g_controls[] = {
    {CTRL_STATIC, WS_VISIBLE | SS_LEFT, 10, 40, 200, 24, 100, "Hospital 医院 Больница", 0, 0},
    {CTRL_SLEDIT, WS_VISIBLE | WS_TABSTOP, 10, 70, 260, 40, 101, "Nguyễn Văn A", 0, 0},
    {CTRL_EDIT, WS_VISIBLE | WS_TABSTOP, 10, 120, 260, 40, 102, "心电图 ECG", 0, 0},
    {CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 10, 170, 150, 30, 103, "K-B Sound", 0, 0},
    {CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON, 170, 170, 120, 30, 104, "USB", 0, 0},
    {CTRL_MENUBUTTON, WS_VISIBLE | WS_TABSTOP, 10, 210, 200, 40, 105, "", 0, 0},
    {CTRL_COMBOBOX, WS_VISIBLE | WS_TABSTOP | CBS_SPINLIST | CBS_AUTOSPIN, 220, 210, 140, 40, 106, "", 0, 0},
    {CTRL_LISTBOX, WS_VISIBLE | WS_TABSTOP, 300, 40, 180, 120, 107, "", 0, 0},
    {CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 370, 210, 110, 40, IDOK, "OK", 0, 0},
};

LRESULT SampleProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_INITDIALOG: {
        MENUBUTTONITEM item {"50 Hz", 1};
        SendDlgItemMessage(hDlg, 105, MBM_ADDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
        SendDlgItemMessage(hDlg, 105, MBM_SETCURITEM, 0, 0);
        SendDlgItemMessage(hDlg, 106, CB_SETSPINRANGE, 1970, 2036);
        SendDlgItemMessage(hDlg, 106, CB_SETSPINVALUE, 2024, 0);
        for (const char* s : {"Inside device", "USB", "文件"})
            SendDlgItemMessage(hDlg, 107, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendDlgItemMessage(hDlg, 107, LB_SETCURSEL, 1, 0);
        CheckDlgButton(hDlg, 103, BST_CHECKED);
        SetFocus(GetDlgItem(hDlg, 101));
        // Posted, not sent, so the picture is taken from the dialog's message loop after this
        // setup has returned.
        PostMessage(hDlg, MSG_USER, 0, 0);
        return 0;
    }
    case MSG_USER:
        // Everything painted by now: take the picture and leave.
        UpdateWindow(hDlg, FALSE);
        ProcessPendingMessages();
        // The additional data is the path pointer placed in the template by the test, whose string
        // outlives the dialog call.
        SaveScreenPng(reinterpret_cast<const char*>(GetWindowAdditionalData(hDlg)));
        EndDialog(hDlg, IDOK);
        return 0;
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        SetBrushColor(hdc, RGB2Pixel(hdc, 0, 0, 160));
        FillBox(hdc, 0, 0, 500, 30);
        SetTextColor(hdc, PIXEL_lightwhite);
        SetBkMode(hdc, BM_TRANSPARENT);
        RECT title {0, 0, 500, 30};
        DrawText(hdc, "Sample Setup", -1, &title, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EndPaint(hDlg, hdc);
        return 0;
    }
    default:
        return DefaultDialogProc(hDlg, message, wParam, lParam);
    }
}

TEST_F(RenderTest, ControlsSnapshot)
{
    std::string path = SnapshotPath("controls.png");
    // Removes the picture of an earlier run, which could otherwise pass for a new one if saving
    // failed.
    std::remove(path.c_str());
    DLGTEMPLATE dlg {WS_VISIBLE, 0,
                     20,         20,
                     500,        270,
                     "Sample",   nullptr,
                     nullptr,    static_cast<int>(std::size(g_controls)),
                     g_controls, reinterpret_cast<DWORD>(path.c_str())};
    ASSERT_EQ(DialogBoxIndirectParam(&dlg, HWND_DESKTOP, SampleProc, 0), IDOK);
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(ReadPng(path, &w, &h, &pixels));
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 600);
    // Screen (30, 25) is (10, 5) inside the dialog at (20, 20): in the title strip, left of the
    // centred text. The mask ignores the top byte of the pixel.
    EXPECT_EQ(pixels[static_cast<size_t>(25) * w + 30] & 0xFFFFFF, MakePixel(0, 0, 160));
}

} // namespace
