#pragma once

// The colour picker's palette: 19 columns by 12 rows of 9-pixel cells on a
// black grid (greys in column 0, the 216 colours of the six-step cube in
// columns 1 to 18), a bottom bar with the current colour and its hex text.
// Colours are Windows colour values, 0x00BBGGRR, as the settings store them.

#include <cstdint>
#include <string>

using ColourRef = uint32_t; // 0x00BBGGRR

inline constexpr int kPaletteWidth_px = 191;
inline constexpr int kPaletteHeight_px = 150;
inline constexpr int kPaletteColumns = 19;
inline constexpr int kPaletteRows = 12;
inline constexpr int kPaletteCellPitch_px = 10; // a 9-pixel cell and a grid line
inline constexpr int kPaletteGridHeight_px = kPaletteRows * kPaletteCellPitch_px;
// The more-colours button in the bottom bar.
inline constexpr int kMoreButtonX_px = 167;
inline constexpr int kMoreButtonY_px = 126;
inline constexpr int kMoreButtonSize_px = 16;

constexpr ColourRef MakeColourRef(int red, int green, int blue)
{
    return static_cast<ColourRef>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
constexpr int RedOf(ColourRef c)
{
    return static_cast<int>(c & 0xFF);
}
constexpr int GreenOf(ColourRef c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int BlueOf(ColourRef c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}

// Results: the colour of the cell; black for a cell outside the grid.
ColourRef PaletteCellColour(int column, int row);
// Results: the colour of cell index (row * 19 + column); black outside.
ColourRef PaletteIndexColour(int index);

// Results: the cell index under a point of the palette's client area, or -1
// on a grid line, below the grid or outside the palette.
int PaletteHitTest(int x, int y);

// Results: true when the point lies on the more-colours button.
bool OnMoreColoursButton(int x, int y);

// Results: the palette's top-left corner on a screen of the given size for a
// button whose left edge and bottom edge are given (screen coordinates).
void PlacePalette(int buttonLeft, int buttonBottom, int screenWidth, int screenHeight, int& x, int& y);

// Results: "#" and the colour as six upper-case hex digits, red first.
std::string ColourHexText(ColourRef colour);
