// "listbox": a list of text items with one selection; a tap selects
// (LBN_SELCHANGE when it changed, LBN_CLICKED always, LBN_DBLCLK on a
// double tap), Up and Down move the selection and keep it in view, Enter
// reports LBN_ENTER. LBS_SORT keeps the items in order.
#pragma once

#include "cart/gui/Control.h"
#include "cart/gui/TextItems.h"

#include <string>
#include <vector>

class CListBoxControl : public CControl {
public:
    static std::unique_ptr<CControl> Create(HWND hwnd);

    LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void Paint(HWND hwnd, HDC hdc) override;

private:
    int ItemHeight(HWND hwnd);
    int VisibleRows(HWND hwnd);
    void Select(HWND hwnd, int index, bool notify);
    void KeepInView(HWND hwnd);

    CTextItems m_items;
    int m_top = 0;
    int m_itemHeight = 0; // 0: from the font
};
