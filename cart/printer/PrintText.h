// Text for the print bitmap: a string rendered with the printer font into
// a 1-bit image of columns, the layout textout places.
//
// The image is width columns of ceil(height / 8) bytes; height is the cell
// height rounded up to a multiple of 8 (32 dots for the main font). Dot
// q of a column (q counted from the most significant bit of its first
// byte) is the q-th dot up from the cell's bottom, so that textout, which
// puts the first byte nearest the paper's bottom edge, prints upright text
// in column order and, reading the last byte's low bit as the top row,
// upright text in row order. Every character cell is a whole number of
// bytes wide (a monospaced face of 16-dot Latin cells).
#pragma once

#include <cstdint>

// Results: a malloc'd image the caller owns (textout frees it), with width
// and height; null (both 0) for empty text or when no font can be opened.
uint8_t* GetPrintTextBitmap(const char* text, int* width, int* height);

// The pixel size of the printer font (tests and the label layouts).
inline constexpr int kPrintFontCell = 32;

// The columns a label's image is emboldened by (textbold) for the
// interface language's character set: one for Cyrillic ("ISO8859-5"),
// none for other scripts, whose strokes would run together.
int PrintTextBold(const char* charset);
