/*
 * Draws a text, a picture or a group frame as the style bits in SS_TYPEMASK select, and reports
 * taps through Notify. Create returns a control without a picture; MSG_CREATE or STM_SETIMAGE
 * supplies m_image, which Paint reads. The picture is borrowed and not freed here, so it must stay
 * valid while the control shows it.
 */
#include "cart/gui/StaticControl.h"

#include "cart/gui/ControlDrawing.h"

std::unique_ptr<CControl> CStaticControl::Create(HWND)
{
    return std::make_unique<CStaticControl>();
}

LRESULT CStaticControl::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD style = GetWindowStyle(hwnd);
    switch (message) {
    case MSG_CREATE:
        if ((style & SS_TYPEMASK) == SS_BITMAP)
            m_image = reinterpret_cast<const BITMAP*>(GetWindowAdditionalData(hwnd));
        return 0;
    case STM_SETIMAGE: {
        // The old pointer goes back to the sender, which may still have to free it.
        const BITMAP* old = m_image;
        m_image = reinterpret_cast<const BITMAP*>(wParam);
        Redraw(hwnd);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
        return reinterpret_cast<LRESULT>(m_image);
    case MSG_GETDLGCODE:
        return DLGC_STATIC;
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
        // A disabled control, or one without SS_NOTIFY, swallows the tap.
        if ((style & SS_NOTIFY) && IsWindowEnabled(hwnd))
            Notify(hwnd, message == MSG_LBUTTONDOWN ? STN_CLICKED : STN_DBLCLK);
        return 0;
    default:
        return CControl::OnMessage(hwnd, message, wParam, lParam);
    }
}

void CStaticControl::Paint(HWND hwnd, HDC hdc)
{
    RECT r = Client(hwnd);
    DWORD style = GetWindowStyle(hwnd);
    DWORD type = style & SS_TYPEMASK;
    if (type == SS_BITMAP) {
        if (!m_image)
            return;
        if (style & SS_CENTERIMAGE)
            FillBoxWithBitmap(hdc, (RECTW(r) - m_image->bmWidth) / 2, (RECTH(r) - m_image->bmHeight) / 2, 0, 0,
                              m_image);
        else
            FillBoxWithBitmap(hdc, 0, 0, RECTW(r), RECTH(r), m_image);
        return;
    }
    std::string text = GetWindowTextString(hwnd);
    SetBkMode(hdc, BM_TRANSPARENT);
    SetTextColor(hdc, IsWindowEnabled(hwnd) ? PIXEL_black : kDisabledTextColor);
    if (type == SS_GROUPBOX) {
        int half = GetFontHeight(hdc) / 2;
        SetPenColor(hdc, kShadowColor);
        // The top edge runs at half the font height, behind the caption, so the background box
        // must be painted after the frame and before the text. A caption 40 pixels wide at x = 10
        // gets a gap from 8 to 51, two pixels spare on each side.
        Rectangle(hdc, 0, half, r.right - 1, r.bottom - 1);
        SIZE size;
        GetTextExtent(hdc, text.c_str(), -1, &size);
        SetBrushColor(hdc, GetWindowBkColor(hwnd));
        FillBox(hdc, 8, 0, size.cx + 4, size.cy);
        TextOut(hdc, 10, 0, text.c_str());
        return;
    }
    UINT format = DT_NOPREFIX;
    if (type == SS_CENTER)
        format |= DT_CENTER;
    else if (type == SS_RIGHT)
        format |= DT_RIGHT;
    if (type == SS_SIMPLE || (style & SS_NOWORDWRAP))
        format |= DT_SINGLELINE;
    else
        format |= DT_WORDBREAK;
    DrawText(hdc, text.c_str(), -1, &r, format);
}
