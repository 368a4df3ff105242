#include "cart/base/CommonKeys.h"

#include "cart/gui/Gui.h"

// The handler lives in the toolkit, which also runs it for every dialog
// that leaves a key-up to the default dialog procedure.
void SetCommonKeyHandler(CommonKeyHandler handler)
{
    SetDialogKeyUpHook(handler);
}

bool HandleCommonKeyUp(HWND hDlg, WPARAM wParam, LPARAM lParam, int& mark)
{
    const CommonKeyHandler handler = GetDialogKeyUpHook();
    return handler != nullptr && handler(hDlg, wParam, lParam, mark);
}
