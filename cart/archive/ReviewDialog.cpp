/*
 * Opens the review dialog without controls over the given owner window.
 */
#include "cart/archive/ArchiveScreens.h"

int ReviewDialog(HWND owner)
{
    DLGTEMPLATE dialog {WS_NONE, WS_EX_NONE, 8, 0, 1009, 600, "Review", nullptr, nullptr, 0, nullptr, 0};
    return DialogBoxIndirectParam(&dialog, owner, ReviewDlgProc, 0);
}
