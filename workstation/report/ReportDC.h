#pragma once

// The drawing interface every report page is drawn on: the template
// elements, the page renderer and the modules' report code draw through it,
// and each output device (PDF file, picture file, printer queue) implements
// it. It keeps the names and arguments of the printer drawing context the
// report code was written against, so that drawing code reads the same on
// every device.
//
// Contract:
// 1. Coordinates are device units, integers, origin at the top left of the
//    page, y growing downwards. Printer and PDF devices take 600 units to the
//    inch; the image device maps its own window onto its pixels
//    (SetMapMode, SetWindowExt, SetViewportExt).
// 2. Colours are 0x00BBGGRR values (red in the low byte).
// 3. Pens, brushes and fonts are plain value descriptions. Select* makes one
//    current and hands back the one it replaces, so a caller restores the
//    device by selecting that again. The device owns nothing of the caller.
// 4. Outside a path every line, shape and text is painted at once; between
//    BeginPath and EndPath shapes only add to the path, which FillPath,
//    StrokePath or SelectClipPath then paints or clips with.
// 5. Text is UTF-8. Text layout (TextOut, DrawText, GetTextExtent) is the
//    same on every device: characters are placed one by one with the widths
//    of the standard PDF fonts (ReportTextLayout.h), so a page breaks its
//    lines at the same characters in a PDF file, a picture and on paper.
// 6. No operation throws; failures are results (false, 0). A device whose
//    file could not be opened accepts every call and draws nothing.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// Pen styles (the template's pen style numbers).
constexpr int kPenSolid = 0;
constexpr int kPenDash = 1;
constexpr int kPenDot = 2;
constexpr int kPenDashDot = 3;
constexpr int kPenDashDotDot = 4;
constexpr int kPenNull = 5;
constexpr int kPenInsideFrame = 6;

// Stock objects (SelectStockObject).
constexpr int kWhiteBrush = 0;
constexpr int kLightGrayBrush = 1;
constexpr int kGrayBrush = 2;
constexpr int kDarkGrayBrush = 3;
constexpr int kBlackBrush = 4;
constexpr int kNullBrush = 5;
constexpr int kWhitePen = 6;
constexpr int kBlackPen = 7;
constexpr int kNullPen = 8;
constexpr int kAnsiVarFont = 12;

// DrawText format flags (the template's format numbers).
constexpr int kDtLeft = 0x0;
constexpr int kDtCenter = 0x1;
constexpr int kDtRight = 0x2;
constexpr int kDtVCenter = 0x4;
constexpr int kDtBottom = 0x8;
constexpr int kDtWordBreak = 0x10;
constexpr int kDtSingleLine = 0x20;
constexpr int kDtCalcRect = 0x400;
constexpr int kDtNoPrefix = 0x800;
constexpr int kDtEditControl = 0x2000;

// Text alignment flags (SetTextAlign).
constexpr int kTaLeft = 0;
constexpr int kTaRight = 2;
constexpr int kTaCenter = 6;
constexpr int kTaTop = 0;
constexpr int kTaBottom = 8;
constexpr int kTaBaseline = 24;

// Background modes.
constexpr int kTransparent = 1;
constexpr int kOpaque = 2;

// GetDeviceCaps indexes.
constexpr int kHorzRes = 8;
constexpr int kVertRes = 10;
constexpr int kLogPixelsX = 88;
constexpr int kLogPixelsY = 90;
constexpr int kPhysicalWidth = 110;
constexpr int kPhysicalHeight = 111;
constexpr int kPhysicalOffsetX = 112;
constexpr int kPhysicalOffsetY = 113;

// Mapping modes.
constexpr int kMapText = 1;
constexpr int kMapIsotropic = 7;

constexpr uint32_t Rgb(int red, int green, int blue)
{
    return static_cast<uint32_t>(red & 0xFF) | (static_cast<uint32_t>(green & 0xFF) << 8) |
           (static_cast<uint32_t>(blue & 0xFF) << 16);
}

struct ReportPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ReportPoint&) const = default;
};

struct ReportSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const ReportSize&) const = default;
};

struct ReportRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    void Deflate(int dx, int dy)
    {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
    }
    bool operator==(const ReportRect&) const = default;
};

// A pen: style, width in device units (0 is the thinnest line the device
// draws), colour.
struct ReportPen {
    int style = kPenSolid;
    int width = 0;
    uint32_t color = 0;
    bool operator==(const ReportPen&) const = default;
};

// A brush: hollow brushes do not fill.
struct ReportBrush {
    bool hollow = false;
    uint32_t color = Rgb(255, 255, 255);
    bool operator==(const ReportBrush&) const = default;
};

// A font. height is the cell height in device units (a negative height
// counts by its size); an empty face is the device's default font (SimSun
// for Chinese text). escapement: angle in tenths of a degree, counter-
// clockwise.
struct ReportFont {
    std::string faceName;
    int height = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charSet = 0;
    int escapement = 0;
    bool operator==(const ReportFont&) const = default;
};

// Measures of the selected font, device units: height as the font was
// made (negative when made negative), the average width of a digit or
// lower-case letter, and the layout's ascent and descent.
struct ReportTextMetrics {
    int height = 0;
    int averageCharWidth = 0;
    int ascent = 0;
    int descent = 0;
};

// A picture in memory: 8-bit RGB, rows from the top, no padding.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width x height x 3
    bool IsEmpty() const { return width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height) * 3; }
};

// A row of equal square dots: dot k (0 <= k < count) has its top-left
// corner at (x + k * step, y), or at (x, y + k * step) when vertical, each
// rounded to whole units, and `side` units as its side.
struct ReportDotRow {
    double x = 0;
    double y = 0;
    double step = 0; // may be negative
    int count = 0;
    int side = 0;
    bool vertical = false;
};

enum class ReportDeviceKind {
    Printer, // a printer queue (drawn as PDF and submitted)
    Image,   // a picture file
    Pdf,     // a PDF file
};

class CReportDC {
public:
    virtual ~CReportDC() = default;

    virtual ReportDeviceKind Kind() const = 0;
    // The run-time class tests of the report code: a PDF device also counts
    // as an image device (it derived from it), a picture device is no PDF.
    bool IsPdfDevice() const { return Kind() == ReportDeviceKind::Pdf; }
    bool IsImageDevice() const { return Kind() == ReportDeviceKind::Image || Kind() == ReportDeviceKind::Pdf; }

    // Results: the device capability (resolution, physical offsets, page
    // size in device units); 0 for an index the device does not know.
    virtual int GetDeviceCaps(int index) const = 0;

    // Graphics state (rule 3).
    virtual ReportPen SelectPen(const ReportPen& pen) = 0;
    virtual ReportBrush SelectBrush(const ReportBrush& brush) = 0;
    virtual ReportFont SelectFont(const ReportFont& font) = 0;
    // Selects a stock pen, brush or font; false for an unknown index.
    bool SelectStockObject(int index);
    virtual uint32_t SetTextColor(uint32_t color) = 0;
    virtual uint32_t SetBkColor(uint32_t color) = 0;
    virtual int SetBkMode(int mode) = 0;
    virtual int SetTextAlign(int flags) = 0;
    virtual uint32_t GetTextColor() const = 0;
    virtual int GetBkMode() const = 0;

    // Mapping of the caller's window onto the device; only the image device
    // honours it, the others record the mode and draw unchanged.
    virtual int SetMapMode(int mode) = 0;
    virtual ReportSize SetWindowExt(int cx, int cy) = 0;
    virtual ReportSize SetViewportExt(int cx, int cy) = 0;

    // Lines. Outside a path each LineTo is stroked on its own.
    virtual ReportPoint MoveTo(int x, int y) = 0;
    virtual bool LineTo(int x, int y) = 0;
    // One connected line through the points, stroked once: the form for
    // traces and long curves (one path, not one per segment).
    virtual bool Polyline(const ReportPoint* points, int count) = 0;

    // Shapes, outlined with the pen and filled with the brush.
    virtual bool Rectangle(int left, int top, int right, int bottom) = 0;
    bool Rectangle(const ReportRect& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
    virtual bool Ellipse(int left, int top, int right, int bottom) = 0;
    bool Ellipse(const ReportRect& r) { return Ellipse(r.left, r.top, r.right, r.bottom); }
    // The arc of the ellipse in the rectangle, counter-clockwise from the
    // direction of (startX, startY) to that of (endX, endY) seen from the
    // centre.
    virtual bool Arc(int left, int top, int right, int bottom, int startX, int startY, int endX, int endY) = 0;
    // A closed polygon, outlined and filled.
    virtual bool Polygon(const ReportPoint* points, int count) = 0;
    // A pie slice of the ellipse in the rectangle, counter-clockwise from
    // the direction of (startX, startY) to that of (endX, endY), outlined
    // and filled; drawn as a polygon, so it is the same on every device.
    bool Pie(int left, int top, int right, int bottom, int startX, int startY, int endX, int endY);
    // Fills the rectangle with the colour, no outline; brush and pen stay.
    virtual void FillSolidRect(const ReportRect& rect, uint32_t color) = 0;
    // Fills every dot of the row with the colour, as FillSolidRect would
    // dot by dot; a device may draw the row in one stroke (the page grid
    // has tens of thousands of dots).
    virtual void FillDotRow(const ReportDotRow& row, uint32_t color)
    {
        for (int k = 0; k < row.count; ++k) {
            const double along = k * row.step;
            const int x = static_cast<int>(std::lround(row.vertical ? row.x : row.x + along));
            const int y = static_cast<int>(std::lround(row.vertical ? row.y + along : row.y));
            FillSolidRect({x, y, x + row.side, y + row.side}, color);
        }
    }

    // Text (rule 5). TextOut places one line at (x, y) by the text
    // alignment; DrawText lays text out in the rectangle by the format
    // flags and returns the line height (kDtCalcRect only measures, writing
    // the needed rectangle back).
    virtual bool TextOut(int x, int y, const std::string& text) = 0;
    virtual int DrawText(const std::string& text, ReportRect& rect, int format) = 0;
    int DrawText(const std::string& text, const ReportRect& rect, int format)
    {
        ReportRect copy = rect;
        return DrawText(text, copy, format);
    }
    virtual ReportSize GetTextExtent(const std::string& text) = 0;
    virtual ReportTextMetrics GetTextMetrics() = 0;

    // Graphics state stack and paths (rule 4).
    virtual int SaveDC() = 0;
    virtual bool RestoreDC(int saved) = 0;
    virtual bool BeginPath() = 0;
    virtual bool EndPath() = 0;
    virtual bool FillPath() = 0;
    virtual bool StrokePath() = 0;
    virtual bool SelectClipPath() = 0;
    virtual bool IntersectClipRect(const ReportRect& rect) = 0;

    // Draws the picture stretched into the rectangle.
    virtual bool DrawImage(const ReportRect& dest, const RgbImage& image) = 0;
};
