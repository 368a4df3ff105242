// Drawing: device contexts, colours, lines, boxes, text, fonts and bitmaps.
// Coordinates are in the DC's own space (a window's client area, or a
// memory DC's surface); everything is clipped to what the DC may touch.
#pragma once

#include "cart/gui/GuiTypes.h"

#include <cstddef>

class CDeviceContext;
using HDC = CDeviceContext*;
// The whole screen, above every window.
extern const HDC HDC_SCREEN;
constexpr HDC HDC_INVALID = nullptr;

struct LOGFONT;
using PLOGFONT = LOGFONT*;

struct GAL_Color {
    uint8_t r, g, b, a;
};
using RGB = GAL_Color;

// ---- Colours and attributes ---------------------------------------------------

gal_pixel RGB2Pixel(HDC hdc, uint8_t r, uint8_t g, uint8_t b);
void Pixel2RGB(HDC hdc, gal_pixel pixel, uint8_t* r, uint8_t* g, uint8_t* b);

inline constexpr int DC_ATTR_BK_COLOR = 0;
inline constexpr int DC_ATTR_PEN_COLOR = 1;
inline constexpr int DC_ATTR_BRUSH_COLOR = 2;
inline constexpr int DC_ATTR_TEXT_COLOR = 3;
inline constexpr int DC_ATTR_BK_MODE = 4;
inline constexpr int DC_ATTR_TAB_STOP = 5;
inline constexpr int DC_ATTR_CHAR_EXTRA = 6;
inline constexpr int DC_ATTR_ALINE_EXTRA = 7;
inline constexpr int DC_ATTR_BLINE_EXTRA = 8;
inline constexpr int DC_ATTR_PEN_WIDTH = 9;
inline constexpr int BM_TRANSPARENT = 1;
inline constexpr int BM_OPAQUE = 0;
// Results: the attribute's old value.
uint32_t SetDCAttr(HDC hdc, int attr, uint32_t value);
uint32_t GetDCAttr(HDC hdc, int attr);
inline gal_pixel SetBkColor(HDC hdc, gal_pixel c)
{
    return SetDCAttr(hdc, DC_ATTR_BK_COLOR, c);
}
inline gal_pixel SetPenColor(HDC hdc, gal_pixel c)
{
    return SetDCAttr(hdc, DC_ATTR_PEN_COLOR, c);
}
inline gal_pixel SetBrushColor(HDC hdc, gal_pixel c)
{
    return SetDCAttr(hdc, DC_ATTR_BRUSH_COLOR, c);
}
inline gal_pixel SetTextColor(HDC hdc, gal_pixel c)
{
    return SetDCAttr(hdc, DC_ATTR_TEXT_COLOR, c);
}
inline int SetBkMode(HDC hdc, int mode)
{
    return static_cast<int>(SetDCAttr(hdc, DC_ATTR_BK_MODE, mode));
}
inline gal_pixel GetBkColor(HDC hdc)
{
    return GetDCAttr(hdc, DC_ATTR_BK_COLOR);
}
inline gal_pixel GetPenColor(HDC hdc)
{
    return GetDCAttr(hdc, DC_ATTR_PEN_COLOR);
}
inline gal_pixel GetBrushColor(HDC hdc)
{
    return GetDCAttr(hdc, DC_ATTR_BRUSH_COLOR);
}
inline gal_pixel GetTextColor(HDC hdc)
{
    return GetDCAttr(hdc, DC_ATTR_TEXT_COLOR);
}
inline unsigned SetPenWidth(HDC hdc, unsigned w)
{
    return SetDCAttr(hdc, DC_ATTR_PEN_WIDTH, w);
}

// ---- Clipping ------------------------------------------------------------------

// Narrows the DC's clip region to the rectangle (DC coordinates).
void ClipRectIntersect(HDC hdc, const RECT* rect);
// Excludes a rectangle from the clip region.
void ExcludeClipRect(HDC hdc, const RECT* rect);
// Resets the clip region to everything the DC may touch.
void SelectClipRect(HDC hdc, const RECT* rect);
// Results: the bounding box of the clip region.
void GetClipBox(HDC hdc, RECT* rect);

// ---- Primitives (pen for lines, brush for boxes) ---------------------------------

void SetPixel(HDC hdc, int x, int y, gal_pixel pixel);
gal_pixel GetPixel(HDC hdc, int x, int y);
void FillBox(HDC hdc, int x, int y, int w, int h);
void MoveTo(HDC hdc, int x, int y);
void LineTo(HDC hdc, int x, int y);
// The outline from (x0, y0) to (x1, y1), both corners included.
void Rectangle(HDC hdc, int x0, int y0, int x1, int y1);
void FocusRect(HDC hdc, int x0, int y0, int x1, int y1);
void Circle(HDC hdc, int cx, int cy, int r);
void FillCircle(HDC hdc, int cx, int cy, int r);

// ---- Memory DCs and copies ----------------------------------------------------------

// A memory DC as large as hdc's area (or w x h). Results: HDC_INVALID on failure.
HDC CreateCompatibleDC(HDC hdc);
HDC CreateCompatibleDCEx(HDC hdc, int w, int h);
HDC CreateMemDC(int w, int h);
void DeleteCompatibleDC(HDC hdc);
inline void DeleteMemDC(HDC hdc)
{
    DeleteCompatibleDC(hdc);
}
// Copies a block; w or h <= 0 means the whole source DC.
void BitBlt(HDC src, int sx, int sy, int sw, int sh, HDC dst, int dx, int dy, DWORD rop);
void StretchBlt(HDC src, int sx, int sy, int sw, int sh, HDC dst, int dx, int dy, int dw, int dh, DWORD rop);

// ---- Text -------------------------------------------------------------------------

inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_EXPANDTABS = 0x0040;
inline constexpr UINT DT_TABSTOP = 0x0080;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;
inline constexpr UINT DT_EDITCONTROL = 0x2000;
// Draws UTF-8 text (count bytes, -1: up to the terminator) in rect.
// DT_CALCRECT only measures: rect gets the text's extent.
// Results: the height of the drawn text.
int DrawText(HDC hdc, const char* text, int count, RECT* rect, UINT format);
// Results: the width drawn.
int TextOut(HDC hdc, int x, int y, const char* text);
int TextOutLen(HDC hdc, int x, int y, const char* text, int len);
void GetTextExtent(HDC hdc, const char* text, int len, SIZE* size);
int GetFontHeight(HDC hdc);
int GetMaxFontWidth(HDC hdc);

// ---- Fonts ------------------------------------------------------------------------

#define FONT_TYPE_NAME_ALL "*"
#define FONT_TYPE_NAME_SCALE_TTF "ttf"
#define FONT_WEIGHT_REGULAR 'r'
#define FONT_WEIGHT_BOLD 'b'
#define FONT_SLANT_ROMAN 'r'
#define FONT_FLIP_NIL 'n'
#define FONT_OTHER_NIL 'n'
#define FONT_UNDERLINE_NONE 'n'
#define FONT_STRUCKOUT_NONE 'n'
#define FONT_SETWIDTH_NORMAL 'n'
#define FONT_SPACING_CHARCELL 'c'
#define FONT_CHARSET_UTF8 "UTF-8"
#define FONT_CHARSET_GB2312 "GB2312"

struct LOGFONT {
    char type[16];
    char family[32];
    char charset[16];
    char weight;
    int size;    // pixel height of the em square
    int ascent;  // pixels above the base line
    int descent; // pixels below it
    void* face;  // the toolkit's font chain
};

// Results: a font (release it with DestroyLogFont); the system font's
// faces when the family is unknown. Text is always UTF-8: the charset is
// kept for the screens that name one.
PLOGFONT CreateLogFont(const char* type, const char* family, const char* charset, char weight, char slant, char flip,
                       char other, char underline, char struckout, int size, int rotation);
// "type-family-style-width-height-charset", e.g. "ttf-song-rrncnn-20-20-UTF-8".
PLOGFONT CreateLogFontByName(const char* fontName);
void DestroyLogFont(PLOGFONT font);
inline constexpr int SYSLOGFONT_DEFAULT = 0;
inline constexpr int SYSLOGFONT_CAPTION = 1;
inline constexpr int SYSLOGFONT_CONTROL = 2;
PLOGFONT GetSystemFont(int which);
PLOGFONT SelectFont(HDC hdc, PLOGFONT font);
PLOGFONT GetCurFont(HDC hdc);

// ---- Bitmaps ------------------------------------------------------------------------

inline constexpr uint8_t BMP_TYPE_NORMAL = 0x00;
inline constexpr uint8_t BMP_TYPE_COLORKEY = 0x10;
struct BITMAP {
    uint8_t bmType;
    uint8_t bmBitsPerPixel; // always 32 once loaded
    uint8_t bmBytesPerPixel;
    uint8_t bmAlpha;
    gal_pixel bmColorKey;
    int bmWidth;
    int bmHeight;
    int bmPitch;
    uint8_t* bmBits; // 0x00RRGGBB words, bmPitch bytes a line
};
using PBITMAP = BITMAP*;

inline constexpr int ERR_BMP_OK = 0;
inline constexpr int ERR_BMP_IMAGE_TYPE = -1;
inline constexpr int ERR_BMP_UNKNOWN_TYPE = -2;
inline constexpr int ERR_BMP_CANT_READ = -3;
inline constexpr int ERR_BMP_CANT_SAVE = -4;
inline constexpr int ERR_BMP_NOT_SUPPORTED = -5;
inline constexpr int ERR_BMP_MEM = -6;
inline constexpr int ERR_BMP_LOAD = -7;
inline constexpr int ERR_BMP_FILEIO = -8;
inline constexpr int ERR_BMP_OTHER = -9;
inline constexpr int ERR_BMP_ERROR_SOURCE = -10;
// Windows BMP pictures (1, 4, 8, 16, 24, 32 bits; uncompressed, RLE4 or
// RLE8, bottom-up or top-down). Damaged or truncated data is refused.
// Results: ERR_BMP_OK; ERR_BMP_FILEIO when the file cannot be read;
// ERR_BMP_UNKNOWN_TYPE when it is no BMP; ERR_BMP_LOAD for damaged data;
// ERR_BMP_NOT_SUPPORTED; ERR_BMP_MEM.
int LoadBitmapFromFile(HDC hdc, PBITMAP bmp, const char* fileName);
int LoadBitmapFromMem(HDC hdc, PBITMAP bmp, const void* data, size_t size, const char* ext);
inline int LoadBitmap(HDC hdc, PBITMAP bmp, const char* fileName)
{
    return LoadBitmapFromFile(hdc, bmp, fileName);
}
void UnloadBitmap(PBITMAP bmp);
// Draws the picture stretched into the box; w or h 0 means its own size.
BOOL FillBoxWithBitmap(HDC hdc, int x, int y, int w, int h, const BITMAP* bmp);
// Draws part of a picture (bx, by, bw, bh) at (x, y) unscaled.
BOOL FillBoxWithBitmapPart(HDC hdc, int x, int y, int w, int h, int bw, int bh, const BITMAP* bmp, int xo, int yo);
