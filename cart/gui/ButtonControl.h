// "button": push buttons (plain and default), check boxes and radio
// buttons (plain or automatic, optionally push-like). A push-style button
// without a picture of its own (BS_BITMAP with the BITMAP* in the
// additional data) is painted with the loaded skins, else with a frame.
// A click (pointer released inside, or Space or Enter released after
// being pressed) reports BN_CLICKED; automatic check boxes toggle first,
// automatic radio buttons check themselves and clear their group.
#pragma once

#include "cart/gui/Control.h"

class CButtonControl : public CControl {
public:
    static std::unique_ptr<CControl> Create(HWND hwnd);

    LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Push-style: push buttons and push-like check and radio buttons.
    static bool IsPushStyle(DWORD style);

protected:
    void Paint(HWND hwnd, HDC hdc) override;

private:
    void Click(HWND hwnd);
    void SetPushed(HWND hwnd, bool pushed);
    void ClearRadioGroup(HWND hwnd);
    void PaintPush(HWND hwnd, HDC hdc, const RECT& r, DWORD style);
    void PaintMark(HWND hwnd, HDC hdc, const RECT& r, DWORD style);

    int m_check = BST_UNCHECKED;
    bool m_pushed = false;
    const BITMAP* m_image = nullptr;
};
