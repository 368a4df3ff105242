// The drawing calls of GuiDraw.h over CDeviceContext.
#include "cart/gui/DeviceContext.h"
#include "cart/gui/FontEngine.h"
#include "cart/gui/Surface.h"
#include "cart/gui/TextLayout.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The one DC behind HDC_SCREEN. It starts with no surface and a size of 0 by 0 until
// AttachScreenDC gives it one.
CDeviceContext g_screenDC(nullptr, false, POINT {0, 0}, SIZE {0, 0}, CRegion(), HWND_DESKTOP);

// A negative count means the text runs to its terminator. Otherwise count is an upper bound in
// bytes, and an earlier terminator still ends the view, so a count of 10 on "abc" gives 3 bytes.
// The view borrows the caller's memory.
std::string_view TextView(const char* text, int count)
{
    if (!text)
        return {};
    return count < 0 ? std::string_view(text) : std::string_view(text, strnlen(text, static_cast<size_t>(count)));
}

// Cuts a name that is too long for the field and terminates it in either case; null becomes an
// empty name.
void CopyName(char* out, size_t size, const char* in)
{
    std::snprintf(out, size, "%s", in ? in : "");
}

} // namespace

const HDC HDC_SCREEN = &g_screenDC;

gal_pixel RGB2Pixel(HDC, uint8_t r, uint8_t g, uint8_t b)
{
    return MakePixel(r, g, b);
}

// Each output may be null when the caller does not need that channel. Pixel 0x00A54F gives red 0,
// green 165 and blue 79.
void Pixel2RGB(HDC, gal_pixel pixel, uint8_t* r, uint8_t* g, uint8_t* b)
{
    if (r)
        *r = (pixel >> 16) & 0xFF;
    if (g)
        *g = (pixel >> 8) & 0xFF;
    if (b)
        *b = pixel & 0xFF;
}

uint32_t SetDCAttr(HDC hdc, int attr, uint32_t value)
{
    return hdc ? hdc->SetAttr(attr, value) : 0;
}

uint32_t GetDCAttr(HDC hdc, int attr)
{
    return hdc ? hdc->GetAttr(attr) : 0;
}

void ClipRectIntersect(HDC hdc, const RECT* rect)
{
    if (hdc && rect)
        hdc->ClipIntersect(*rect);
}

void ExcludeClipRect(HDC hdc, const RECT* rect)
{
    if (hdc && rect)
        hdc->ClipExclude(*rect);
}

void SelectClipRect(HDC hdc, const RECT* rect)
{
    if (hdc)
        hdc->ClipReset(rect);
}

void GetClipBox(HDC hdc, RECT* rect)
{
    if (hdc && rect)
        *rect = hdc->ClipBox();
}

void SetPixel(HDC hdc, int x, int y, gal_pixel pixel)
{
    if (hdc)
        hdc->Pixel(x, y, pixel);
}

gal_pixel GetPixel(HDC hdc, int x, int y)
{
    return hdc ? hdc->GetPixelAt(x, y) : 0;
}

void FillBox(HDC hdc, int x, int y, int w, int h)
{
    if (hdc)
        hdc->Fill(x, y, w, h, hdc->GetAttr(DC_ATTR_BRUSH_COLOR));
}

void MoveTo(HDC hdc, int x, int y)
{
    if (hdc)
        hdc->SetPenPos(x, y);
}

void LineTo(HDC hdc, int x, int y)
{
    if (!hdc)
        return;
    POINT from = hdc->PenPos();
    hdc->Line(from.x, from.y, x, y, hdc->GetAttr(DC_ATTR_PEN_COLOR));
    hdc->SetPenPos(x, y);
}

void Rectangle(HDC hdc, int x0, int y0, int x1, int y1)
{
    if (hdc)
        hdc->Frame(x0, y0, x1, y1, hdc->GetAttr(DC_ATTR_PEN_COLOR));
}

// Draws a dotted frame whose right and bottom edges belong to it. The corners are put in order
// first because the loops only count upwards.
void FocusRect(HDC hdc, int x0, int y0, int x1, int y1)
{
    if (!hdc)
        return;
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    gal_pixel pen = hdc->GetAttr(DC_ATTR_PEN_COLOR);
    // Every second pixel is set, counted from the left edge: from 0 to 5 that is 0, 2 and 4. The
    // vertical loop below can still set a corner that this one steps over.
    for (int x = x0; x <= x1; x += 2) {
        hdc->Pixel(x, y0, pen);
        hdc->Pixel(x, y1, pen);
    }
    for (int y = y0; y <= y1; y += 2) {
        hdc->Pixel(x0, y, pen);
        hdc->Pixel(x1, y, pen);
    }
}

// Walks one eighth of the circle in whole numbers and mirrors each point eight times. err tells
// whether the next step up stays on the same x or must also move in by one. For r = 3 the points
// are (3,0), (3,1) and (2,2); a radius of 0 sets just the centre.
void Circle(HDC hdc, int cx, int cy, int r)
{
    if (!hdc || r < 0)
        return;
    gal_pixel pen = hdc->GetAttr(DC_ATTR_PEN_COLOR);
    int x = r, y = 0, err = 1 - r;
    while (x >= y) {
        const int pts[8][2] = {{x, y}, {y, x}, {-y, x}, {-x, y}, {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
        for (const auto& p : pts)
            hdc->Pixel(cx + p[0], cy + p[1], pen);
        ++y;
        if (err < 0) {
            err += 2 * y + 1;
        } else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
}

// Fills one row of pixels for each dy, taking the largest dx with dx² + dy² <= r². For r = 3 the
// row widths are 1, 5, 5, 7, 5, 5, 1.
void FillCircle(HDC hdc, int cx, int cy, int r)
{
    if (!hdc || r < 0)
        return;
    gal_pixel brush = hdc->GetAttr(DC_ATTR_BRUSH_COLOR);
    for (int dy = -r; dy <= r; ++dy) {
        int dx = 0;
        while ((dx + 1) * (dx + 1) + dy * dy <= r * r)
            ++dx;
        hdc->Fill(cx - dx, cy + dy, 2 * dx + 1, 1, brush);
    }
}

// Refuses sizes outside 1 to 8192 in either direction before anything is allocated. The DC comes
// from new, so the caller has to give it back through DeleteCompatibleDC.
HDC CreateMemDC(int w, int h)
{
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192)
        return HDC_INVALID;
    auto* surface = new CSurface(w, h);
    CRegion all(surface->Bounds());
    return new CDeviceContext(surface, true, POINT {0, 0}, SIZE {w, h}, all, HWND_NULL);
}

HDC CreateCompatibleDCEx(HDC hdc, int w, int h)
{
    HDC mem = CreateMemDC(w, h);
    if (mem && hdc) {
        // Copies by attribute number, so this relies on the DC_ATTR values from BK_COLOR to
        // PEN_WIDTH being consecutive. A new attribute outside that range would not be carried
        // over.
        for (int attr = DC_ATTR_BK_COLOR; attr <= DC_ATTR_PEN_WIDTH; ++attr)
            mem->SetAttr(attr, hdc->GetAttr(attr));
        mem->SelectFont(hdc->Font());
    }
    return mem;
}

HDC CreateCompatibleDC(HDC hdc)
{
    if (!hdc)
        return HDC_INVALID;
    return CreateCompatibleDCEx(hdc, hdc->Width(), hdc->Height());
}

void DeleteCompatibleDC(HDC hdc)
{
    // The screen DC is a static object and must not reach delete.
    if (hdc && hdc != HDC_SCREEN)
        delete hdc;
}

void BitBlt(HDC src, int sx, int sy, int sw, int sh, HDC dst, int dx, int dy, DWORD)
{
    if (!src || !dst)
        return;
    // If either size is zero or negative, both are replaced by what is left of the source. A 100
    // by 50 source read from (20, 10) gives 80 by 40.
    if (sw <= 0 || sh <= 0) {
        sw = src->Width() - sx;
        sh = src->Height() - sy;
    }
    dst->Blit(*src, sx, sy, sw, sh, dx, dy, sw, sh);
}

void StretchBlt(HDC src, int sx, int sy, int sw, int sh, HDC dst, int dx, int dy, int dw, int dh, DWORD)
{
    if (!src || !dst)
        return;
    // The default applies to the source area alone; dw and dh are passed on as given.
    if (sw <= 0 || sh <= 0) {
        sw = src->Width() - sx;
        sh = src->Height() - sy;
    }
    dst->Blit(*src, sx, sy, sw, sh, dx, dy, dw, dh);
}

int TextOutLen(HDC hdc, int x, int y, const char* text, int len)
{
    if (!hdc || !text)
        return 0;
    return hdc->Text(x, y, TextView(text, len));
}

int TextOut(HDC hdc, int x, int y, const char* text)
{
    return TextOutLen(hdc, x, y, text, -1);
}

// The height is that of the font and does not depend on the text, so null or empty text still
// reports a full line height with a width of 0.
void GetTextExtent(HDC hdc, const char* text, int len, SIZE* size)
{
    if (!size)
        return;
    size->cx = hdc && text ? hdc->TextWidth(TextView(text, len)) : 0;
    size->cy = hdc ? hdc->FontHeight() : 0;
}

int GetFontHeight(HDC hdc)
{
    return hdc ? hdc->FontHeight() : 0;
}

int GetMaxFontWidth(HDC hdc)
{
    if (!hdc)
        return 0;
    CFontChain* chain = hdc->FontChain();
    return chain ? chain->Advance(0x4E2D) : 0; // a full-width character
}

// Splits the text into lines, then either measures them or draws them. All lines share one height:
// the font's plus the extra space above and below. The result is the total height in both cases.
int DrawText(HDC hdc, const char* text, int count, RECT* rect, UINT format)
{
    if (!hdc || !text || !rect)
        return 0;
    std::string_view all = TextView(text, count);
    auto measure = [hdc](std::string_view s) { return hdc->TextWidth(s); };
    int width = RECTW(*rect);
    std::vector<std::string_view> lines;
    if (format & DT_SINGLELINE) {
        // Only the part before the first line break counts; without a break, find_first_of returns
        // npos and substr takes everything.
        std::string_view one = all.substr(0, all.find_first_of("\r\n"));
        lines.push_back(one);
    } else {
        lines = BreakLines(all, std::max(width, 1), (format & DT_WORDBREAK) != 0, measure);
    }
    int lineHeight = hdc->FontHeight() + static_cast<int>(hdc->GetAttr(DC_ATTR_ALINE_EXTRA)) +
                     static_cast<int>(hdc->GetAttr(DC_ATTR_BLINE_EXTRA));
    int total = lineHeight * static_cast<int>(lines.size());

    // Measuring leaves left and top alone, moves right and bottom to fit the text, and returns
    // before anything is drawn.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (std::string_view line : lines)
            widest = std::max(widest, measure(line));
        rect->right = rect->left + widest;
        rect->bottom = rect->top + total;
        return total;
    }

    int y = rect->top;
    // Centring wins if both flags are set. With a rectangle 40 high and 16 of text, y starts 12
    // below the top; text taller than the rectangle starts above it.
    if (format & DT_VCENTER)
        y = rect->top + (RECTH(*rect) - total) / 2;
    else if (format & DT_BOTTOM)
        y = rect->bottom - total;

    // Saved before the clip is narrowed, so the caller gets back the clip it had.
    CRegion savedClip = hdc->SavedClip();
    bool clip = !(format & DT_NOCLIP);
    if (clip)
        hdc->ClipIntersect(*rect);
    for (std::string_view line : lines) {
        int w = measure(line);
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (width - w) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - w;
        // The extra space above shifts the text down within its line; the space below is already
        // part of lineHeight.
        hdc->Text(x, y + static_cast<int>(hdc->GetAttr(DC_ATTR_ALINE_EXTRA)), line);
        y += lineHeight;
    }
    if (clip)
        hdc->RestoreClip(savedClip);
    return total;
}

// ---- Fonts ----------------------------------------------------------------

namespace {

// Guards the table below, which GetSystemFont fills on demand and DestroyLogFont searches.
std::mutex g_systemFontLock;
LOGFONT* g_systemFonts[3] = {nullptr, nullptr, nullptr};

// Builds a font record from names that may be null, holding the size within 4 to 256 and treating
// every weight but bold as regular.
LOGFONT* MakeFont(const char* type, const char* family, const char* charset, char weight, int size)
{
    auto* font = new LOGFONT {};
    CopyName(font->type, sizeof font->type, type ? type : "ttf");
    CopyName(font->family, sizeof font->family, family ? family : "sans");
    CopyName(font->charset, sizeof font->charset, charset ? charset : "UTF-8");
    font->weight = weight == FONT_WEIGHT_BOLD ? FONT_WEIGHT_BOLD : FONT_WEIGHT_REGULAR;
    font->size = std::clamp(size, 4, 256);
    CFontChain* chain = CFontEngine::Instance().Chain(font->family, font->size, font->weight == FONT_WEIGHT_BOLD);
    // A family without a chain falls back to regular "sans" of the same size. If that fails too,
    // face stays null and the ascent is taken to be the size.
    if (!chain)
        chain = CFontEngine::Instance().Chain("sans", font->size, false);
    font->face = chain;
    font->ascent = chain ? chain->Ascent() : font->size;
    font->descent = chain ? chain->Descent() : 0;
    return font;
}

} // namespace

PLOGFONT CreateLogFont(const char* type, const char* family, const char* charset, char weight, char, char, char, char,
                       char, int size, int)
{
    return MakeFont(type, family, charset, weight, size);
}

// Splits the name at each '-' and uses type, family, weight, size and charset from fields 0, 1, 2,
// 4 and 5; field 3 is skipped. Fewer than six fields give null. Only the first letter of the
// weight counts, and a size that is not a positive number becomes 16.
PLOGFONT CreateLogFontByName(const char* fontName)
{
    if (!fontName)
        return nullptr;
    std::vector<std::string> parts;
    std::stringstream in(fontName);
    std::string part;
    while (std::getline(in, part, '-'))
        parts.push_back(part);
    if (parts.size() < 6)
        return nullptr;
    int size = std::atoi(parts[4].c_str());
    char weight = parts[2].empty() ? FONT_WEIGHT_REGULAR : parts[2][0];
    return MakeFont(parts[0].c_str(), parts[1].c_str(), parts[5].c_str(), weight, size > 0 ? size : 16);
}

void DestroyLogFont(PLOGFONT font)
{
    // The lock is held through the search so that no system font can be created meanwhile.
    std::lock_guard<std::mutex> lock(g_systemFontLock);
    for (LOGFONT* sys : g_systemFonts)
        if (sys == font)
            return; // system fonts live as long as the program
    delete font;
}

PLOGFONT GetSystemFont(int which)
{
    // An unknown number means font 0. Each font is made on first use, and later calls return the
    // same pointer.
    if (which < 0 || which > 2)
        which = 0;
    std::lock_guard<std::mutex> lock(g_systemFontLock);
    if (!g_systemFonts[which])
        g_systemFonts[which] = MakeFont("ttf", "sans", "UTF-8", FONT_WEIGHT_REGULAR, 16);
    return g_systemFonts[which];
}

PLOGFONT SelectFont(HDC hdc, PLOGFONT font)
{
    return hdc ? hdc->SelectFont(font) : nullptr;
}

PLOGFONT GetCurFont(HDC hdc)
{
    if (!hdc)
        return nullptr;
    // A DC with no font selected reports the default system font instead of null.
    return hdc->Font() ? hdc->Font() : GetSystemFont(SYSLOGFONT_DEFAULT);
}

// Re-points the screen DC at the display's shadow (or at nothing).
void AttachScreenDC(CSurface* surface)
{
    // HDC_SCREEN keeps its address, so handles already passed around follow the new surface.
    g_screenDC.Retarget(surface, surface ? SIZE {surface->Width(), surface->Height()} : SIZE {0, 0});
}
