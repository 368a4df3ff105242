// Drawing helpers shared by the cart's screens: the title bar, the dotted
// grid behind waves, the archive's free-space gauge, the battery icon and
// the labels of the network sync settings.
#pragma once

#include "cart/gui/Gui.h"

#include <string>

// Fills the title bar inside (left, top)-(right, bottom) with its blue
// shading and a dark grey line along the bottom.
void DrawTitleBar(HDC hdc, int left, int top, int right, int bottom);

// The grid behind waves (only when the backgroudsquare setting is 0):
// lines every 20 pixels, the horizontal ones offset by 6.
void DrawGrid(HDC hdc, int x0, int x1, int y0, int y1);

// The archive's free-space gauge; the main screen's stands 8 pixels
// further right.
void DrawStorageBar(HDC hdc);
void DrawStorageBarMain(HDC hdc);

// The used part of the gauge: its right end for a bar starting at
// startX, and whether it shows red (less than 15 % free). A file system
// that could not be measured (total 0) shows nothing used.
struct StorageGauge {
    int endX;
    bool low;
};
StorageGauge MeasureStorageGauge(unsigned totalKiB, unsigned freeKiB, int startX);

// The battery icon of a state 0..6 (5, charging, has no picture).
void DrawBatteryIcon(HDC hdc, int state);

// The four labels of the network sync settings; with allRows 0 only the
// first, the other rows blanked.
void DrawDavaLabels(HDC hdc, gal_pixel textColor, int allRows);

// The blue of title bar line i (0..27).
int TitleBarBlue(int line);

// A language text with its two-character sequences backslash-n turned into
// line breaks, for drawing.
std::string WithLineBreaks(const char* text);

// Draws a language text with DrawText, its backslash-n sequences as line
// breaks. Results: DrawText's.
int DrawLanguageText(HDC hdc, const char* text, RECT* rect, UINT format);

// Text centred on one line, transparent, in the colour given (titles).
void DrawCentredLine(HDC hdc, const char* text, RECT box, gal_pixel color);

// The cart's small notice dialog of 316 x 195 pixels: its outline, the
// title bar with the title, the body text (backslash-n sequences as line
// breaks) in its colour with the DrawText format given, and the line above
// the buttons. A null body draws none.
void DrawNoticeDialog(HDC hdc, const char* title, const char* body, gal_pixel bodyColor, UINT bodyFormat);
