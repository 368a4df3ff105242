/*
 * Draws report pages into a 24-bit wxWidgets bitmap and saves them as picture files. Create must
 * succeed first; until then the drawing calls do nothing or return false. Callers pass page units,
 * which are scaled to pixels at the last moment, while the clip is kept in pixels. Between the
 * opening and closing of a path, most shapes are only collected, and FillPath or StrokePath later
 * draws and empties the collection. SaveImage works on a copy of the finished bitmap, encodes it
 * in memory and then writes the file.
 */
#include "workstation/report/ui/CImageDC.h"

#include "platform/AtomicFile.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/palette.h>

#include <algorithm>
#include <cmath>

namespace {

// Red is in the lowest byte, then green, then blue: 0x0000FF becomes (255, 0, 0), pure red.
wxColour ToColour(uint32_t c)
{
    return wxColour(static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>((c >> 8) & 0xFF),
                    static_cast<unsigned char>((c >> 16) & 0xFF));
}

wxPenStyle ToPenStyle(int style)
{
    switch (style) {
    case kPenDash:
        return wxPENSTYLE_LONG_DASH;
    case kPenDot:
        return wxPENSTYLE_DOT;
    case kPenDashDot:
        return wxPENSTYLE_DOT_DASH;
    // wxWidgets has no stock style with two dots, so this one shares the dash-dot pattern.
    case kPenDashDotDot:
        return wxPENSTYLE_DOT_DASH;
    case kPenNull:
        return wxPENSTYLE_TRANSPARENT;
    default:
        return wxPENSTYLE_SOLID;
    }
}

// Turns an ellipse into 72 points, one every 5 degrees, still in page units. It starts at the
// rightmost point and goes counterclockwise on the screen, because y grows downwards and the sine
// is subtracted. For the box 0, 0, 100, 50 the first point is (100, 25) and the nineteenth (50,
// 0).
std::vector<ReportPoint> EllipsePoints(int left, int top, int right, int bottom)
{
    std::vector<ReportPoint> points;
    const double cx = (left + right) / 2.0;
    const double cy = (top + bottom) / 2.0;
    const double rx = (right - left) / 2.0;
    const double ry = (bottom - top) / 2.0;
    for (int i = 0; i < 72; ++i) {
        const double a = i * M_PI / 36.0;
        points.push_back({static_cast<int>(std::lround(cx + rx * std::cos(a))),
                          static_cast<int>(std::lround(cy - ry * std::sin(a)))});
    }
    return points;
}

} // namespace

CImageDC::CImageDC() = default;

// wxWidgets wants a bitmap selected out of its memory DC before the bitmap is deleted, so this
// must happen before the members are destroyed.
CImageDC::~CImageDC()
{
    if (m_dc) {
        m_dc->SelectObject(wxNullBitmap);
    }
}

ImageSurfaceMaker CImageDC::Maker()
{
    return MakerOf<CImageDC>();
}

bool CImageDC::Create(int width, int height)
{
    // A device is created once: a second call is refused and leaves the existing page as it is.
    if (m_dc || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        return false;
    }
    auto bitmap = std::make_unique<wxBitmap>(width, height, 24);
    if (!bitmap->IsOk()) {
        return false;
    }
    m_bitmap = std::move(bitmap);
    m_dc = std::make_unique<wxMemoryDC>(*m_bitmap);
    if (!m_dc->IsOk()) {
        // Both members are dropped together, so m_bitmap and m_dc are either both set or both
        // null. Snapshot tests only the bitmap and relies on this.
        m_dc.reset();
        m_bitmap.reset();
        return false;
    }
    m_nWidth = width;
    m_nHeight = height;
    // The pixels of a new bitmap are undefined, so the page has to be painted white before
    // anything is drawn.
    FillBackground(Rgb(255, 255, 255));
    SelectFont(PageStartFont());
    return true;
}

void CImageDC::FillBackground(uint32_t color)
{
    if (!m_dc) {
        return;
    }
    m_dc->SetBackground(wxBrush(ToColour(color)));
    m_dc->Clear();
}

int CImageDC::X(double x) const
{
    return static_cast<int>(std::lround(x * Scale()));
}

int CImageDC::Y(double y) const
{
    return static_cast<int>(std::lround(y * Scale()));
}

// Called before each outlined shape, because other methods leave a transparent pen on the DC. The
// width is scaled but never falls below one pixel: width 2 at scale 0.2 is 0.4, which would round
// to 0 and is raised to 1.
void CImageDC::ApplyPen(bool outline)
{
    if (!outline || m_pen.style == kPenNull) {
        m_dc->SetPen(*wxTRANSPARENT_PEN);
        return;
    }
    const int width = std::max(1, static_cast<int>(std::lround(m_pen.width * Scale())));
    wxPen pen(ToColour(m_pen.color), width, ToPenStyle(m_pen.style));
    pen.SetCap(wxCAP_ROUND);
    m_dc->SetPen(pen);
}

void CImageDC::ApplyBrush(bool fill)
{
    m_dc->SetBrush(fill && !m_brush.hollow ? wxBrush(ToColour(m_brush.color)) : *wxTRANSPARENT_BRUSH);
}

// The current point moves whether the line is drawn or only collected, so a following LineTo
// continues from here.
bool CImageDC::LineTo(int x, int y)
{
    if (!m_dc) {
        return false;
    }
    if (m_inPath) {
        AddPathLine(x, y);
    } else {
        ApplyPen();
        m_dc->DrawLine(X(m_current.x), Y(m_current.y), X(x), Y(y));
    }
    m_current = {x, y};
    return true;
}

// The line starts at its own first point, not at the current point. Inside a path it becomes a
// separate part, and in both cases the last point becomes the current one.
bool CImageDC::Polyline(const ReportPoint* points, int count)
{
    if (!m_dc || !points || count < 2) {
        return false;
    }
    if (m_inPath) {
        m_path.emplace_back(points, points + count);
    } else {
        std::vector<wxPoint> pixels;
        pixels.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            pixels.emplace_back(X(points[i].x), Y(points[i].y));
        }
        ApplyPen();
        m_dc->DrawLines(static_cast<int>(pixels.size()), pixels.data());
    }
    m_current = points[count - 1];
    return true;
}

bool CImageDC::Rectangle(int left, int top, int right, int bottom)
{
    if (!m_dc) {
        return false;
    }
    if (m_inPath) {
        AddPathRectangle(left, top, right, bottom);
        return true;
    }
    ApplyPen();
    ApplyBrush(true);
    // The size is the difference of the rounded edges, not the rounded size, so neighbours meet
    // without gap or overlap. At scale 0.5, edges 1 and 4 fall on pixels 1 and 2, a width of 1;
    // rounding the width 3 by itself would give 2 and run into the next shape.
    m_dc->DrawRectangle(X(left), Y(top), X(right) - X(left), Y(bottom) - Y(top));
    return true;
}

bool CImageDC::Ellipse(int left, int top, int right, int bottom)
{
    if (!m_dc || right <= left || bottom <= top) {
        return false;
    }
    if (m_inPath) {
        m_path.push_back(EllipsePoints(left, top, right, bottom));
        return true;
    }
    ApplyPen();
    ApplyBrush(true);
    m_dc->DrawEllipse(X(left), Y(top), X(right) - X(left), Y(bottom) - Y(top));
    return true;
}

bool CImageDC::Arc(int left, int top, int right, int bottom, int startX, int startY, int endX, int endY)
{
    if (!m_dc || right <= left || bottom <= top) {
        return false;
    }
    const double cx = (left + right) / 2;
    const double cy = (top + bottom) / 2;
    // The angles are wanted as on a circle, so y is divided by the height to width ratio. In a box
    // of 200 by 100 the ratio is 0.5: a point 71 right of and 35 above the centre counts as 71 and
    // 70, about 45 degrees instead of 26.
    const double r = static_cast<double>(bottom - top) / (right - left);
    const double alpha = DirectionDegrees(cx, cy / r, startX, startY / r);
    double beta = DirectionDegrees(cx, cy / r, endX, endY / r);
    // The arc runs counterclockwise from start to end, so the end angle must be the larger: 300 to
    // 30 becomes 300 to 390. Equal angles give the full ellipse.
    if (beta <= alpha) {
        beta += 360.0;
    }
    ApplyPen();
    m_dc->SetBrush(*wxTRANSPARENT_BRUSH);
    m_dc->DrawEllipticArc(X(left), Y(top), X(right) - X(left), Y(bottom) - Y(top), alpha, beta);
    return true;
}

// The outline is closed from the last point back to the first. Unlike Polyline, this leaves the
// current point where it was.
bool CImageDC::Polygon(const ReportPoint* points, int count)
{
    if (!m_dc || !points || count < 2) {
        return false;
    }
    if (m_inPath) {
        m_path.emplace_back(points, points + count);
        return true;
    }
    std::vector<wxPoint> pixels;
    for (int i = 0; i < count; ++i) {
        pixels.emplace_back(X(points[i].x), Y(points[i].y));
    }
    ApplyPen();
    ApplyBrush(true);
    m_dc->DrawPolygon(static_cast<int>(pixels.size()), pixels.data());
    return true;
}

void CImageDC::FillSolidRect(const ReportRect& rect, uint32_t color)
{
    if (!m_dc) {
        return;
    }
    // Without a pen the colour stays inside the rectangle; an outline would add to its edges.
    m_dc->SetPen(*wxTRANSPARENT_PEN);
    m_dc->SetBrush(wxBrush(ToColour(color)));
    m_dc->DrawRectangle(X(rect.left), Y(rect.top), X(rect.right) - X(rect.left), Y(rect.bottom) - Y(rect.top));
}

// Takes pixels, not page units, and needs an existing m_dc, which its callers check. The old
// region is removed first because wxWidgets intersects a new region with the current one, so a
// clip could otherwise never grow back on restore. Rectangles that do not overlap give negative
// sizes, which are raised to 0.
void CImageDC::SetClip(const ReportRect& pixels)
{
    m_dc->DestroyClippingRegion();
    m_hasClip = true;
    m_clip = pixels;
    m_dc->SetClippingRegion(pixels.left, pixels.top, std::max(0, pixels.Width()), std::max(0, pixels.Height()));
}

// Only the clip is saved here, not the pen, brush or font. An empty rectangle on the stack means
// that no clip was set. The result is the new depth of the stack.
int CImageDC::SaveDC()
{
    m_clipStack.push_back(m_hasClip ? m_clip : ReportRect {});
    return static_cast<int>(m_clipStack.size());
}

// The argument is ignored: each call takes back exactly one SaveDC, so the calls must be paired.
bool CImageDC::RestoreDC(int)
{
    if (!m_dc || m_clipStack.empty()) {
        return false;
    }
    const ReportRect clip = m_clipStack.back();
    m_clipStack.pop_back();
    m_dc->DestroyClippingRegion();
    m_hasClip = false;
    if (clip.Width() > 0 || clip.Height() > 0) {
        SetClip(clip);
    }
    return true;
}

// Refused while the path is still open. Each part is closed, filled and outlined separately, so a
// part lying inside another does not cut a hole. The path is used up afterwards, and a later
// StrokePath finds nothing to draw.
bool CImageDC::FillPath()
{
    if (m_inPath || !m_dc) {
        return false;
    }
    ApplyPen();
    ApplyBrush(true);
    for (const auto& sub : m_path) {
        std::vector<wxPoint> pixels;
        for (const auto& p : sub) {
            pixels.emplace_back(X(p.x), Y(p.y));
        }
        if (pixels.size() >= 2) {
            m_dc->DrawPolygon(static_cast<int>(pixels.size()), pixels.data());
        }
    }
    m_path.clear();
    return true;
}

// Works like FillPath but draws each part as an open line, without joining its last point to its
// first.
bool CImageDC::StrokePath()
{
    if (m_inPath || !m_dc) {
        return false;
    }
    ApplyPen();
    for (const auto& sub : m_path) {
        std::vector<wxPoint> pixels;
        for (const auto& p : sub) {
            pixels.emplace_back(X(p.x), Y(p.y));
        }
        if (pixels.size() >= 2) {
            m_dc->DrawLines(static_cast<int>(pixels.size()), pixels.data());
        }
    }
    m_path.clear();
    return true;
}

bool CImageDC::IntersectClipRect(const ReportRect& rect)
{
    if (!m_dc) {
        return false;
    }
    ReportRect pixels {X(rect.left), Y(rect.top), X(rect.right), Y(rect.bottom)};
    // A new clip can only narrow the present one: 0 to 100 combined with 50 to 200 leaves 50 to
    // 100. Widening it again takes RestoreDC.
    if (m_hasClip) {
        pixels.left = std::max(pixels.left, m_clip.left);
        pixels.top = std::max(pixels.top, m_clip.top);
        pixels.right = std::min(pixels.right, m_clip.right);
        pixels.bottom = std::min(pixels.bottom, m_clip.bottom);
    }
    SetClip(pixels);
    return true;
}

bool CImageDC::DrawImage(const ReportRect& dest, const RgbImage& image)
{
    if (!m_dc || image.IsEmpty() || dest.Width() == 0 || dest.Height() == 0) {
        return false;
    }
    const int width = std::abs(X(dest.right) - X(dest.left));
    const int height = std::abs(Y(dest.bottom) - Y(dest.top));
    // A rectangle that has a size in page units can still round to no pixels at all, and the
    // picture cannot be scaled to that.
    if (width == 0 || height == 0) {
        return false;
    }
    wxImage picture(image.width, image.height, false);
    // image.pixels must hold at least width * height * 3 bytes. The wxImage is made without
    // clearing because this copy fills it completely.
    std::copy(image.pixels.begin(), image.pixels.begin() + static_cast<long>(image.width) * image.height * 3,
              picture.GetData());
    picture.Rescale(width, height, wxIMAGE_QUALITY_HIGH);
    // A rectangle given with swapped edges is placed by its smaller ones, so the picture lands in
    // the right area and is not mirrored.
    m_dc->DrawBitmap(wxBitmap(picture), std::min(X(dest.left), X(dest.right)), std::min(Y(dest.top), Y(dest.bottom)));
    return true;
}

void CImageDC::PaintTextBackground(double left, double top, double width, double height)
{
    if (!m_dc) {
        return;
    }
    m_dc->SetPen(*wxTRANSPARENT_PEN);
    m_dc->SetBrush(wxBrush(ToColour(m_bkColor)));
    m_dc->DrawRectangle(X(left), Y(top), X(left + width) - X(left), Y(top + height) - Y(top));
}

void CImageDC::PaintText(const PlacedText& text)
{
    if (!m_dc || text.pieces.empty()) {
        return;
    }
    const std::string& latin = LatinFontName(FontChoice());
    // Weight, slant and family are read from the Latin font's name, so the installed font picked
    // below follows the same choice.
    const bool bold = latin.find("Bold") != std::string::npos;
    const bool italic = latin.find("Italic") != std::string::npos || latin.find("Oblique") != std::string::npos;
    const bool serif = latin.rfind("Times", 0) == 0;
    const double pixels = FontSize() * Scale();
    // wxWidgets sizes fonts in points, so the pixel height is converted with the DC's resolution:
    // 40 pixels at 96 per inch are 30 points.
    const double points = pixels * 72.0 / std::max(1, m_dc->GetPPI().y);
    if (points <= 0.1) {
        return;
    }
    wxFont latinFont(wxFontInfo(1.0f)
                         .FaceName(serif ? "Nimbus Roman" : "Nimbus Sans")
                         .Bold(bold)
                         .Italic(italic)
                         .Underlined(m_font.underline)
                         .Strikethrough(m_font.strikeOut));
    latinFont.SetFractionalPointSize(points);
    wxFont wideFont(wxFontInfo(1.0f).FaceName("WenQuanYi Zen Hei"));
    wideFont.SetFractionalPointSize(points);
    const double radians = text.angle * M_PI / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    m_dc->SetTextForeground(ToColour(m_textColor));
    m_dc->SetBackgroundMode(wxTRANSPARENT);
    for (const TextPiece& piece : text.pieces) {
        if (piece.lineBreak) {
            continue;
        }
        m_dc->SetFont(piece.wide ? wideFont : latinFont);
        const wxString glyph = wxString::FromUTF8(piece.text.c_str());
        wxCoord w = 0, h = 0, descent = 0;
        m_dc->GetTextExtent(glyph, &w, &h, &descent);
        // Pieces are placed by their baseline, but wxWidgets draws from the top left corner, so
        // the ascent is needed in page units. A height of 24 pixels with a descent of 4 at scale
        // 0.5 gives 40.
        const double ascent = (h - descent) / Scale();
        // A line without a start position of its own uses that of the first line, so lineStartX
        // must not be empty.
        const size_t line =
            static_cast<size_t>(piece.line) < text.lineStartX.size() ? static_cast<size_t>(piece.line) : 0;
        double x = text.lineStartX[line] + piece.offset;
        double y = piece.baseline;
        if (text.angle == 0) {
            m_dc->DrawText(glyph, X(x), Y(y - ascent));
            continue;
        }
        const double dx = x - text.originX;
        const double dy = y - text.originY;
        // The glyph's top left: its baseline point moved up by the ascent,
        // all turned about the origin.
        const double topDx = dx;
        const double topDy = dy - ascent;
        // Turns the corner counterclockwise on a page whose y grows downwards. At 90 degrees a
        // piece 10 units along the line moves to 10 units above the origin, and its ascent points
        // to the left, so the text reads upwards.
        x = text.originX + topDx * c + topDy * s;
        y = text.originY - topDx * s + topDy * c;
        m_dc->DrawRotatedText(glyph, X(x), Y(y), text.angle);
    }
}

// Although const, this takes the bitmap off the DC for a moment, because wxWidgets does not allow
// a selected bitmap to be converted everywhere. It must be selected again before the next drawing
// call. Without a bitmap the result is an empty image.
RgbImage CImageDC::Snapshot() const
{
    RgbImage out;
    if (!m_bitmap) {
        return out;
    }
    m_dc->SelectObject(wxNullBitmap);
    const wxImage image = m_bitmap->ConvertToImage();
    m_dc->SelectObject(*m_bitmap);
    out.width = image.GetWidth();
    out.height = image.GetHeight();
    out.pixels.assign(image.GetData(), image.GetData() + static_cast<size_t>(out.width) * out.height * 3);
    return out;
}

bool CImageDC::SaveImage(const std::string& path, int quality)
{
    ImageFormat format;
    if (!m_bitmap || !ImageFormatFromPath(path, format)) {
        return false;
    }
    wxBitmapType type = wxBITMAP_TYPE_PNG;
    switch (format) {
    case ImageFormat::Jpeg:
        type = wxBITMAP_TYPE_JPEG;
        break;
    case ImageFormat::Bmp:
        type = wxBITMAP_TYPE_BMP;
        break;
    case ImageFormat::Tiff:
        type = wxBITMAP_TYPE_TIFF;
        break;
    case ImageFormat::Gif:
        type = wxBITMAP_TYPE_GIF;
        break;
    case ImageFormat::Png:
        type = wxBITMAP_TYPE_PNG;
        break;
    }
    // wxWidgets starts with only the BMP handler, so the others are registered when first needed.
    // The second lookup catches a library built without the wanted format.
    if (!wxImage::FindHandler(type)) {
        wxInitAllImageHandlers();
    }
    if (!wxImage::FindHandler(type)) {
        return false;
    }
    // The encoder gets a copy, so reducing the colours for GIF does not change the page itself.
    const RgbImage pixels = Snapshot();
    wxImage image(pixels.width, pixels.height, false);
    std::copy(pixels.pixels.begin(), pixels.pixels.end(), image.GetData());
    if (format == ImageFormat::Jpeg) {
        image.SetOption(wxIMAGE_OPTION_QUALITY, quality);
    }
    if (format == ImageFormat::Gif) {
        // GIF holds at most 256 colours: each channel is rounded to six
        // levels (a 216-colour cube).
        unsigned char* data = image.GetData();
        const size_t count = static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 3;
        for (size_t i = 0; i < count; ++i) {
            // Adding 25 before the whole-number division rounds to the nearest multiple of 51: 25
            // becomes 0, 26 becomes 51 and 128 becomes 153.
            data[i] = static_cast<unsigned char>((data[i] + 25) / 51 * 51);
        }
        unsigned char red[216], green[216], blue[216];
        // Entry i stands for 36 * red + 6 * green + blue, with levels from 0 to 5. Entry 43 is 1,
        // 1, 1, the grey of 51. The palette must hold exactly the colours produced by the rounding
        // above, so the two steps have to change together.
        for (int i = 0; i < 216; ++i) {
            red[i] = static_cast<unsigned char>(i / 36 * 51);
            green[i] = static_cast<unsigned char>(i / 6 % 6 * 51);
            blue[i] = static_cast<unsigned char>(i % 6 * 51);
        }
        image.SetPalette(wxPalette(216, red, green, blue));
    }
    wxMemoryOutputStream stream;
    {
        // Silences wxWidgets' own messages while encoding; the caller learns of a failure from the
        // return value.
        wxLogNull quiet;
        if (!image.SaveFile(stream, type)) {
            return false;
        }
    }
    const size_t size = stream.GetSize();
    if (size == 0) {
        return false;
    }
    std::string bytes(size, '\0');
    stream.CopyTo(bytes.data(), size);
    // The file is touched only now, when the encoding has succeeded, so a failed encoding leaves
    // an existing picture at this path unchanged.
    return WriteFileAtomically(path, bytes);
}
