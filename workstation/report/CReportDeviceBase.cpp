/*
 * Keeps the drawing state of a report device (pen, brush, font, colours, modes) and turns text
 * into measured, positioned pieces before a painter puts them on the page. The select and set
 * methods store a value and hand back the previous one, so a caller can restore it later. The text
 * methods share one path: split the string, measure the pieces with the selected font, place them,
 * then pass the result to PaintText. Stock objects and pies are built on the more basic select and
 * Polygon calls.
 */
#include "workstation/report/CReportDeviceBase.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// The previous object is not handed back here; a caller who must restore it has to use SelectPen,
// SelectBrush or SelectFont directly. An unknown index returns false and changes nothing.
bool CReportDC::SelectStockObject(int index)
{
    switch (index) {
    case kWhiteBrush:
        SelectBrush({false, Rgb(255, 255, 255)});
        return true;
    case kLightGrayBrush:
        SelectBrush({false, Rgb(198, 198, 198)});
        return true;
    case kGrayBrush:
        SelectBrush({false, Rgb(128, 128, 128)});
        return true;
    case kDarkGrayBrush:
        SelectBrush({false, Rgb(64, 64, 64)});
        return true;
    case kBlackBrush:
        SelectBrush({false, 0});
        return true;
    case kNullBrush:
        SelectBrush({true, 0});
        return true;
    case kWhitePen:
        SelectPen({kPenSolid, 1, Rgb(255, 255, 255)});
        return true;
    case kBlackPen:
        SelectPen({kPenSolid, 1, 0});
        return true;
    case kNullPen:
        SelectPen({kPenNull, 0, 0});
        return true;
    case kAnsiVarFont: {
        ReportFont font;
        font.faceName = "Arial";
        // Multiplying before dividing keeps the precision of the integer arithmetic: 600 dots per
        // inch gives 7800 / 96 = 81.
        font.height = GetDeviceCaps(kLogPixelsY) * 13 / 96;
        SelectFont(font);
        return true;
    }
    default:
        return false;
    }
}

bool CReportDC::Pie(int left, int top, int right, int bottom, int startX, int startY, int endX, int endY)
{
    // An empty box is refused here because the radii are divisors below.
    if (right <= left || bottom <= top) {
        return false;
    }
    const double cx = (left + right) / 2.0;
    const double cy = (top + bottom) / 2.0;
    const double rx = (right - left) / 2.0;
    const double ry = (bottom - top) / 2.0;
    // Directions are taken on the ellipse scaled to a circle.
    const auto direction = [&](double px, double py) {
        // The y difference is reversed because y grows downwards, so angles run counterclockwise
        // from the right: a point straight above the centre gives 90.
        double degrees = std::atan2((cy - py) / ry, (px - cx) / rx) * 180.0 / M_PI;
        return degrees < 0 ? degrees + 360.0 : degrees;
    };
    const double alpha = direction(startX, startY);
    double beta = direction(endX, endY);
    // Keeps the sweep positive and counterclockwise. Start 270 and end 90 becomes 270 to 450, a
    // half turn; equal directions give the full ellipse.
    if (beta <= alpha) {
        beta += 360.0;
    }
    std::vector<ReportPoint> points;
    points.push_back({static_cast<int>(std::lround(cx)), static_cast<int>(std::lround(cy))});
    // About one step per two degrees, with at least two for a thin slice. A quarter sweep gives 45
    // steps, so 46 arc points follow the centre point.
    const int steps = std::max(2, static_cast<int>((beta - alpha) / 2.0));
    for (int i = 0; i <= steps; ++i) {
        const double a = (alpha + (beta - alpha) * i / steps) * M_PI / 180.0;
        points.push_back({static_cast<int>(std::lround(cx + rx * std::cos(a))),
                          static_cast<int>(std::lround(cy - ry * std::sin(a)))});
    }
    return Polygon(points.data(), static_cast<int>(points.size()));
}

CReportDeviceBase::CReportDeviceBase()
{
    m_pen = {kPenSolid, 1, 0};
    // m_fontChoice and m_fontSize are derived from m_font and must change with it, as SelectFont
    // does; measuring reads only these two.
    m_fontChoice = ChoosePdfFont(m_font);
    m_fontSize = ReportFontSize(m_font);
}

ReportFont CReportDeviceBase::PageStartFont()
{
    ReportFont font;
    font.faceName = "Times";
    font.height = 75;
    font.weight = 600;
    return font;
}

ReportPen CReportDeviceBase::SelectPen(const ReportPen& pen)
{
    const ReportPen previous = m_pen;
    m_pen = pen;
    // Called after the new pen is stored, so the hook sees the new state.
    OnPenChanged();
    return previous;
}

ReportBrush CReportDeviceBase::SelectBrush(const ReportBrush& brush)
{
    return std::exchange(m_brush, brush);
}

ReportFont CReportDeviceBase::SelectFont(const ReportFont& font)
{
    const ReportFont previous = m_font;
    m_font = font;
    m_fontChoice = ChoosePdfFont(font);
    m_fontSize = ReportFontSize(font);
    // Comes last, so the hook finds the font, its choice and its size already matching.
    OnFontChanged();
    return previous;
}

uint32_t CReportDeviceBase::SetTextColor(uint32_t color)
{
    return std::exchange(m_textColor, color);
}

uint32_t CReportDeviceBase::SetBkColor(uint32_t color)
{
    return std::exchange(m_bkColor, color);
}

int CReportDeviceBase::SetBkMode(int mode)
{
    return std::exchange(m_bkMode, mode);
}

int CReportDeviceBase::SetTextAlign(int flags)
{
    return std::exchange(m_textAlign, flags);
}

int CReportDeviceBase::SetMapMode(int mode)
{
    return std::exchange(m_mapMode, mode);
}

ReportSize CReportDeviceBase::SetWindowExt(int cx, int cy)
{
    return std::exchange(m_windowExt, {cx, cy});
}

ReportSize CReportDeviceBase::SetViewportExt(int cx, int cy)
{
    return std::exchange(m_viewportExt, {cx, cy});
}

// Must run before any placing, which relies on the advances set here. A wide piece takes one full
// font size, and a Latin piece without a positive measured width does too, so it still occupies
// room.
void CReportDeviceBase::MeasurePieces(std::vector<TextPiece>& pieces) const
{
    const std::string latin = LatinFontName(m_fontChoice);
    for (auto& piece : pieces) {
        if (piece.lineBreak) {
            piece.advance = 0;
        } else if (piece.wide) {
            piece.advance = m_fontSize;
        } else {
            const double width = m_metrics.LatinWidth(latin, piece.text, m_fontSize);
            piece.advance = width > 0 ? width : m_fontSize;
        }
    }
}

bool CReportDeviceBase::TextOut(int x, int y, const std::string& text)
{
    if (text.empty()) {
        return false;
    }
    std::vector<TextPiece> pieces = SplitTextPieces(text);
    MeasurePieces(pieces);
    const double size = m_fontSize;
    double baseline = 0;
    // The whole mask is compared, so a value sharing only some bits with kTaBaseline does not
    // match. With y 100 and size 80 the baseline is 100 here, 80 for bottom and 170 for top
    // alignment.
    if ((m_textAlign & kTaBaseline) == kTaBaseline) {
        baseline = y;
    } else if (m_textAlign & kTaBottom) {
        baseline = y - size / 4;
    } else {
        baseline = y + size - size / 8;
    }
    double total = 0;
    for (auto& piece : pieces) {
        // Offsets count from the start of the line, so alignment can shift the whole line through
        // lineStartX alone.
        piece.offset = total;
        piece.baseline = baseline;
        total += piece.advance;
    }
    double startX = x;
    if ((m_textAlign & kTaCenter) == kTaCenter) {
        startX = x - total / 2;
    } else if (m_textAlign & kTaRight) {
        startX = x - total;
    }
    PlacedText placed;
    placed.pieces = std::move(pieces);
    placed.lineStartX = {startX};
    placed.angle = m_font.escapement / 10;
    placed.originX = x;
    placed.originY = y;
    PaintText(placed);
    return true;
}

int CReportDeviceBase::DrawText(const std::string& text, ReportRect& rect, int format)
{
    if (m_inPath) {
        return 0;
    }
    // This applies to kDtCalcRect too: a caller who only measures must still pass a rectangle with
    // some width and height.
    if (text.empty() || rect.right == rect.left || rect.bottom == rect.top) {
        return 0;
    }
    std::vector<TextPiece> pieces = SplitTextPieces(text);
    MeasurePieces(pieces);
    const double size = m_fontSize;
    TextLayoutResult layout = LayoutDrawText(std::move(pieces), rect, format, size);
    // Measuring draws nothing and moves only the right and bottom edges. With size 50 and lastLine
    // 2 the height is 150, or 250 when the layout was cut.
    if (format & kDtCalcRect) {
        double widest = 0;
        for (double w : layout.lineWidths) {
            widest = std::max(widest, w);
        }
        rect.right = rect.left + static_cast<int>(widest);
        rect.bottom = rect.top + static_cast<int>((layout.lastLine + 1) * size);
        if (layout.cut) {
            rect.bottom += static_cast<int>(2 * size);
        }
        // The result is the height of one line, not of the whole text; the total is read from
        // rect.
        return static_cast<int>(size);
    }
    const double left = rect.left;
    const double width = rect.right - rect.left;
    PlacedText placed;
    placed.lineStartX.resize(layout.lineWidths.size());
    for (size_t k = 0; k < layout.lineWidths.size(); ++k) {
        const double lineWidth = layout.lineWidths[k];
        placed.lineStartX[k] = (format & kDtRight)    ? rect.right - lineWidth
                               : (format & kDtCenter) ? (width - lineWidth) / 2 + left
                                                      : left;
    }
    // Backgrounds go down before PaintText, or they would cover the glyphs. Lines without width
    // get none.
    if (m_bkMode == kOpaque) {
        for (int k = 0; k <= layout.lastLine && k < static_cast<int>(layout.lineWidths.size()); ++k) {
            if (layout.lineWidths[static_cast<size_t>(k)] > 0) {
                PaintTextBackground(placed.lineStartX[static_cast<size_t>(k)], layout.top + k * size,
                                    layout.lineWidths[static_cast<size_t>(k)], size);
            }
        }
    }
    placed.pieces = std::move(layout.pieces);
    PaintText(placed);
    return static_cast<int>(size);
}

ReportSize CReportDeviceBase::GetTextExtent(const std::string& text)
{
    if (text.empty()) {
        return {0, 0};
    }
    std::vector<TextPiece> pieces = SplitTextPieces(text);
    MeasurePieces(pieces);
    double total = 0;
    for (const auto& piece : pieces) {
        total += piece.advance;
    }
    // The sum is cut to an integer once, at the end, so fractions of single pieces are not lost.
    // Line breaks add nothing: the text counts as one line.
    return {static_cast<int>(total), static_cast<int>(m_fontSize)};
}

ReportTextMetrics CReportDeviceBase::GetTextMetrics()
{
    ReportTextMetrics metrics;
    metrics.height = m_font.faceName.empty() ? static_cast<int>(m_fontSize) : m_font.height;
    // The average is taken over these 36 characters in Times-Roman, whichever font is selected.
    metrics.averageCharWidth =
        static_cast<int>(m_metrics.LatinWidth("Times-Roman", "0123456789abcdefghijklmnopqrstuvwxyz", m_fontSize) / 36);
    // Each part is truncated separately, so the two may not add up to the size: 75 gives 65 and 9.
    metrics.ascent = static_cast<int>(m_fontSize * 7 / 8);
    metrics.descent = static_cast<int>(m_fontSize / 8);
    return metrics;
}
