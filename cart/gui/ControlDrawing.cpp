/*
 * Draws the frames, arrows and choice text that the controls share, working only from the
 * rectangle and colours passed in. Both frames are one bevel with the colours swapped, and both
 * arrows are one triangle routine.
 */
#include "cart/gui/ControlDrawing.h"

#include <algorithm>

gal_pixel WindowElementColor(int index)
{
    static const gal_pixel kElements[] = {MakePixel(229, 241, 251), MakePixel(220, 245, 225)};
    return kElements[index == 1 ? 1 : 0];
}

namespace {

// Two-pixel bevel: the outer top-left and bottom-right edges, then the
// inner ones.
void DrawBevel(HDC hdc, const RECT& r, gal_pixel outerTopLeft, gal_pixel outerBottomRight, gal_pixel innerTopLeft,
               gal_pixel innerBottomRight)
{
    // Right and bottom lie just outside the rectangle, so the last pixel drawn is one less.
    int x0 = r.left, y0 = r.top, x1 = r.right - 1, y1 = r.bottom - 1;
    auto corner = [hdc](gal_pixel color, int xa, int ya, int xb, int yb, int xc, int yc) {
        SetPenColor(hdc, color);
        MoveTo(hdc, xa, ya);
        LineTo(hdc, xb, yb);
        LineTo(hdc, xc, yc);
    };
    // The top-left line stops short of the two shared corners, leaving them to the bottom-right
    // colour: in a 10 by 10 box it spans (0,8), (0,0), (8,0).
    corner(outerTopLeft, x0, y1 - 1, x0, y0, x1 - 1, y0);
    corner(outerBottomRight, x0, y1, x1, y1, x1, y0);
    corner(innerTopLeft, x0 + 1, y1 - 2, x0 + 1, y0 + 1, x1 - 2, y0 + 1);
    corner(innerBottomRight, x0 + 1, y1 - 1, x1 - 1, y1 - 1, x1 - 1, y0 + 1);
}

} // namespace

void DrawRaisedFrame(HDC hdc, const RECT& r)
{
    DrawBevel(hdc, r, kLightColor, kDarkShadowColor, kFaceColor, kShadowColor);
}

void DrawSunkenFrame(HDC hdc, const RECT& r)
{
    DrawBevel(hdc, r, kShadowColor, kLightColor, kDarkShadowColor, kFaceColor);
}

void DrawSpinArrow(HDC hdc, const RECT& r, bool up, gal_pixel color)
{
    // A 28 by 15 area gives 5 rows, which are 1, 3, 5, 7 and 9 pixels wide.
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

void DrawChoiceText(HDC hdc, const std::string& text, const RECT& box, UINT format)
{
    SIZE extent {0, 0};
    GetTextExtent(hdc, text.c_str(), -1, &extent);
    RECT r = box;
    // A text exactly as wide as the box still counts as fitting.
    const UINT fits = extent.cx <= RECTW(box) ? DT_NOCLIP : 0;
    DrawText(hdc, text.c_str(), -1, &r, format | fits | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}
