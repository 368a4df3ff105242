/*
 * Computes the palette's colours, hit tests, placement and hex text from plain integers, without
 * drawing. PaletteHitTest turns a point into a cell index, which PaletteIndexColour splits back
 * into column and row for PaletteCellColour.
 */
#include "workstation/controls/ColorPalette.h"

#include <cstdio>

namespace {

constexpr int kGreys[kPaletteRows] = {255, 232, 209, 186, 163, 140, 117, 94, 71, 48, 23, 0};

} // namespace

ColourRef PaletteCellColour(int column, int row)
{
    if (column < 0 || column >= kPaletteColumns || row < 0 || row >= kPaletteRows)
        return 0;
    if (column == 0)
        return MakeColourRef(kGreys[row], kGreys[row], kGreys[row]);
    const int half = row / 6;
    // Each half of six rows holds 108 of the 216 cube colours, so n runs from 0 to 215 and its
    // base-6 digits are red, green and blue. Column 8, row 7 gives n = 108 + 42 + 1 = 151, digits
    // 4, 1, 1, so the colour is (204, 51, 51).
    const int n = 108 * half + 6 * (column - 1) + (row - 6 * half);
    return MakeColourRef(51 * (n / 36), 51 * ((n / 6) % 6), 51 * (n % 6));
}

ColourRef PaletteIndexColour(int index)
{
    if (index < 0 || index >= kPaletteColumns * kPaletteRows)
        return 0;
    return PaletteCellColour(index % kPaletteColumns, index / kPaletteColumns);
}

int PaletteHitTest(int x, int y)
{
    if (x < 0 || y < 0 || x >= kPaletteColumns * kPaletteCellPitch_px || y >= kPaletteGridHeight_px)
        return -1;
    // The grid lines lie on the last pixel of every pitch.
    if (x % kPaletteCellPitch_px == kPaletteCellPitch_px - 1 || y % kPaletteCellPitch_px == kPaletteCellPitch_px - 1)
        return -1;
    return (y / kPaletteCellPitch_px) * kPaletteColumns + x / kPaletteCellPitch_px;
}

bool OnMoreColoursButton(int x, int y)
{
    return x >= kMoreButtonX_px && x < kMoreButtonX_px + kMoreButtonSize_px && y >= kMoreButtonY_px &&
           y < kMoreButtonY_px + kMoreButtonSize_px;
}

void PlacePalette(int buttonLeft, int buttonBottom, int screenWidth, int screenHeight, int& x, int& y)
{
    x = buttonLeft;
    y = buttonBottom - 1;
    if (x + kPaletteWidth_px > screenWidth)
        x = screenWidth - kPaletteWidth_px;
    // Tested last, so on a screen narrower than the palette the left edge stays visible.
    if (x < 0)
        x = 0;
    if (y + kPaletteHeight_px > screenHeight)
        y -= kPaletteHeight_px;
}

std::string ColourHexText(ColourRef colour)
{
    // Room for "#", six digits and the terminating null.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", RedOf(colour), GreenOf(colour), BlueOf(colour));
    return text;
}
