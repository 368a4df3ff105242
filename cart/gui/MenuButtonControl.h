// "menubutton": a button showing the current item of a list; a tap (or
// Enter) opens the drop-down list, and choosing another item reports
// MBN_CHANGED. Items hold a text and a data word.
#pragma once

#include "cart/gui/Control.h"
#include "cart/gui/SelectorWidth.h"
#include "cart/gui/TextItems.h"

#include <string>
#include <vector>

class CMenuButtonControl : public CControl {
public:
    static std::unique_ptr<CControl> Create(HWND hwnd);

    LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void Paint(HWND hwnd, HDC hdc) override;

private:
    void Open(HWND hwnd);
    // The drop arrow's width and where the current item's text goes.
    static int ArrowWidth(HWND hwnd);
    static RECT TextBox(HWND hwnd);
    // Widens the button when one of its items would not show whole.
    void FitWidth(HWND hwnd);

    CTextItems m_items;
    CSelectorWidth m_width;
    bool m_pushed = false;
};
