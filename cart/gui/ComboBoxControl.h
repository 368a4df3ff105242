// "combobox": a drop-down list (CBS_DROPDOWNLIST: a tap opens the list,
// choosing another item reports CBN_SELCHANGE) or a spin box
// (CBS_SPINLIST: the arrows at the right step through the items, or with
// CBS_AUTOSPIN through the numbers of a range, shown with a format;
// CBS_AUTOLOOP wraps). A tap outside the arrows reports CBN_CLICKED.
#pragma once

#include "cart/gui/Control.h"
#include "cart/gui/SelectorWidth.h"
#include "cart/gui/TextItems.h"

#include <string>
#include <vector>

class CComboBoxControl : public CControl {
public:
    static std::unique_ptr<CControl> Create(HWND hwnd);

    LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Results: true when format holds exactly one integer conversion (and
    // any number of "%%"), so it is safe to print one int with it.
    static bool IsIntegerFormat(const std::string& format);

protected:
    void Paint(HWND hwnd, HDC hdc) override;

private:
    bool IsSpin(HWND hwnd) const;
    bool IsAutoSpin(HWND hwnd) const;
    std::string Shown(HWND hwnd) const;
    // Steps the value or the selection; up: towards larger. Results: true
    // when it changed.
    bool Spin(HWND hwnd, bool up, int steps);
    void Open(HWND hwnd);
    RECT ArrowArea(HWND hwnd) const;
    // Where the shown text goes.
    RECT TextBox(HWND hwnd) const;
    // Widens the box when one of its items (or numbers) would not show whole.
    void FitWidth(HWND hwnd);

    CTextItems m_items;
    CSelectorWidth m_width;
    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    int m_step = 1;
    int m_page = 5;
    std::string m_format = "%d";
};
