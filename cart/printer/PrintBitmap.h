// The print bitmap: the one monochrome surface every print job draws into
// before its lines go to the thermal recorder (or, in row order, to a USB
// printer page), and the drawing primitives of the layouts.
//
// Rules:
// 1. One job draws at a time (the print task lets only one thread run), so
//    the bitmap and the pen are plain globals without a lock.
// 2. The surface is a zero-filled file "print.tmp" of the cart's private
//    runtime folder, mapped shared; closedraw unmaps and deletes it.
// 3. Column order (thermal): one stored line per x, 104 bytes across the
//    paper; dot (x, y) is bit position p = B - y of line x (B = 8 x bytes a
//    line), most significant bit first, so y counts from the paper's top
//    edge (the end of the head line). Row order (page): line y, bit x.
// 4. No primitive writes outside the bitmap: a dot whose line or bit
//    position does not exist is dropped.
// 5. A label adds its dots to what lies there and keeps nothing from
//    being drawn: it hides no trace, pulse or mark. The layouts place it
//    where none passes (LabelPlacement.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A label's ink: lines x0..x1 and dots y0..y1 (inclusive); empty when
// x1 < x0.
struct LabelBox {
    int x0 = 0;
    int x1 = -1;
    int y0 = 0;
    int y1 = -1;
};

// A label as it was placed: its text and its ink (column order: the lines
// of the bitmap as it stood then).
struct PlacedLabel {
    std::string text;
    LabelBox box;
};

struct DrawBitmap {
    int32_t* size = nullptr; // {width, height}, allocated by initdraw
    int32_t rasterorder = 0; // 0 column order, 1 row order
    int32_t bitsperdot = 1;  // 1, or 8 (one byte a dot)
    uint8_t* bits = nullptr; // the mapped file
    int32_t bytesperline = 0;
    int32_t lines = 0;
    int32_t curx = 0;
    int32_t cury = 0;
    // false: labels take their places but leave no dots, so that a page can
    // be drawn with its traces alone and held against the labelled one;
    // closedraw sets it back.
    bool labelDots = true;
    // Where the labels went (tests and tools): each placed label is added;
    // closedraw sets it back to none.
    std::vector<PlacedLabel>* placedLabels = nullptr;
};

extern DrawBitmap g_drawbmp;
extern int mapfd;
extern int penwidth;
extern int colstep;
extern int textzoom;
extern int textbold;

// Thermal bitmap geometry: a job's bitmap has at least kThermalLines.
inline constexpr int kThermalLines = 13000;
inline constexpr int kThermalDots = 832;
inline constexpr int kThermalLineBytes = 104;

// Creates and maps the bitmap. Results: the mapping; null when the file
// cannot be made, written or mapped (the file is then gone).
uint8_t* initdraw(int width, int height, int bitsperdot);
// Unmaps and deletes the file; back to column order.
void closedraw();
// Lines of the open column-order bitmap (kThermalLines when none is open).
int BitmapLines();
void setrasterorder(int order);
// Column order: the min(n, lines - n) lines from line n move to line 0 and
// every other line is cleared (n = 0 blanks all). Row order: blanks all.
void resetdraw_split(int n);
// Pen width and text column step of a paper-speed index.
struct SpeedPen {
    int penwidth;
    int colstep;
};
SpeedPen SpeedPenOf(int speedIndex);
// Sets them for a paper-speed index. Results: colstep.
int setpenbyspeed(int speedIndex);
void settextzoom(int zoom);

// Horizontal run of len + 1 dots, two dots high.
void mapword(int x, int y, int len);
// Vertical run of len + 1 dots, widened by the pen.
void mapvword(int x, int y, int len);
void drawline(int x1, int y1, int x2, int y2);
void moveto(int x, int y);
void lineto(int x, int y);
void bigdot(int x, int y);
void hatchrect(int x, int y, int w, int h);
// Places a text image (see GetPrintTextBitmap) from line x on over the dots
// y + 1 .. y + height, and frees it (malloc'd).
void textout(uint8_t* image, int x, int y, int width, int height);
// Renders text with the printer font and places it at (x, y).
void outtextxy(const char* text, int x, int y);

// The inked rows (q counted up from the cell's bottom) and columns of a
// text image as the labels print it (emboldened).
struct LabelInk {
    int qLow = -1;
    int qHigh = -1;
    int cFirst = -1;
    int cLast = -1;
    bool Empty() const { return qLow < 0; }
};
LabelInk InkOfLabel(const uint8_t* image, int width, int height);
// Column order: adds the dots of a text image, emboldened as textout does
// it, column c on colstep lines from firstLine + c x colstep (the last on
// at least 4), its bit q at bit position p0 + q (dot B - p0 - q); frees the
// image. A text (the image's own; null for a mark) is noted among the
// placed labels. Results: the ink placed.
LabelBox AddLabelDots(uint8_t* image, int width, int height, int firstLine, int p0, const char* text);
// Places the image of a label's text on the byte rows textout puts it on,
// its ink a quarter of a millimetre after line x (row order: where textout
// puts it), adding its dots; frees the image. Results: the ink placed.
LabelBox PlaceLabel(uint8_t* image, int x, int y, int width, int height, const std::string& text);
// The same for a text.
LabelBox PlaceLabelText(const char* text, int x, int y);

// One dot, as the primitives set it (column order: bit position p of line
// x). Dots outside the bitmap are dropped.
void SetBitmapBit(int line, int position);
// True when bit position p of line x is set (tests and the PNG writer).
bool BitmapBit(int line, int position);
