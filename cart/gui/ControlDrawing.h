// Drawing shared by the controls: frames, the drop arrow, the theme's
// colours.
#pragma once

#include "cart/gui/GuiDraw.h"

#include <string>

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
// A selector's shown choice: one line in its box, aligned by format (DT_LEFT,
// DT_CENTER or DT_RIGHT). A text that fits is not clipped to the box, so
// that a glyph reaching a pixel or two past its advance (the hook of a J)
// shows in the margin beside it; one that does not fit stays in the box.
void DrawChoiceText(HDC hdc, const std::string& text, const RECT& box, UINT format);
