/*
 * Draws report pages into an RGB picture in memory and encodes it as a picture file. Create has to
 * succeed first, as an empty m_pixels makes the drawing operations refuse. Shapes are converted
 * from device units to pixels with Scale() and stroked or filled through FillSpan, while glyphs
 * rendered by FreeType go through BlendPixel; both stay inside m_clip. While m_inPath is set,
 * shapes are collected in m_path in device units instead, until FillPath or StrokePath paints
 * them. SaveImage chooses the encoder by the file's name and writes the finished bytes.
 */
#include "workstation/report/CRasterSurface.h"

#include "platform/AtomicFile.h"
#include "workstation/report/JpegEncode.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>

namespace {

// Colours are packed with red in the lowest byte, then green, then blue: 0x0000FF is pure red and
// 0xFF0000 pure blue.
uint8_t Red(uint32_t c)
{
    return static_cast<uint8_t>(c & 0xFF);
}
uint8_t Green(uint32_t c)
{
    return static_cast<uint8_t>((c >> 8) & 0xFF);
}
uint8_t Blue(uint32_t c)
{
    return static_cast<uint8_t>((c >> 16) & 0xFF);
}

// Enough corners that a polygon passes for the curve at this pixel size.
int CurveSteps(double rx, double ry, double degrees)
{
    // The curve's length in pixels, taken at the larger radius, gets one corner for every two
    // pixels: a full circle of radius 100 is about 628 pixels long and gets 314 steps. The lower
    // limit keeps tiny curves round, the upper one bounds the work for huge ones.
    const double around = 2 * M_PI * std::max(rx, ry) * degrees / 360.0;
    return std::clamp(static_cast<int>(around / 2), 8, 2000);
}

// Reads the first character only. Empty text gives 0; a bad lead byte or a sequence cut short
// gives '?'. The lead byte tells how many bytes follow, and each of those adds six bits: E4 B8 AD
// gives 4, then 0x38, then 0x2D, which join to 0x4E2D.
uint32_t DecodeUtf8(const std::string& text)
{
    if (text.empty()) {
        return 0;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    if (s[0] < 0x80) {
        return s[0];
    }
    int extra = 0;
    uint32_t code = 0;
    if ((s[0] & 0xE0) == 0xC0) {
        extra = 1;
        code = s[0] & 0x1F;
    } else if ((s[0] & 0xF0) == 0xE0) {
        extra = 2;
        code = s[0] & 0x0F;
    } else if ((s[0] & 0xF8) == 0xF0) {
        extra = 3;
        code = s[0] & 0x07;
    } else {
        return '?';
    }
    if (text.size() < static_cast<size_t>(extra) + 1) {
        return '?';
    }
    for (int i = 1; i <= extra; ++i) {
        code = (code << 6) | (s[i] & 0x3F);
    }
    return code;
}

// Writes the bytes one by one, so the file formats below come out little-endian whatever the
// machine's own byte order. Bits above the sixteenth are dropped, which PutLe32 relies on for its
// lower half.
void PutLe16(std::string& out, uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void PutLe32(std::string& out, uint32_t v)
{
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

} // namespace

// FreeType faces found through fontconfig, loaded on first use.
struct CRasterSurface::Fonts {
    FT_Library library = nullptr;
    std::map<std::string, FT_Face> faces; // by fontconfig pattern; null when missing

    ~Fonts()
    {
        // The faces belong to the library, so they are closed before it; FT_Done_FreeType would
        // free them and leave the map's pointers dangling. Fonts that were not found are in the
        // map as null.
        for (auto& entry : faces) {
            if (entry.second) {
                FT_Done_Face(entry.second);
            }
        }
        if (library) {
            FT_Done_FreeType(library);
        }
    }

    // Remembers failures as well as faces, so a missing font costs one search and not one for each
    // text. The face stays owned by this object and is shared by all texts using the pattern, so
    // it still carries the size and transform set by its last user.
    FT_Face Face(const std::string& pattern)
    {
        auto found = faces.find(pattern);
        if (found != faces.end()) {
            return found->second;
        }
        FT_Face face = nullptr;
        if (library || FT_Init_FreeType(&library) == 0) {
            face = Open(pattern);
        }
        faces[pattern] = face;
        return face;
    }

private:
    // Fontconfig answers with the closest font it has, which may be of another family than the one
    // asked for. Null means that nothing matched or that the matched file could not be loaded. The
    // library must be initialised before this is called, as Face does.
    FT_Face Open(const std::string& pattern)
    {
        FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
        if (!wanted) {
            return nullptr;
        }
        FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
        FcDefaultSubstitute(wanted);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, wanted, &result);
        FcPatternDestroy(wanted);
        if (!match) {
            return nullptr;
        }
        // The file name handed out by FcPatternGetString belongs to match, so match may be
        // destroyed only after FT_New_Face has used it.
        FcChar8* file = nullptr;
        // A font collection holds several faces in one file; the index picks the matched one, and
        // 0 serves when the match names none.
        int index = 0;
        FT_Face face = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            if (FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face) != 0) {
                face = nullptr;
            }
        }
        FcPatternDestroy(match);
        return face;
    }
};

CRasterSurface::CRasterSurface() : m_fonts(std::make_unique<Fonts>()) {}

CRasterSurface::~CRasterSurface() = default;

ImageSurfaceMaker CRasterSurface::Maker()
{
    return MakerOf<CRasterSurface>();
}

void CRasterSurface::ReleaseFontLookup()
{
    // This drops fontconfig's data for the whole process, so no other thread may be searching for
    // fonts at that time. Faces already opened belong to FreeType and stay usable.
    FcFini();
}

bool CRasterSurface::Create(int width, int height)
{
    // A surface is created once: a second call is refused while pixels exist. The size and clip
    // are set only after the memory was obtained, so a failed call leaves m_pixels empty.
    if (!m_pixels.empty() || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        return false;
    }
    try {
        // Three bytes a pixel with no padding between rows, all white. The product is formed in
        // size_t because a large page could overflow an int.
        m_pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0xFF);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_nWidth = width;
    m_nHeight = height;
    m_clip = {0, 0, width, height};
    SelectFont(PageStartFont());
    return true;
}

void CRasterSurface::FillBackground(uint32_t color)
{
    for (size_t i = 0; i + 2 < m_pixels.size(); i += 3) {
        m_pixels[i] = Red(color);
        m_pixels[i + 1] = Green(color);
        m_pixels[i + 2] = Blue(color);
    }
}

CRasterSurface::PointF CRasterSurface::ToPixels(const ReportPoint& p) const
{
    const double s = Scale();
    return {p.x * s, p.y * s};
}

CRasterSurface::Outline CRasterSurface::ToPixels(const std::vector<ReportPoint>& points, bool close) const
{
    Outline out;
    out.reserve(points.size() + 1);
    for (const ReportPoint& p : points) {
        out.push_back(ToPixels(p));
    }
    // Strokes run only between listed points, so a closed shape needs its first point again at the
    // end to get its last side. Two points stay as they are, or the line would be drawn there and
    // back.
    if (close && points.size() > 2 && !(points.front() == points.back())) {
        out.push_back(out.front());
    }
    return out;
}

int CRasterSurface::PenPixels() const
{
    // A pen thinner than a pixel still draws one: at a scale of 0.25 a width of 8 gives 2 pixels,
    // while a width of 1 would round to 0 and vanish.
    return std::max(1, static_cast<int>(std::lround(m_pen.width * Scale())));
}

// ---- pixel painting ------------------------------------------------------

void CRasterSurface::FillSpan(int y, int x0, int x1, uint32_t color)
{
    // The clip box starts as the whole picture and is only narrowed from there, so limiting the
    // span to it also keeps the pointer below inside m_pixels. x1 is exclusive, and a span that is
    // empty or reversed after clipping paints nothing.
    if (y < m_clip.top || y >= m_clip.bottom) {
        return;
    }
    x0 = std::max(x0, m_clip.left);
    x1 = std::min(x1, m_clip.right);
    if (x0 >= x1) {
        return;
    }
    uint8_t* p = &m_pixels[(static_cast<size_t>(y) * static_cast<size_t>(m_nWidth) + static_cast<size_t>(x0)) * 3];
    const uint8_t r = Red(color), g = Green(color), b = Blue(color);
    for (int x = x0; x < x1; ++x, p += 3) {
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
}

void CRasterSurface::FillPixelRect(int left, int top, int right, int bottom, uint32_t color)
{
    // Rows are limited here so that a box reaching far off the page does not loop over rows that
    // cannot show; FillSpan limits the columns.
    top = std::max(top, m_clip.top);
    bottom = std::min(bottom, m_clip.bottom);
    for (int y = top; y < bottom; ++y) {
        FillSpan(y, left, right, color);
    }
}

void CRasterSurface::BlendPixel(int x, int y, uint32_t color, int coverage)
{
    if (coverage <= 0 || x < m_clip.left || x >= m_clip.right || y < m_clip.top || y >= m_clip.bottom) {
        return;
    }
    uint8_t* p = &m_pixels[(static_cast<size_t>(y) * static_cast<size_t>(m_nWidth) + static_cast<size_t>(x)) * 3];
    // Coverage is the share of the new colour out of 255, and adding 127 rounds the division to
    // nearest. Black at coverage 128 over white gives (255 * 127 + 127) / 255 = 127; coverage 255
    // replaces the pixel completely.
    const int a = std::min(coverage, 255);
    p[0] = static_cast<uint8_t>((Red(color) * a + p[0] * (255 - a) + 127) / 255);
    p[1] = static_cast<uint8_t>((Green(color) * a + p[1] * (255 - a) + 127) / 255);
    p[2] = static_cast<uint8_t>((Blue(color) * a + p[2] * (255 - a) + 127) / 255);
}

// Non-zero winding fill sampled at pixel centres.
void CRasterSurface::FillOutlines(const std::vector<Outline>& outlines, uint32_t color)
{
    double minY = 1e18, maxY = -1e18;
    for (const Outline& o : outlines) {
        for (const PointF& p : o) {
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    // With no points at all the two start values are still crossed over, and there is nothing to
    // fill.
    if (minY > maxY) {
        return;
    }
    // Only rows inside the clip box are scanned, so the parts of a shape above or below it cost no
    // time.
    const int y0 = std::max(m_clip.top, static_cast<int>(std::floor(minY)));
    const int y1 = std::min(m_clip.bottom - 1, static_cast<int>(std::ceil(maxY)));
    std::vector<std::pair<double, int>> crossings;
    for (int y = y0; y <= y1; ++y) {
        const double sy = y + 0.5;
        crossings.clear();
        for (const Outline& o : outlines) {
            const size_t n = o.size();
            for (size_t i = 0; i < n; ++i) {
                const PointF& a = o[i];
                // The last point is joined to the first, so an outline need not be closed to be
                // filled. If it is closed already, the extra edge has no length and crosses no
                // row.
                const PointF& b = o[(i + 1) % n];
                // One end is included and the other is not, so a corner exactly on the sample line
                // counts once where the outline passes through it: of edges from 0 to 2.5 and from
                // 2.5 to 5, only the second crosses 2.5. Horizontal edges never pass the test,
                // which keeps the division below from dividing by zero.
                if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy)) {
                    const double x = a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y);
                    crossings.emplace_back(x, b.y > a.y ? 1 : -1);
                }
            }
        }
        // Going from left to right, the sum of edge directions is non-zero inside the shape.
        // Overlapping outlines of the same direction therefore stay filled, and an inner outline
        // of the opposite direction leaves a hole.
        std::sort(crossings.begin(), crossings.end());
        int winding = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].second;
            if (winding != 0) {
                // This is the first pixel whose centre is at or right of the crossing. Crossings
                // at 2.3 and 5.6 give 2 and 6, which paints pixels 2 to 5. Shapes sharing an edge
                // use the same rule on both sides, so they neither overlap nor leave a gap.
                const int xa = static_cast<int>(std::ceil(crossings[i].first - 0.5));
                const int xb = static_cast<int>(std::ceil(crossings[i + 1].first - 0.5));
                FillSpan(y, xa, xb, color);
            }
        }
    }
}

// Paints the chord of the circle at each row's centre, with the same centre rule as FillOutlines.
// A radius of 1.5 around (5.5, 5.5) covers the 3 by 3 block of pixels 4 to 6; rows whose centre
// misses the circle are skipped.
void CRasterSurface::FillDisc(PointF centre, double radius, uint32_t color)
{
    const int top = static_cast<int>(std::floor(centre.y - radius));
    const int bottom = static_cast<int>(std::ceil(centre.y + radius));
    for (int y = top; y <= bottom; ++y) {
        const double dy = y + 0.5 - centre.y;
        const double h = radius * radius - dy * dy;
        if (h < 0) {
            continue;
        }
        const double half = std::sqrt(h);
        FillSpan(y, static_cast<int>(std::ceil(centre.x - half - 0.5)),
                 static_cast<int>(std::ceil(centre.x + half - 0.5)), color);
    }
}

void CRasterSurface::StrokeSegment(PointF a, PointF b, uint32_t color, int width)
{
    if (width <= 2) {
        // Thin lines: a square stamp of the pen's size along the pixel path.
        int x0 = static_cast<int>(std::floor(a.x)), y0 = static_cast<int>(std::floor(a.y));
        const int x1 = static_cast<int>(std::floor(b.x)), y1 = static_cast<int>(std::floor(b.y));
        const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
        const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
        // This is 0 for both widths of 1 and 2, so a two-pixel pen grows to the right and
        // downwards from the path.
        const int lo = (width - 1) / 2;
        // Upright and level lines are painted as one box instead of a stamp per pixel. The + 1
        // includes the end pixel, as the stepping loop does.
        if (x0 == x1 && std::max(y0, y1) > std::min(y0, y1)) {
            FillPixelRect(x0 - lo, std::min(y0, y1), x0 - lo + width, std::max(y0, y1) + 1, color);
            return;
        }
        // A segment that starts and ends in the same pixel also comes here and leaves a single
        // stamp.
        if (y0 == y1) {
            FillPixelRect(std::min(x0, x1), y0 - lo, std::max(x0, x1) + 1, y0 - lo + width, color);
            return;
        }
        // Bresenham's walk, with dy kept negative. Both tests may pass in one turn, which makes a
        // diagonal step. From (0,0) to (3,1) err starts at 2 and the stamps fall on (0,0), (1,0),
        // (2,1) and (3,1).
        int err = dx + dy;
        for (;;) {
            FillPixelRect(x0 - lo, y0 - lo, x0 - lo + width, y0 - lo + width, color);
            if (x0 == x1 && y0 == y1) {
                break;
            }
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
        return;
    }
    // Wide lines: the segment's rectangle and round ends.
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const double half = width / 2.0;
    if (length > 0) {
        // The segment's normal scaled to half the pen width; adding and subtracting it at both
        // ends gives the four corners. A segment without length has no direction and becomes just
        // a round dot.
        const double nx = -(b.y - a.y) / length * half, ny = (b.x - a.x) / length * half;
        FillOutlines({{{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}}, color);
    }
    // The round ends also fill the wedge that would stay open where two segments of an outline
    // meet at an angle.
    FillDisc(a, half, color);
    FillDisc(b, half, color);
}

void CRasterSurface::StrokeOutline(const Outline& points, uint32_t color, int width, int style)
{
    if (style == kPenNull || points.size() < 2) {
        return;
    }
    // Dash patterns in device units, as the PDF device draws them.
    double on = 0, off = 0;
    if (style == kPenDash) {
        on = 50;
        off = 25;
    } else if (style == kPenDot || style == kPenDashDot || style == kPenDashDotDot) {
        on = 25;
        off = 25;
    }
    // Styles that set no pattern above are drawn solid.
    if (on <= 0) {
        for (size_t i = 1; i < points.size(); ++i) {
            StrokeSegment(points[i - 1], points[i], color, width);
        }
        return;
    }
    // Dashes and gaps keep at least two pixels, or a small scale would run them together: at a
    // scale of 0.04 a gap of 25 would be one pixel. It also keeps each step of the loop below
    // above zero, so that the loop ends.
    on = std::max(2.0, on * Scale());
    off = std::max(2.0, off * Scale());
    bool drawing = true;
    // The remaining dash length is kept outside the loop over the points, so the pattern runs on
    // round corners: with dashes of 50, a first side of 30 leaves 20 of the dash for the next
    // side. A curve of many short sides would otherwise never show a gap.
    double left = on;
    for (size_t i = 1; i < points.size(); ++i) {
        PointF a = points[i - 1];
        const PointF b = points[i];
        double length = std::hypot(b.x - a.x, b.y - a.y);
        while (length > 0) {
            const double step = std::min(left, length);
            // Both a and length move on with every step, so step / length is the fraction of what
            // is left, not of the whole side.
            const PointF c {a.x + (b.x - a.x) * step / length, a.y + (b.y - a.y) * step / length};
            if (drawing) {
                StrokeSegment(a, c, color, width);
            }
            left -= step;
            length -= step;
            a = c;
            if (left <= 0) {
                drawing = !drawing;
                left = drawing ? on : off;
            }
        }
    }
}

void CRasterSurface::PaintShape(const std::vector<Outline>& outlines, bool fill)
{
    // The fill comes first, because it would otherwise cover the inner half of the outline. The
    // outlines are filled in one call so that their windings count together.
    if (fill && !m_brush.hollow) {
        FillOutlines(outlines, m_brush.color);
    }
    for (const Outline& o : outlines) {
        StrokeOutline(o, m_pen.color, PenPixels(), m_pen.style);
    }
}

// ---- drawing operations ---------------------------------------------------

bool CRasterSurface::LineTo(int x, int y)
{
    if (m_pixels.empty()) {
        return false;
    }
    if (m_inPath) {
        AddPathLine(x, y);
    } else {
        StrokeOutline({ToPixels(m_current), ToPixels(ReportPoint {x, y})}, m_pen.color, PenPixels(), m_pen.style);
    }
    // The position moves on in both cases, so the next LineTo starts here whether the line was
    // painted or recorded.
    m_current = {x, y};
    return true;
}

bool CRasterSurface::Polyline(const ReportPoint* points, int count)
{
    if (m_pixels.empty() || !points || count < 2) {
        return false;
    }
    if (m_inPath) {
        m_path.emplace_back(points, points + count);
    } else {
        StrokeOutline(ToPixels(std::vector<ReportPoint>(points, points + count), false), m_pen.color, PenPixels(),
                      m_pen.style);
    }
    // A LineTo after this goes on from the last point of the trace.
    m_current = points[count - 1];
    return true;
}

bool CRasterSurface::Rectangle(int left, int top, int right, int bottom)
{
    if (m_pixels.empty()) {
        return false;
    }
    if (m_inPath) {
        AddPathRectangle(left, top, right, bottom);
        return true;
    }
    // The corners may come in any order. Edges are rounded to whole pixels, and the right and
    // bottom ones are not painted, so filled boxes with a common edge meet exactly.
    const PointF a = ToPixels(ReportPoint {left, top}), b = ToPixels(ReportPoint {right, bottom});
    const int l = static_cast<int>(std::lround(std::min(a.x, b.x))),
              r = static_cast<int>(std::lround(std::max(a.x, b.x)));
    const int t = static_cast<int>(std::lround(std::min(a.y, b.y))),
              btm = static_cast<int>(std::lround(std::max(a.y, b.y)));
    if (!m_brush.hollow) {
        FillPixelRect(l, t, r, btm, m_brush.color);
    }
    // The outline runs on the rectangle's edge pixels.
    const double e = 0.5;
    // With l = 10 and r = 20 the fill covers pixels 10 to 19, and the line runs from 10.5 to 19.5,
    // thus on pixels 10 and 19. The first corner is repeated to close the outline.
    StrokeOutline({{l + e, t + e}, {r - e, t + e}, {r - e, btm - e}, {l + e, btm - e}, {l + e, t + e}}, m_pen.color,
                  PenPixels(), m_pen.style);
    return true;
}

// Makes steps + 1 points, the last falling on the first, so the outline is closed. The points are
// rounded to whole device units because that is what a path stores.
static std::vector<ReportPoint> EllipseCorners(int left, int top, int right, int bottom, int steps)
{
    std::vector<ReportPoint> points;
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
    for (int i = 0; i <= steps; ++i) {
        const double a = i * 2 * M_PI / steps;
        points.push_back({static_cast<int>(std::lround(cx + rx * std::cos(a))),
                          static_cast<int>(std::lround(cy - ry * std::sin(a)))});
    }
    return points;
}

bool CRasterSurface::Ellipse(int left, int top, int right, int bottom)
{
    if (m_pixels.empty() || right <= left || bottom <= top) {
        return false;
    }
    if (m_inPath) {
        // A recorded ellipse gets a corner every 5 degrees. One drawn at once is computed below in
        // unrounded pixels, with as many corners as its size needs.
        m_path.push_back(EllipseCorners(left, top, right, bottom, 72));
        return true;
    }
    const double s = Scale();
    const double cx = (left + right) / 2.0 * s, cy = (top + bottom) / 2.0 * s;
    const double rx = (right - left) / 2.0 * s, ry = (bottom - top) / 2.0 * s;
    const int steps = CurveSteps(rx, ry, 360);
    Outline outline;
    for (int i = 0; i <= steps; ++i) {
        const double a = i * 2 * M_PI / steps;
        outline.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
    }
    PaintShape({outline}, true);
    return true;
}

bool CRasterSurface::Arc(int left, int top, int right, int bottom, int startX, int startY, int endX, int endY)
{
    if (m_pixels.empty() || right <= left || bottom <= top) {
        return false;
    }
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    // Dividing y by the height-to-width ratio turns the ellipse into a circle, where the measured
    // directions are the angles that the cosine and sine below expect. In a box 200 wide and 100
    // high, the point 71 right of and 35 above the centre lies at about 26 degrees as seen, but at
    // about 45 on the curve.
    const double ratio = static_cast<double>(bottom - top) / (right - left);
    const double alpha = DirectionDegrees(cx, cy / ratio, startX, startY / ratio);
    double beta = DirectionDegrees(cx, cy / ratio, endX, endY / ratio);
    // The arc runs counter-clockwise from start to end, so an end at or before the start is moved
    // one turn on: 270 to 90 becomes 270 to 450, a half circle through the right side. Equal
    // directions give the whole ellipse.
    if (beta <= alpha) {
        beta += 360.0;
    }
    const double s = Scale();
    const double rx = (right - left) / 2.0 * s, ry = (bottom - top) / 2.0 * s;
    const int steps = CurveSteps(rx, ry, beta - alpha);
    Outline outline;
    for (int i = 0; i <= steps; ++i) {
        const double a = (alpha + (beta - alpha) * i / steps) * M_PI / 180.0;
        outline.push_back({cx * s + rx * std::cos(a), cy * s - ry * std::sin(a)});
    }
    StrokeOutline(outline, m_pen.color, PenPixels(), m_pen.style);
    return true;
}

bool CRasterSurface::Polygon(const ReportPoint* points, int count)
{
    if (m_pixels.empty() || !points || count < 2) {
        return false;
    }
    std::vector<ReportPoint> corners(points, points + count);
    if (m_inPath) {
        m_path.push_back(std::move(corners));
        return true;
    }
    PaintShape({ToPixels(corners, true)}, true);
    return true;
}

void CRasterSurface::FillSolidRect(const ReportRect& rect, uint32_t color)
{
    // Rounds its edges as Rectangle does, so the two line up, but it uses neither pen nor brush
    // and paints at once even while a path is being recorded.
    const PointF a = ToPixels(ReportPoint {rect.left, rect.top}), b = ToPixels(ReportPoint {rect.right, rect.bottom});
    FillPixelRect(static_cast<int>(std::lround(std::min(a.x, b.x))), static_cast<int>(std::lround(std::min(a.y, b.y))),
                  static_cast<int>(std::lround(std::max(a.x, b.x))), static_cast<int>(std::lround(std::max(a.y, b.y))),
                  color);
}

int CRasterSurface::SaveDC()
{
    m_clipStack.push_back(m_clip);
    // The number returned is the depth of the stack, 1 for the first save.
    return static_cast<int>(m_clipStack.size());
}

bool CRasterSurface::RestoreDC(int)
{
    // One call undoes the latest SaveDC whatever number is passed, so saves and restores have to
    // be paired one to one.
    if (m_clipStack.empty()) {
        return false;
    }
    m_clip = m_clipStack.back();
    m_clipStack.pop_back();
    return true;
}

bool CRasterSurface::FillPath()
{
    // A path can be painted only after its recording has ended; painting then uses it up.
    if (m_inPath || m_pixels.empty()) {
        return false;
    }
    std::vector<Outline> outlines;
    for (const auto& sub : m_path) {
        if (sub.size() >= 2) {
            outlines.push_back(ToPixels(sub, true));
        }
    }
    PaintShape(outlines, true);
    m_path.clear();
    return true;
}

bool CRasterSurface::StrokePath()
{
    if (m_inPath || m_pixels.empty()) {
        return false;
    }
    for (const auto& sub : m_path) {
        // Subpaths are stroked as they were recorded, with no closing side added; those of a
        // single point are dropped by StrokeOutline.
        StrokeOutline(ToPixels(sub, false), m_pen.color, PenPixels(), m_pen.style);
    }
    m_path.clear();
    return true;
}

bool CRasterSurface::IntersectClipRect(const ReportRect& rect)
{
    if (m_pixels.empty()) {
        return false;
    }
    const PointF a = ToPixels(ReportPoint {rect.left, rect.top}), b = ToPixels(ReportPoint {rect.right, rect.bottom});
    // The box can only shrink here; RestoreDC is the way back to a larger one. Boxes that do not
    // meet leave left beyond right or top beyond bottom, and then the painters' range checks let
    // nothing through.
    m_clip.left = std::max(m_clip.left, static_cast<int>(std::lround(std::min(a.x, b.x))));
    m_clip.top = std::max(m_clip.top, static_cast<int>(std::lround(std::min(a.y, b.y))));
    m_clip.right = std::min(m_clip.right, static_cast<int>(std::lround(std::max(a.x, b.x))));
    m_clip.bottom = std::min(m_clip.bottom, static_cast<int>(std::lround(std::max(a.y, b.y))));
    return true;
}

bool CRasterSurface::DrawImage(const ReportRect& dest, const RgbImage& image)
{
    if (m_pixels.empty() || image.IsEmpty() || dest.Width() == 0 || dest.Height() == 0) {
        return false;
    }
    const PointF a = ToPixels(ReportPoint {dest.left, dest.top}), b = ToPixels(ReportPoint {dest.right, dest.bottom});
    const int left = static_cast<int>(std::lround(std::min(a.x, b.x)));
    const int top = static_cast<int>(std::lround(std::min(a.y, b.y)));
    // Swapped corners cover the same pixels, and the picture is not mirrored.
    const int width = static_cast<int>(std::lround(std::fabs(b.x - a.x)));
    const int height = static_cast<int>(std::lround(std::fabs(b.y - a.y)));
    if (width == 0 || height == 0) {
        return false;
    }
    for (int y = std::max(top, m_clip.top); y < std::min(top + height, m_clip.bottom); ++y) {
        // Takes the nearest source row without blending. Rows count from the unclipped top, so
        // clipping hides part of the picture but does not shift it. With 100 source rows on 250
        // pixels the last offset, 249, gives row 99, so the index stays in range; 64 bits keep the
        // product from overflowing.
        const int sy = static_cast<int>(static_cast<int64_t>(y - top) * image.height / height);
        for (int x = std::max(left, m_clip.left); x < std::min(left + width, m_clip.right); ++x) {
            const int sx = static_cast<int>(static_cast<int64_t>(x - left) * image.width / width);
            const uint8_t* s =
                &image.pixels[(static_cast<size_t>(sy) * static_cast<size_t>(image.width) + static_cast<size_t>(sx)) *
                              3];
            uint8_t* d =
                &m_pixels[(static_cast<size_t>(y) * static_cast<size_t>(m_nWidth) + static_cast<size_t>(x)) * 3];
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
    return true;
}

// ---- text -----------------------------------------------------------------

void CRasterSurface::PaintTextBackground(double left, double top, double width, double height)
{
    const double s = Scale();
    // The far edges are rounded from the sums and not from a rounded width, so backgrounds that
    // adjoin in device units also meet in pixels.
    FillPixelRect(static_cast<int>(std::lround(left * s)), static_cast<int>(std::lround(top * s)),
                  static_cast<int>(std::lround((left + width) * s)), static_cast<int>(std::lround((top + height) * s)),
                  m_bkColor);
}

void CRasterSurface::PaintText(const PlacedText& text)
{
    if (m_pixels.empty() || text.pieces.empty()) {
        return;
    }
    const std::string& latin = LatinFontName(FontChoice());
    const bool bold = latin.find("Bold") != std::string::npos;
    const bool italic = latin.find("Italic") != std::string::npos || latin.find("Oblique") != std::string::npos;
    // The Nimbus families have the same character widths as Helvetica, Times and Courier, so their
    // glyphs fit places laid out for those fonts.
    std::string family = "Nimbus Sans";
    if (latin.rfind("Times", 0) == 0) {
        family = "Nimbus Roman";
    } else if (latin.rfind("Courier", 0) == 0) {
        family = "Nimbus Mono PS";
    }
    // The text serves both as the fontconfig query and as the key of the face cache. In
    // fontconfig's numbers 200 is bold, 80 regular and a slant of 100 italic.
    const std::string latinPattern = family + ":weight=" + (bold ? "200" : "80") + ":slant=" + (italic ? "100" : "0");
    FT_Face latinFace = m_fonts->Face(latinPattern);
    FT_Face wideFace = m_fonts->Face("WenQuanYi Zen Hei");

    const double s = Scale();
    const double pixels = FontSize() * s;
    // Text under half a pixel could not be seen, and the upper limit keeps FreeType from making
    // enormous glyph bitmaps.
    if (pixels < 0.5 || pixels > 4000) {
        return;
    }
    const double radians = text.angle * M_PI / 180.0;
    const double c = std::cos(radians), sn = std::sin(radians);
    // Glyphs turn counter-clockwise on a page whose y runs down.
    FT_Matrix matrix {static_cast<FT_Fixed>(c * 0x10000), static_cast<FT_Fixed>(-sn * 0x10000),
                      static_cast<FT_Fixed>(sn * 0x10000), static_cast<FT_Fixed>(c * 0x10000)};
    for (FT_Face face : {latinFace, wideFace}) {
        if (face) {
            // The size is given in 64ths of a point, and at 72 dpi a point is a pixel: 12.5 pixels
            // become 800. Faces are shared between texts, so size and transform are set anew each
            // time; the null transform removes the turn a slanted text may have left behind.
            FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pixels * 64), 72, 72);
            FT_Set_Transform(face, text.angle != 0 ? &matrix : nullptr, nullptr);
        }
    }
    for (const TextPiece& piece : text.pieces) {
        if (piece.lineBreak) {
            continue;
        }
        FT_Face face = piece.wide ? wideFace : latinFace;
        if (!face) {
            continue;
        }
        // A piece whose line has no start of its own uses the first line's start, or 0 when there
        // is none.
        const size_t line =
            static_cast<size_t>(piece.line) < text.lineStartX.size() ? static_cast<size_t>(piece.line) : 0;
        double x = (line < text.lineStartX.size() ? text.lineStartX[line] : 0) + piece.offset;
        double y = piece.baseline;
        if (text.angle != 0) {
            // Turns the piece's place about the text's origin, with signs chosen for y running
            // down. At 90 degrees a piece 100 to the right of the origin moves to 100 above it, so
            // the text reads up the page. The glyph itself is turned by the face's transform.
            const double dx = x - text.originX, dy = y - text.originY;
            x = text.originX + dx * c + dy * sn;
            y = text.originY - dx * sn + dy * c;
        }
        // A piece is drawn as one glyph, that of its first character.
        const uint32_t code = DecodeUtf8(piece.text);
        const FT_UInt glyph = FT_Get_Char_Index(face, code);
        // Glyph 0 stands for a character the font does not have; it is passed over and its place
        // stays blank. Without hinting the shapes are not bent to the pixel grid.
        if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) {
            continue;
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // The loop below reads one coverage byte for each pixel, so only 8-bit gray bitmaps may
        // reach it.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
            continue;
        }
        const int ox = static_cast<int>(std::lround(x * s)) + slot->bitmap_left;
        // FreeType counts bitmap_top upwards from the baseline, hence the minus: with the baseline
        // at row 100 and a top of 9, the bitmap starts at row 91.
        const int oy = static_cast<int>(std::lround(y * s)) - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            // Rows are pitch bytes apart, which may be more than the bitmap's width.
            const unsigned char* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            for (unsigned col = 0; col < bitmap.width; ++col) {
                BlendPixel(ox + static_cast<int>(col), oy + static_cast<int>(row), m_textColor, src[col]);
            }
        }
        if ((m_font.underline || m_font.strikeOut) && text.angle == 0) {
            const int width = std::max(1, static_cast<int>(std::lround(pixels / 16)));
            const int left = static_cast<int>(std::lround(x * s));
            const int right = static_cast<int>(std::lround((x + piece.advance) * s));
            if (m_font.underline) {
                const int top = static_cast<int>(std::lround(y * s + pixels / 10));
                FillPixelRect(left, top, right, top + width, m_textColor);
            }
            if (m_font.strikeOut) {
                const int top = static_cast<int>(std::lround(y * s - pixels * 0.3));
                FillPixelRect(left, top, right, top + width, m_textColor);
            }
        }
    }
}

// ---- files ----------------------------------------------------------------

RgbImage CRasterSurface::Snapshot() const
{
    // This copies the whole picture, so later drawing does not show in the result.
    RgbImage out;
    out.width = m_nWidth;
    out.height = m_nHeight;
    out.pixels = m_pixels;
    return out;
}

bool CRasterSurface::EncodePng(std::string& out) const
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports errors by longjmp; nothing with a destructor is made
    // between here and the end of the encoding.
    if (setjmp(png_jmpbuf(png))) {
        // Any failing libpng call below lands here. out may then hold the beginning of a picture,
        // which SaveImage discards.
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(m_nWidth), static_cast<png_uint_32>(m_nHeight), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, std::clamp(m_pngLevel, 0, 9));
    // One fixed filter spares libpng from trying several on every row. Sub stores the difference
    // from the pixel to the left, so even paper becomes runs of zeros that compress well.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int y = 0; y < m_nHeight; ++y) {
        png_write_row(png,
                      const_cast<png_bytep>(&m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_nWidth) * 3]));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool CRasterSurface::EncodeBmp(std::string& out) const
{
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored as
    // 16.
    const size_t rowBytes = (static_cast<size_t>(m_nWidth) * 3 + 3) / 4 * 4;
    const size_t imageBytes = rowBytes * static_cast<size_t>(m_nHeight);
    // The format's size fields have 32 bits. The 54 bytes are the file header of 14 and the
    // information header of 40.
    if (imageBytes + 54 > UINT32_MAX) {
        return false;
    }
    out.reserve(imageBytes + 54);
    out += "BM";
    PutLe32(out, static_cast<uint32_t>(imageBytes + 54));
    PutLe32(out, 0);
    PutLe32(out, 54);
    PutLe32(out, 40);
    PutLe32(out, static_cast<uint32_t>(m_nWidth));
    PutLe32(out, static_cast<uint32_t>(m_nHeight));
    PutLe16(out, 1);
    PutLe16(out, 24);
    PutLe32(out, 0);
    PutLe32(out, static_cast<uint32_t>(imageBytes));
    PutLe32(out, 23622); // 600 dpi in pixels per metre
    PutLe32(out, 23622);
    PutLe32(out, 0);
    PutLe32(out, 0);
    std::string row(rowBytes, '\0');
    // A positive height in the header means that rows are stored from the bottom up. Each pixel
    // goes out as blue, green, red, and the padding at the end of row keeps its zeros because the
    // loop does not touch it.
    for (int y = m_nHeight - 1; y >= 0; --y) {
        const uint8_t* p = &m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_nWidth) * 3];
        for (int x = 0; x < m_nWidth; ++x) {
            row[static_cast<size_t>(x) * 3] = static_cast<char>(p[x * 3 + 2]);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<char>(p[x * 3 + 1]);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<char>(p[x * 3]);
        }
        out += row;
    }
    return true;
}

// Baseline uncompressed RGB TIFF, one strip.
bool CRasterSurface::EncodeTiff(std::string& out) const
{
    const size_t imageBytes = m_pixels.size();
    if (imageBytes + 512 > UINT32_MAX) {
        return false;
    }
    const uint32_t entries = 10;
    const uint32_t ifdOffset = 8;
    // The directory takes 2 + 10 * 12 + 4 = 126 bytes, so the bit depths start at 134 and the
    // pixels at 142. entries must equal the number of entry calls below, or these offsets no
    // longer fit.
    const uint32_t ifdSize = 2 + entries * 12 + 4;
    const uint32_t bitsOffset = ifdOffset + ifdSize;
    const uint32_t dataOffset = bitsOffset + 8;
    out = "II";
    PutLe16(out, 42);
    PutLe32(out, ifdOffset);
    PutLe16(out, entries);
    auto entry = [&out](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        PutLe16(out, tag);
        PutLe16(out, type);
        PutLe32(out, count);
        // The value field has four bytes. A single 16-bit value sits in its first two, and data
        // that does not fit, such as the three bit depths of tag 258, is replaced by its offset.
        if (type == 3 && count == 1) {
            PutLe16(out, value);
            PutLe16(out, 0);
        } else {
            PutLe32(out, value);
        }
    };
    // TIFF wants the tags in ascending order, so a new one has to be put in its place and not at
    // the end.
    entry(256, 4, 1, static_cast<uint32_t>(m_nWidth));
    entry(257, 4, 1, static_cast<uint32_t>(m_nHeight));
    entry(258, 3, 3, bitsOffset);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    entry(273, 4, 1, dataOffset);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, static_cast<uint32_t>(m_nHeight));
    entry(279, 4, 1, static_cast<uint32_t>(imageBytes));
    entry(284, 3, 1, 1);
    // A zero offset to the next directory says that the file holds one picture.
    PutLe32(out, 0);
    for (int i = 0; i < 3; ++i) {
        PutLe16(out, 8);
    }
    // Fills the eight bytes set aside for the three depths, so that the pixels start at
    // dataOffset.
    PutLe16(out, 0);
    out.append(reinterpret_cast<const char*>(m_pixels.data()), imageBytes);
    return true;
}

// GIF holds at most 256 colours: each channel is rounded to six levels (a
// 216-colour cube). The codes are written without compression (a clear code
// before the code table would grow past nine bits), which every reader takes.
bool CRasterSurface::EncodeGif(std::string& out) const
{
    // GIF stores the width and height in 16 bits.
    if (m_nWidth > 0xFFFF || m_nHeight > 0xFFFF) {
        return false;
    }
    out = "GIF89a";
    PutLe16(out, static_cast<uint32_t>(m_nWidth));
    PutLe16(out, static_cast<uint32_t>(m_nHeight));
    out += static_cast<char>(0xF7); // global table of 256 entries
    out += '\0';
    out += '\0';
    for (int i = 0; i < 256; ++i) {
        // The entries after the 216 colours repeat the last one, white, and no pixel refers to
        // them. Each channel's level of 0 to 5 times 51 spans 0 to 255.
        const int index = i < 216 ? i : 215;
        out += static_cast<char>(index / 36 * 51);
        out += static_cast<char>(index / 6 % 6 * 51);
        out += static_cast<char>(index % 6 * 51);
    }
    out += ',';
    PutLe16(out, 0);
    PutLe16(out, 0);
    PutLe16(out, static_cast<uint32_t>(m_nWidth));
    PutLe16(out, static_cast<uint32_t>(m_nHeight));
    out += '\0';
    // With 8-bit colours the codes start at nine bits, with 256 as the clear code and 257 as the
    // end code.
    out += static_cast<char>(8);
    std::string data;
    uint32_t bits = 0;
    int bitCount = 0;
    auto put = [&](uint32_t code) {
        // Codes are packed from the lowest bit up. At most 7 bits wait from the code before, so
        // with 9 more the buffer never holds over 16.
        bits |= code << bitCount;
        bitCount += 9;
        while (bitCount >= 8) {
            data += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            bitCount -= 8;
        }
    };
    constexpr uint32_t kClear = 256, kEnd = 257;
    int sinceClear = 0;
    put(kClear);
    const size_t count = m_pixels.size() / 3;
    for (size_t i = 0; i < count; ++i) {
        // Readers add a table entry for each code after the first following a clear. The first
        // free entry is 258, so 250 colours fill it up to 506 at most, short of 512, where the
        // codes would grow to ten bits.
        if (sinceClear == 250) {
            put(kClear);
            sinceClear = 0;
        }
        const uint8_t* p = &m_pixels[i * 3];
        // Adding 25 rounds to the nearest level: 128 gives 153 / 51 = 3, which the colour table
        // shows as 153. Pure red becomes 5 * 36 = 180.
        put(static_cast<uint32_t>((p[0] + 25) / 51 * 36 + (p[1] + 25) / 51 * 6 + (p[2] + 25) / 51));
        ++sinceClear;
    }
    put(kEnd);
    if (bitCount > 0) {
        data += static_cast<char>(bits & 0xFF);
    }
    // The data goes out in blocks of at most 255 bytes, each led by its length; the empty block
    // after them marks the end.
    for (size_t pos = 0; pos < data.size(); pos += 255) {
        const size_t n = std::min<size_t>(255, data.size() - pos);
        out += static_cast<char>(n);
        out.append(data, pos, n);
    }
    out += '\0';
    out += ';';
    return true;
}

bool CRasterSurface::SaveImage(const std::string& path, int quality)
{
    return SaveImage(path, quality, nullptr);
}

bool CRasterSurface::SaveImage(const std::string& path, int quality, std::string* error)
{
    // Returns false itself, so a caller can report the reason and leave in one statement; error
    // may be null.
    const auto fail = [&](const char* why) {
        if (error) {
            *error = "cannot write " + path + ": " + why;
        }
        return false;
    };
    ImageFormat format;
    if (m_pixels.empty()) {
        return fail("no picture was made");
    }
    if (!ImageFormatFromPath(path, format)) {
        return fail("not the name of a picture file");
    }
    // The picture is encoded completely in memory before the target is touched, so a failed
    // encoding leaves an existing file as it was. quality is used for JPEG only.
    std::string bytes;
    bool encoded = false;
    switch (format) {
    case ImageFormat::Png:
        encoded = EncodePng(bytes);
        break;
    case ImageFormat::Bmp:
        encoded = EncodeBmp(bytes);
        break;
    case ImageFormat::Tiff:
        encoded = EncodeTiff(bytes);
        break;
    case ImageFormat::Gif:
        encoded = EncodeGif(bytes);
        break;
    case ImageFormat::Jpeg: {
        std::vector<uint8_t> jpeg;
        encoded = EncodeJpeg(Snapshot(), quality, jpeg);
        bytes.assign(jpeg.begin(), jpeg.end());
        break;
    }
    }
    if (!encoded || bytes.empty()) {
        return fail("the picture could not be encoded");
    }
    return WriteFileAtomically(path, bytes, error);
}
