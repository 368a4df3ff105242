/*
 * Holds one window handle in an atomic, so a late clear by an old window cannot erase a newer one.
 */
#include "cart/base/GatherWindow.h"

#include <atomic>

namespace {

std::atomic<HWND> g_gather {HWND_NULL};

} // namespace

void SetGatherWindow(HWND window)
{
    g_gather = window;
}

void ClearGatherWindow(HWND window)
{
    HWND expected = window;
    g_gather.compare_exchange_strong(expected, HWND_NULL);
}

HWND GatherWindow()
{
    return g_gather.load();
}
