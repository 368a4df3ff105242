/*
 * Widens a window to hold its widest text plus chrome, and narrows it again when the texts get
 * shorter. Each fit starts from m_placed, the rectangle the window had before widening, so widths
 * don't build up from fit to fit.
 */
#include "cart/gui/SelectorWidth.h"

#include "cart/gui/Gui.h"

#include <algorithm>

namespace {

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

void CSelectorWidth::Fit(HWND hwnd, const std::vector<std::string>& texts, int chrome)
{
    RECT now;
    if (!GetWindowRect(hwnd, &now))
        return;
    // Moved or sized by its dialog since the last fit: that is its place now.
    if (!m_hasFitted || !SameRect(now, m_fitted))
        m_placed = now;

    int widest = 0;
    HDC probe = CreateMemDC(1, 1);
    if (probe != HDC_INVALID) {
        SelectFont(probe, GetWindowFont(hwnd));
        for (const std::string& text : texts) {
            SIZE extent {0, 0};
            GetTextExtent(probe, text.c_str(), -1, &extent);
            widest = std::max(widest, static_cast<int>(extent.cx));
        }
        DeleteMemDC(probe);
    }

    RECT fitted = m_placed;
    const int needed = widest + chrome;
    if (needed > RECTW(m_placed)) {
        fitted.right = fitted.left + needed;
        RECT parent {0, 0, 0, 0};
        GetClientRect(GetParent(hwnd), &parent);
        if (fitted.right > parent.right) {
            // Shifts left to end at the parent's right edge: left 50, needed 160 and parent right
            // 180 give 20 to 180. A window wider than the parent starts at 0 and runs past that
            // edge.
            fitted.left = std::max(0, static_cast<int>(parent.right) - needed);
            fitted.right = fitted.left + needed;
        }
    }
    m_fitted = fitted;
    m_hasFitted = true;
    if (!SameRect(fitted, now))
        MoveWindow(hwnd, fitted.left, fitted.top, RECTW(fitted), RECTH(fitted), TRUE);
}
