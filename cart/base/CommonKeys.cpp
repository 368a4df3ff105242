#include "cart/base/CommonKeys.h"

#include <atomic>

namespace {

// Set once at start-up; read by every dialog's key-up.
std::atomic<CommonKeyHandler> g_handler {nullptr};

} // namespace

void SetCommonKeyHandler(CommonKeyHandler handler)
{
    g_handler = handler;
}

bool HandleCommonKeyUp(HWND hDlg, WPARAM wParam, LPARAM lParam, int& mark)
{
    const CommonKeyHandler handler = g_handler;
    return handler != nullptr && handler(hDlg, wParam, lParam, mark);
}
