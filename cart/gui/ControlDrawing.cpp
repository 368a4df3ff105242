#include "cart/gui/ControlDrawing.h"

#include <algorithm>

gal_pixel WindowElementColor(int index)
{
    static const gal_pixel kElements[] = {MakePixel(229, 241, 251), MakePixel(220, 245, 225)};
    return kElements[index == 1 ? 1 : 0];
}

void DrawRaisedFrame(HDC hdc, const RECT& r)
{
    int x0 = r.left, y0 = r.top, x1 = r.right - 1, y1 = r.bottom - 1;
    SetPenColor(hdc, kLightColor);
    MoveTo(hdc, x0, y1 - 1);
    LineTo(hdc, x0, y0);
    LineTo(hdc, x1 - 1, y0);
    SetPenColor(hdc, kDarkShadowColor);
    MoveTo(hdc, x0, y1);
    LineTo(hdc, x1, y1);
    LineTo(hdc, x1, y0);
    SetPenColor(hdc, kShadowColor);
    MoveTo(hdc, x0 + 1, y1 - 1);
    LineTo(hdc, x1 - 1, y1 - 1);
    LineTo(hdc, x1 - 1, y0 + 1);
}

void DrawSunkenFrame(HDC hdc, const RECT& r)
{
    int x0 = r.left, y0 = r.top, x1 = r.right - 1, y1 = r.bottom - 1;
    SetPenColor(hdc, kShadowColor);
    MoveTo(hdc, x0, y1 - 1);
    LineTo(hdc, x0, y0);
    LineTo(hdc, x1 - 1, y0);
    SetPenColor(hdc, kDarkShadowColor);
    MoveTo(hdc, x0 + 1, y1 - 2);
    LineTo(hdc, x0 + 1, y0 + 1);
    LineTo(hdc, x1 - 2, y0 + 1);
    SetPenColor(hdc, kLightColor);
    MoveTo(hdc, x0, y1);
    LineTo(hdc, x1, y1);
    LineTo(hdc, x1, y0);
}

void DrawSpinArrow(HDC hdc, const RECT& r, bool up, gal_pixel color)
{
    int size = std::max(2, std::min(RECTW(r), RECTH(r)) / 3);
    int cx = (r.left + r.right) / 2;
    int cy = (r.top + r.bottom) / 2 - size / 2;
    gal_pixel old = SetBrushColor(hdc, color);
    for (int i = 0; i < size; ++i) {
        int half = up ? i : size - 1 - i;
        FillBox(hdc, cx - half, cy + i, 2 * half + 1, 1);
    }
    SetBrushColor(hdc, old);
}

void DrawDropArrow(HDC hdc, const RECT& r, gal_pixel color)
{
    DrawSpinArrow(hdc, r, false, color);
}
