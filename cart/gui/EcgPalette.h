// The cart's 256-colour palette file: 768 bytes, 256 entries of red,
// green and blue, entry 0 first.
#pragma once

#include "cart/gui/GuiDraw.h"

#include <string>

// Only for depth 8: fills entries (256) from "./ecg.act". Results: 0 when
// the palette was loaded; -1 otherwise (the entries keep their values).
int LoadEcgPalette(GAL_Color* entries, int bitsPerPixel);
int LoadEcgPaletteFrom(const std::string& path, GAL_Color* entries, int bitsPerPixel);
