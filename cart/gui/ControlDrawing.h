// Drawing shared by the controls: frames, the drop arrow, the theme's
// colours.
#pragma once

#include "cart/gui/GuiDraw.h"

// Face, light and shadow of raised and sunken frames.
constexpr gal_pixel kFaceColor = MakePixel(212, 208, 200);
constexpr gal_pixel kLightColor = PIXEL_lightwhite;
constexpr gal_pixel kShadowColor = PIXEL_darkgray;
constexpr gal_pixel kDarkShadowColor = MakePixel(64, 64, 64);
constexpr gal_pixel kDisabledTextColor = PIXEL_darkgray;
constexpr gal_pixel kSelectionColor = PIXEL_darkblue;

// The toolkit's window-element colours (index 0: the first).
gal_pixel WindowElementColor(int index);

void DrawRaisedFrame(HDC hdc, const RECT& r);
void DrawSunkenFrame(HDC hdc, const RECT& r);
// A down-pointing triangle centred in r.
void DrawDropArrow(HDC hdc, const RECT& r, gal_pixel color);
// An up- or down-pointing triangle centred in r.
void DrawSpinArrow(HDC hdc, const RECT& r, bool up, gal_pixel color);
