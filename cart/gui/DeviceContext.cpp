/*
 * Draws fills, lines, block copies, pictures and text as 32-bit pixels on a surface. Callers pass
 * positions relative to the context; the primitives add m_origin to get surface positions and then
 * cut their boxes against the rectangles of m_clip. That clip starts as a copy of m_base, shrinks
 * through ClipIntersect and ClipExclude, and returns to m_base through ClipReset. Pixels are read
 * and written under the surface's recursive mutex, so a primitive may call another one while it
 * holds the lock.
 */
#include "cart/gui/DeviceContext.h"

#include "cart/gui/FontEngine.h"
#include "cart/gui/Surface.h"
#include "cart/gui/TextLayout.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

CDeviceContext::CDeviceContext(CSurface* surface, bool ownSurface, POINT origin, SIZE area, const CRegion& clip,
                               HWND hwnd)
    : m_surface(surface), m_ownSurface(ownSurface), m_origin(origin), m_area(area), m_base(clip), m_hwnd(hwnd)
{
    // The drawing loops write whole rows without bounds checks of their own, so the clip has to
    // lie within the surface. An origin of (10, 20) with an area of 100 x 50 gives {10, 20, 110,
    // 70}, which is then cut to the surface.
    m_base.Intersect(RECT {origin.x, origin.y, origin.x + area.cx, origin.y + area.cy});
    if (m_surface)
        m_base.Intersect(m_surface->Bounds());
    m_clip = m_base;
}

CDeviceContext::~CDeviceContext()
{
    if (m_ownSurface)
        delete m_surface;
}

// Drops any clip set before and starts again with the whole area. The old surface is not deleted,
// and m_origin and m_ownSurface stay as they are. The area is not cut to the new surface here, so
// it must not be larger than that surface.
void CDeviceContext::Retarget(CSurface* surface, SIZE area)
{
    m_surface = surface;
    m_area = area;
    m_base.Set(RECT {0, 0, area.cx, area.cy});
    m_clip = m_base;
}

// Returns the value from before the change, so a caller can put it back later. An unknown
// attribute changes nothing and gives 0.
uint32_t CDeviceContext::SetAttr(int attr, uint32_t value)
{
    uint32_t old = GetAttr(attr);
    switch (attr) {
    case DC_ATTR_BK_COLOR:
        // Colours keep their low 24 bits only: 0xFF123456 is stored, and later returned, as
        // 0x123456.
        m_bk = value & 0xFFFFFF;
        break;
    case DC_ATTR_PEN_COLOR:
        m_pen = value & 0xFFFFFF;
        break;
    case DC_ATTR_BRUSH_COLOR:
        m_brush = value & 0xFFFFFF;
        break;
    case DC_ATTR_TEXT_COLOR:
        m_text = value & 0xFFFFFF;
        break;
    case DC_ATTR_BK_MODE:
        m_bkMode = static_cast<int>(value);
        break;
    case DC_ATTR_TAB_STOP:
        // The cast comes before the clamp, so 0xFFFFFFFF counts as -1 and becomes 1, while 100
        // becomes 64.
        m_tabStop = std::clamp(static_cast<int>(value), 1, 64);
        break;
    case DC_ATTR_CHAR_EXTRA:
        // Negative spacing survives the unsigned parameter: -1 arrives as 0xFFFFFFFF and turns
        // back into -1 here.
        m_charExtra = static_cast<int>(value);
        break;
    case DC_ATTR_ALINE_EXTRA:
        m_alineExtra = static_cast<int>(value);
        break;
    case DC_ATTR_BLINE_EXTRA:
        m_blineExtra = static_cast<int>(value);
        break;
    case DC_ATTR_PEN_WIDTH:
        m_penWidth = std::clamp(static_cast<int>(value), 1, 64);
        break;
    default:
        break;
    }
    return old;
}

uint32_t CDeviceContext::GetAttr(int attr) const
{
    switch (attr) {
    case DC_ATTR_BK_COLOR:
        return m_bk;
    case DC_ATTR_PEN_COLOR:
        return m_pen;
    case DC_ATTR_BRUSH_COLOR:
        return m_brush;
    case DC_ATTR_TEXT_COLOR:
        return m_text;
    case DC_ATTR_BK_MODE:
        return static_cast<uint32_t>(m_bkMode);
    case DC_ATTR_TAB_STOP:
        return static_cast<uint32_t>(m_tabStop);
    case DC_ATTR_CHAR_EXTRA:
        return static_cast<uint32_t>(m_charExtra);
    case DC_ATTR_ALINE_EXTRA:
        return static_cast<uint32_t>(m_alineExtra);
    case DC_ATTR_BLINE_EXTRA:
        return static_cast<uint32_t>(m_blineExtra);
    case DC_ATTR_PEN_WIDTH:
        return static_cast<uint32_t>(m_penWidth);
    default:
        return 0;
    }
}

// A null font leaves the current one selected. The result is null as long as no font has been
// selected, since FontChain() looks up the default without storing it.
PLOGFONT CDeviceContext::SelectFont(PLOGFONT font)
{
    PLOGFONT old = m_font;
    if (font)
        m_font = font;
    return old;
}

// m_clip is kept in surface coordinates, so the caller's rectangle is moved by the origin first.
// The clip can only shrink here; ClipReset widens it again.
void CDeviceContext::ClipIntersect(const RECT& r)
{
    RECT s = r;
    OffsetRect(&s, m_origin.x, m_origin.y);
    m_clip.Intersect(s);
}

void CDeviceContext::ClipExclude(const RECT& r)
{
    RECT s = r;
    OffsetRect(&s, m_origin.x, m_origin.y);
    m_clip.Subtract(s);
}

void CDeviceContext::ClipReset(const RECT* r)
{
    m_clip = m_base;
    if (r)
        ClipIntersect(*r);
}

// Gives the bounding box only. After ClipExclude has cut a hole, the box still covers that hole.
RECT CDeviceContext::ClipBox() const
{
    RECT b = m_clip.Bounds();
    OffsetRect(&b, -m_origin.x, -m_origin.y);
    return b;
}

void CDeviceContext::Fill(int x, int y, int w, int h, gal_pixel color)
{
    if (!m_surface || w <= 0 || h <= 0)
        return;
    // Right and bottom are exclusive: x = 5 and w = 3 with an origin of 10 cover columns 15 to 17.
    RECT box {x + m_origin.x, y + m_origin.y, x + m_origin.x + w, y + m_origin.y + h};
    std::lock_guard<std::recursive_mutex> lock(m_surface->Mutex());
    for (const RECT& c : m_clip.Rects()) {
        RECT part;
        if (IntersectRect(&part, box, c)) {
            m_surface->Fill(part, color);
            m_surface->MarkDirty(part);
        }
    }
}

// Takes surface coordinates, unlike Pixel, and needs a surface that is not null. Pixel and Line
// check the surface, add the origin and take the lock before they call it.
void CDeviceContext::Dot(int x, int y, gal_pixel color)
{
    if (m_clip.Contains(x, y)) {
        m_surface->Put(x, y, color);
        m_surface->MarkDirty(RECT {x, y, x + 1, y + 1});
    }
}

void CDeviceContext::Pixel(int x, int y, gal_pixel color)
{
    if (!m_surface)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_surface->Mutex());
    Dot(x + m_origin.x, y + m_origin.y, color);
}

gal_pixel CDeviceContext::GetPixelAt(int x, int y) const
{
    if (!m_surface)
        return 0;
    x += m_origin.x;
    y += m_origin.y;
    std::lock_guard<std::recursive_mutex> lock(m_surface->Mutex());
    // Reading is bounded by the surface, not by the clip, so pixels that this context may not draw
    // on can still be read.
    if (!PtInRect(m_surface->Bounds(), x, y))
        return 0;
    return m_surface->Get(x, y);
}

void CDeviceContext::Line(int x0, int y0, int x1, int y1, gal_pixel color)
{
    if (!m_surface)
        return;
    // Far-away end points are brought in first so the walk stays short.
    const int limit = 1 << 15;
    // Each coordinate is clamped by itself, so a far end point can change the slope: a line to
    // (65536, 100) heads for (32768, 100). The bound also keeps the error arithmetic below small.
    x0 = std::clamp(x0, -limit, limit);
    x1 = std::clamp(x1, -limit, limit);
    y0 = std::clamp(y0, -limit, limit);
    y1 = std::clamp(y1, -limit, limit);
    x0 += m_origin.x;
    x1 += m_origin.x;
    y0 += m_origin.y;
    y1 += m_origin.y;
    std::lock_guard<std::recursive_mutex> lock(m_surface->Mutex());
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    // Bresenham's walk with dy held negative, so one error term serves all directions. From (0, 0)
    // to (3, 1), dx = 3, dy = -1 and err starts at 2; the dots are (0, 0), (1, 0), (2, 1) and (3,
    // 1).
    int err = dx + dy;
    // An even pen width reaches one pixel further right and down: width 4 gives half = 1 and
    // covers x0 - 1 to x0 + 2.
    int half = (m_penWidth - 1) / 2;
    while (true) {
        if (m_penWidth == 1) {
            Dot(x0, y0, color);
        } else {
            for (int py = y0 - half; py < y0 - half + m_penWidth; ++py)
                for (int px = x0 - half; px < x0 - half + m_penWidth; ++px)
                    Dot(px, py, color);
        }
        // Tested after drawing, so the end point is included and a line of zero length still
        // leaves a dot.
        if (x0 == x1 && y0 == y1)
            break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Both corners belong to the frame: the edges at x1 and y1 are drawn on, whereas Fill stops short
// of its right and bottom.
void CDeviceContext::Frame(int x0, int y0, int x1, int y1, gal_pixel color)
{
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    Line(x0, y0, x1, y0, color);
    Line(x1, y0, x1, y1, color);
    Line(x1, y1, x0, y1, color);
    Line(x0, y1, x0, y0, color);
}

void CDeviceContext::Blit(const CDeviceContext& src, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh)
{
    if (!m_surface || !src.m_surface || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;
    CSurface& from = *src.m_surface;
    sx += src.m_origin.x;
    sy += src.m_origin.y;
    RECT box {dx + m_origin.x, dy + m_origin.y, dx + m_origin.x + dw, dy + m_origin.y + dh};
    const bool unscaled = sw == dw && sh == dh;
    const bool wholeSource = sx >= 0 && sy >= 0 && sx + sw <= from.Width() && sy + sh <= from.Height();
    if (unscaled && wholeSource && &from != m_surface) {
        // A whole picture from another surface (a frame drawn aside) goes
        // straight across, without a copy in between.
        std::scoped_lock both(from.Mutex(), m_surface->Mutex());
        for (const RECT& c : m_clip.Rects()) {
            RECT part;
            if (!IntersectRect(&part, box, c))
                continue;
            for (int y = part.top; y < part.bottom; ++y) {
                // Maps a target row back to its source row: with box.top = 10 and sy = 0, target
                // row 12 reads source row 2.
                const uint32_t* row = from.Line(sy + y - box.top);
                std::copy(row + (sx + part.left - box.left), row + (sx + part.right - box.left),
                          m_surface->Line(y) + part.left);
            }
            m_surface->MarkDirty(part);
        }
        return;
    }
    // The source block is read first, so a copy within one surface is safe.
    // Pixels outside the source come out black.
    std::vector<uint32_t> block(static_cast<size_t>(sw) * sh, 0);
    {
        // The source lock ends with this block, before the target is locked, so this path does not
        // hold both at once.
        std::lock_guard<std::recursive_mutex> lock(from.Mutex());
        RECT inside;
        if (IntersectRect(&inside, RECT {sx, sy, sx + sw, sy + sh}, from.Bounds()))
            for (int y = inside.top; y < inside.bottom; ++y)
                std::copy(from.Line(y) + inside.left, from.Line(y) + inside.right,
                          block.begin() + static_cast<ptrdiff_t>(y - sy) * sw + (inside.left - sx));
    }
    std::lock_guard<std::recursive_mutex> lock(m_surface->Mutex());
    for (const RECT& c : m_clip.Rects()) {
        RECT part;
        if (!IntersectRect(&part, box, c))
            continue;
        for (int y = part.top; y < part.bottom; ++y) {
            // Picks the nearest source row by integer division: for sh = 2 and dh = 4, target rows
            // 0 to 3 read 0, 0, 1, 1. The product is 64 bits wide so large sizes do not overflow,
            // and by stays below sh.
            int by = static_cast<int>(static_cast<long long>(y - box.top) * sh / dh);
            const uint32_t* row = block.data() + static_cast<size_t>(by) * sw;
            if (unscaled) {
                std::copy(row + (part.left - box.left), row + (part.right - box.left), m_surface->Line(y) + part.left);
                continue;
            }
            for (int x = part.left; x < part.right; ++x) {
                int bx = static_cast<int>(static_cast<long long>(x - box.left) * sw / dw);
                m_surface->Put(x, y, row[bx]);
            }
        }
        m_surface->MarkDirty(part);
    }
}

void CDeviceContext::Picture(const BITMAP& bmp, int x, int y, int w, int h, int bx, int by, int bw, int bh)
{
    // (bx, by, bw, bh): the part of the picture spread over the w x h box.
    if (!m_surface || !bmp.bmBits || w <= 0 || h <= 0 || bw <= 0 || bh <= 0)
        return;
    bool keyed = (bmp.bmType & BMP_TYPE_COLORKEY) != 0;
    RECT box {x + m_origin.x, y + m_origin.y, x + m_origin.x + w, y + m_origin.y + h};
    std::lock_guard<std::recursive_mutex> lock(m_surface->Mutex());
    for (const RECT& c : m_clip.Rects()) {
        RECT part;
        if (!IntersectRect(&part, box, c))
            continue;
        for (int py = part.top; py < part.bottom; ++py) {
            int sy = by + static_cast<int>(static_cast<long long>(py - box.top) * bh / h);
            // Rows and columns outside the picture are skipped and keep what was on the surface,
            // whereas Blit paints them black.
            if (sy < 0 || sy >= bmp.bmHeight)
                continue;
            const uint32_t* row = reinterpret_cast<const uint32_t*>(bmp.bmBits + static_cast<size_t>(sy) * bmp.bmPitch);
            for (int px = part.left; px < part.right; ++px) {
                int sx = bx + static_cast<int>(static_cast<long long>(px - box.left) * bw / w);
                if (sx < 0 || sx >= bmp.bmWidth)
                    continue;
                uint32_t p = row[sx] & 0xFFFFFF;
                // Both sides are cut to 24 bits, so the top byte of a pixel does not affect the
                // match.
                if (keyed && p == (bmp.bmColorKey & 0xFFFFFF))
                    continue;
                m_surface->Put(px, py, p);
            }
        }
        m_surface->MarkDirty(part);
    }
}

CFontChain* CDeviceContext::FontChain()
{
    PLOGFONT font = m_font ? m_font : GetSystemFont(SYSLOGFONT_DEFAULT);
    return font ? static_cast<CFontChain*>(font->face) : nullptr;
}

int CDeviceContext::FontHeight()
{
    CFontChain* chain = FontChain();
    return chain ? chain->Height() : 16;
}

int CDeviceContext::TextWidth(std::string_view text)
{
    CFontChain* chain = FontChain();
    if (!chain)
        return 0;
    int width = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        uint32_t cp = DecodeUtf8(text, pos);
        if (cp == '\t') {
            // A tab moves to the next multiple of the tab distance, at least one pixel on. With
            // m_tabStop = 8 and a space of 6 the distance is 48, so widths 48 and 50 both go to
            // 96. The minimum of 1 avoids a division by zero.
            int tab = std::max(1, m_tabStop * chain->Advance(' '));
            width = (width / tab + 1) * tab;
            continue;
        }
        width += chain->Advance(cp) + m_charExtra;
    }
    return width;
}

int CDeviceContext::Text(int x, int y, std::string_view text)
{
    CFontChain* chain = FontChain();
    if (!chain || !m_surface)
        return 0;
    int width = TextWidth(text);
    // The background goes down before the glyphs, which are blended over it. Fill adds the origin
    // itself, so it gets the caller's x and y.
    if (m_bkMode != BM_TRANSPARENT)
        Fill(x, y, width, chain->Height(), m_bk);
    int baseline = y + chain->Ascent() + m_origin.y;
    int penX = x + m_origin.x;
    int startX = penX;
    std::lock_guard<std::recursive_mutex> lock(m_surface->Mutex());
    size_t pos = 0;
    while (pos < text.size()) {
        uint32_t cp = DecodeUtf8(text, pos);
        if (cp == '\t') {
            int tab = std::max(1, m_tabStop * chain->Advance(' '));
            // Tabs count from the start of the text, as in TextWidth. The two loops have to
            // advance alike, or the background and the returned width would no longer fit the
            // drawn text.
            penX = startX + ((penX - startX) / tab + 1) * tab;
            continue;
        }
        const CGlyph& g = chain->Glyph(cp);
        // g.top counts upwards from the baseline: baseline 30, top 9 and height 12 give rows 21 to
        // 32.
        RECT box {penX + g.left, baseline - g.top, penX + g.left + g.width, baseline - g.top + g.height};
        for (const RECT& c : m_clip.Rects()) {
            RECT part;
            if (!IntersectRect(&part, box, c))
                continue;
            for (int py = part.top; py < part.bottom; ++py) {
                // Coverage holds one byte per pixel in rows of g.width. Indexing from box, not
                // part, keeps a partly clipped glyph in place.
                const uint8_t* cov = g.coverage.data() + static_cast<size_t>(py - box.top) * g.width;
                for (int px = part.left; px < part.right; ++px)
                    m_surface->Blend(px, py, m_text, cov[px - box.left]);
            }
            m_surface->MarkDirty(part);
        }
        // The pen moves on even when the glyph was wholly clipped, so later glyphs keep their
        // positions.
        penX += g.advance + m_charExtra;
    }
    return width;
}
