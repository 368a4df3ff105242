#include "cart/archive/ArchiveScreens.h"

#include "cart/base/CartLog.h"
#include "cart/base/PlaceholderScreen.h"
#include "cart/base/UiTextTable.h"

#include <mutex>
#include <string>

namespace {

std::mutex g_updateLock;
std::string g_updateVersion;
int g_updateSize = 0;

} // namespace

int ArchiveDialog(HWND owner, int startRow)
{
    (void)startRow;
    return ShowPlaceholderScreen(owner, UiText(TextGroup::MainMenu, "Archive"), 8, 0, 1009, 600);
}

int PatientInfoDialog(HWND owner, PatientInfo* patient, int mode, int x, int y)
{
    (void)owner;
    (void)mode;
    (void)x;
    (void)y;
    // No patient form yet: the record is confirmed as prepared.
    return patient != nullptr ? 1 : 2;
}

LRESULT ReviewDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    return PlaceholderDlgProc(hDlg, message, wParam, lParam);
}

void SetUpdatePackage(const char* versionText, int packageSize)
{
    std::lock_guard<std::mutex> lock(g_updateLock);
    g_updateVersion = versionText ? versionText : "";
    g_updateSize = packageSize;
}

int ReceiveProgramUpdate(HDC)
{
    std::lock_guard<std::mutex> lock(g_updateLock);
    CART_LOG("program update %s (%d bytes): no sync link to receive it\n", g_updateVersion.c_str(), g_updateSize);
    return -1;
}

LRESULT UpdateDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MSG_PAINT) {
        HDC hdc = BeginPaint(hDlg);
        SetBrushColor(hdc, RGB2Pixel(hdc, 0, 0, 200));
        FillBox(hdc, 0, 0, 1004, 570);
        ReceiveProgramUpdate(hdc);
        EndPaint(hDlg, hdc);
        EndDialog(hDlg, 0);
        return 0;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}
