// "static": text (left, centred, right; wrapped unless SS_NOWORDWRAP or
// SS_SIMPLE), a picture (SS_BITMAP, the BITMAP* in the additional data or
// set with STM_SETIMAGE) or a group frame. With SS_NOTIFY a tap reports
// STN_CLICKED (STN_DBLCLK for a double tap).
#pragma once

#include "cart/gui/Control.h"

class CStaticControl : public CControl {
public:
    static std::unique_ptr<CControl> Create(HWND hwnd);

    LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void Paint(HWND hwnd, HDC hdc) override;

private:
    const BITMAP* m_image = nullptr;
};
