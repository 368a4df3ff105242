// A drawing context: where it draws (a surface and an origin on it), what
// it may touch (its clip region, in surface coordinates) and its colours,
// pen, font and text settings. Every primitive clips to the region and
// reports the pixels it changed to the surface.
#pragma once

#include "cart/gui/GuiDraw.h"
#include "cart/gui/Region.h"

#include <memory>
#include <string_view>

class CSurface;
class CFontChain;

class CDeviceContext {
public:
    // surface: where to draw (owned when ownSurface is set); origin: the
    // surface position of the DC's (0, 0); area: the DC's size; clip: what
    // it may touch (surface coordinates, narrowed to the area).
    CDeviceContext(CSurface* surface, bool ownSurface, POINT origin, SIZE area, const CRegion& clip, HWND hwnd);
    ~CDeviceContext();
    CDeviceContext(const CDeviceContext&) = delete;
    CDeviceContext& operator=(const CDeviceContext&) = delete;

    // Points the DC at another surface (the screen DC after a restart).
    void Retarget(CSurface* surface, SIZE area);

    CSurface* Surface() const { return m_surface; }
    HWND Window() const { return m_hwnd; }
    POINT Origin() const { return m_origin; }
    int Width() const { return m_area.cx; }
    int Height() const { return m_area.cy; }

    uint32_t SetAttr(int attr, uint32_t value);
    uint32_t GetAttr(int attr) const;
    PLOGFONT Font() const { return m_font; }
    PLOGFONT SelectFont(PLOGFONT font);
    void SetPenPos(int x, int y) { m_penPos = {x, y}; }
    POINT PenPos() const { return m_penPos; }

    // Clip region in DC coordinates.
    void ClipIntersect(const RECT& r);
    void ClipExclude(const RECT& r);
    void ClipReset(const RECT* r);
    RECT ClipBox() const;
    CRegion SavedClip() const { return m_clip; }
    void RestoreClip(const CRegion& clip) { m_clip = clip; }

    void Fill(int x, int y, int w, int h, gal_pixel color);
    void Pixel(int x, int y, gal_pixel color);
    gal_pixel GetPixelAt(int x, int y) const;
    void Line(int x0, int y0, int x1, int y1, gal_pixel color);
    void Frame(int x0, int y0, int x1, int y1, gal_pixel color);
    void Blit(const CDeviceContext& src, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh);
    void Picture(const BITMAP& bmp, int x, int y, int w, int h, int bx, int by, int bw, int bh);

    // Text in the DC's font and colours; (x, y) is the top-left of the line.
    // Results: the advance in pixels.
    int Text(int x, int y, std::string_view text);
    int TextWidth(std::string_view text);
    int FontHeight();
    CFontChain* FontChain();

private:
    void Dot(int x, int y, gal_pixel color); // clipped, surface locked by caller

    CSurface* m_surface;
    bool m_ownSurface;
    POINT m_origin;
    SIZE m_area;
    CRegion m_base; // what the DC may ever touch (surface coordinates)
    CRegion m_clip; // the current clip, within m_base
    HWND m_hwnd;

    gal_pixel m_bk = PIXEL_lightwhite;
    gal_pixel m_pen = PIXEL_black;
    gal_pixel m_brush = PIXEL_lightwhite;
    gal_pixel m_text = PIXEL_black;
    int m_bkMode = BM_OPAQUE;
    int m_tabStop = 8;
    int m_charExtra = 0;
    int m_alineExtra = 0;
    int m_blineExtra = 0;
    int m_penWidth = 1;
    PLOGFONT m_font = nullptr;
    POINT m_penPos {0, 0};
};
