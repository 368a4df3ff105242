#include "cart/acquisition/AcquisitionStart.h"

#include "cart/base/InputCodes.h"
#include "cart/base/PlaceholderScreen.h"

namespace {

LRESULT GatherDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The low-power state ends the recording; the main screen then shows
    // the power-off screen.
    if (message == MSG_KEYUP && LOWORD(wParam) == kScanQ) {
        EndDialog(hDlg, 10);
        return 0;
    }
    return PlaceholderDlgProc(hDlg, message, wParam, lParam);
}

} // namespace

int StartGatherDialog(HWND owner, PatientInfo* patient)
{
    (void)patient;
    DLGTEMPLATE dialog {WS_NONE, WS_EX_NONE, 8, 0, 1006, 600, "Gather", nullptr, nullptr, 0, nullptr, 0};
    return DialogBoxIndirectParam(&dialog, owner, GatherDlgProc, 0);
}
