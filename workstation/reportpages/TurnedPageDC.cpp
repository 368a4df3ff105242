/*
 * Puts a landscape page onto an upright sheet by turning every coordinate before the call goes on
 * to the wrapped device. Points, shapes and pictures are turned here, while the slant of text
 * comes from the font, so fonts must be selected through this class for letters to follow the
 * page. The wrapped device holds the remaining drawing state, and only the caller's unturned font
 * is kept here. Text in a rectangle is broken into lines and placed in page coordinates, then each
 * line is turned as it is written.
 */
#include "workstation/reportpages/TurnedPageDC.h"

#include "workstation/report/CPdfDC.h"

#include <vector>

namespace {
// Text runs down the sheet: a quarter turn clockwise.
constexpr int kTurn = 2700;
} // namespace

CTurnedPageDC::CTurnedPageDC(CReportDC& sheet, int sheetWidth) : m_sheet(sheet), m_sheetWidth(sheetWidth)
{
    // Selecting a font returns the previous one, so a blank font is selected briefly to learn the
    // current one, which is then selected again with the turn added.
    ReportFont current = m_sheet.SelectFont(ReportFont {});
    m_sheet.SelectFont(current);
    m_font = current;
    SelectFont(current);
}

int CTurnedPageDC::GetDeviceCaps(int index) const
{
    // Width and height trade places so that a caller laying out by device size sees a landscape
    // page; other values pass through unturned.
    switch (index) {
    case kHorzRes:
        return m_sheet.GetDeviceCaps(kVertRes);
    case kVertRes:
        return m_sheet.GetDeviceCaps(kHorzRes);
    case kPhysicalWidth:
        return m_sheet.GetDeviceCaps(kPhysicalHeight);
    case kPhysicalHeight:
        return m_sheet.GetDeviceCaps(kPhysicalWidth);
    case kPhysicalOffsetX:
        return m_sheet.GetDeviceCaps(kPhysicalOffsetY);
    case kPhysicalOffsetY:
        return m_sheet.GetDeviceCaps(kPhysicalOffsetX);
    default:
        return m_sheet.GetDeviceCaps(index);
    }
}

// Returns the font as the caller gave it, not the turned one, so selecting the returned font later
// does not add a second turn. Angles are in tenths of a degree and wrap at 3600: 0 becomes 2700,
// and 900 becomes 0.
ReportFont CTurnedPageDC::SelectFont(const ReportFont& font)
{
    const ReportFont old = m_font;
    m_font = font;
    ReportFont turned = font;
    turned.escapement = (font.escapement + kTurn) % 3600;
    m_sheet.SelectFont(turned);
    return old;
}

ReportPoint CTurnedPageDC::MoveTo(int x, int y)
{
    const ReportPoint p = Turn(x, y);
    // The previous position comes back in sheet coordinates and is turned back for the caller:
    // with a sheet width of 4950, page point (100, 200) is sheet point (4750, 100) and returns as
    // (100, 200).
    return Unturn(m_sheet.MoveTo(p.x, p.y));
}

bool CTurnedPageDC::LineTo(int x, int y)
{
    const ReportPoint p = Turn(x, y);
    return m_sheet.LineTo(p.x, p.y);
}

bool CTurnedPageDC::Polyline(const ReportPoint* points, int count)
{
    if (!points || count <= 0)
        return false;
    std::vector<ReportPoint> turned(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        turned[static_cast<size_t>(i)] = Turn(points[i].x, points[i].y);
    return m_sheet.Polyline(turned.data(), count);
}

bool CTurnedPageDC::Rectangle(int left, int top, int right, int bottom)
{
    // The page's bottom edge gives the sheet's left edge, which keeps left below right: at width
    // 4950, {100, 200, 500, 300} becomes {4650, 100, 4750, 500}.
    return m_sheet.Rectangle(Turn(ReportRect {left, top, right, bottom}));
}

bool CTurnedPageDC::Ellipse(int left, int top, int right, int bottom)
{
    return m_sheet.Ellipse(Turn(ReportRect {left, top, right, bottom}));
}

bool CTurnedPageDC::Arc(int left, int top, int right, int bottom, int startX, int startY, int endX, int endY)
{
    const ReportRect r = Turn(ReportRect {left, top, right, bottom});
    // A turn does not mirror, so the arc keeps its direction and the start and end points keep
    // their roles.
    const ReportPoint s = Turn(startX, startY), e = Turn(endX, endY);
    return m_sheet.Arc(r.left, r.top, r.right, r.bottom, s.x, s.y, e.x, e.y);
}

bool CTurnedPageDC::Polygon(const ReportPoint* points, int count)
{
    if (!points || count <= 0)
        return false;
    std::vector<ReportPoint> turned(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        turned[static_cast<size_t>(i)] = Turn(points[i].x, points[i].y);
    return m_sheet.Polygon(turned.data(), count);
}

void CTurnedPageDC::FillSolidRect(const ReportRect& rect, uint32_t color)
{
    m_sheet.FillSolidRect(Turn(rect), color);
}

void CTurnedPageDC::FillDotRow(const ReportDotRow& row, uint32_t color)
{
    // Only PDF pages (files and printer jobs) draw rows in one stroke; the
    // others fill dot by dot anyway, and each dot turned on its own rounds
    // exactly as before.
    if (dynamic_cast<CPdfDC*>(&m_sheet) == nullptr) {
        CReportDC::FillDotRow(row, color);
        return;
    }
    // A dot's corner (x, y) lies at (width - y - side, x) on the sheet: a
    // row across the page runs down the sheet, a column up the page runs
    // leftwards across it.
    ReportDotRow turned = row;
    // The dot's lower edge on the page becomes its left edge on the sheet, hence the extra side:
    // at width 4950, y 200 and side 4 give x 4746, and the dot ends at 4750.
    turned.x = m_sheetWidth - row.y - row.side;
    turned.y = row.x;
    turned.vertical = !row.vertical;
    // Growing y on the page means shrinking x on the sheet, so only the step of a vertical row
    // changes sign.
    if (row.vertical)
        turned.step = -row.step;
    m_sheet.FillDotRow(turned, color);
}

bool CTurnedPageDC::TextOut(int x, int y, const std::string& text)
{
    const ReportPoint p = Turn(x, y);
    return m_sheet.TextOut(p.x, p.y, text);
}

int CTurnedPageDC::DrawText(const std::string& text, ReportRect& rect, int format)
{
    // Measuring does not depend on the turn.
    if (format & kDtCalcRect)
        return m_sheet.DrawText(text, rect, format);
    if (text.empty() || rect.Width() <= 0 || rect.Height() <= 0)
        return 0;
    // Lines broken at blanks (and at line ends) to the rectangle's width,
    // each written on its own as the device would place it.
    const int lineHeight = std::max(1, m_sheet.GetTextExtent("W").cy);
    std::vector<std::string> lines;
    const bool wrap = (format & kDtWordBreak) && !(format & kDtSingleLine);
    std::string paragraph;
    // Adds one paragraph to lines, whole or wrapped. An empty paragraph still adds an empty line,
    // which keeps blank lines in the spacing.
    auto flush = [&](const std::string& para) {
        if (!wrap) {
            lines.push_back(para);
            return;
        }
        std::string line;
        size_t pos = 0;
        while (pos <= para.size()) {
            size_t end = para.find(' ', pos);
            if (end == std::string::npos)
                end = para.size();
            const std::string word = para.substr(pos, end - pos);
            const std::string candidate = line.empty() ? word : line + " " + word;
            // A word wider than the rectangle is not split: with nothing before it on the line, it
            // is taken whole and may run past the edge.
            if (!line.empty() && m_sheet.GetTextExtent(candidate).cx > rect.Width()) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            pos = end + 1;
        }
        lines.push_back(line);
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r')
            continue;
        if (text[i] == '\n' && !(format & kDtSingleLine)) {
            flush(paragraph);
            paragraph.clear();
        } else {
            paragraph += text[i];
        }
    }
    flush(paragraph);
    int top = rect.top;
    // Vertical placement applies to single-line text only; a height of 100 with lines of 40 starts
    // 30 below the top when centred.
    if (format & kDtSingleLine) {
        if (format & kDtVCenter)
            top = rect.top + (rect.Height() - lineHeight) / 2;
        else if (format & kDtBottom)
            top = rect.bottom - lineHeight;
    }
    // The positions below are top left corners, so the caller's alignment is set aside and
    // restored after the last line.
    const int oldAlign = m_sheet.SetTextAlign(kTaLeft | kTaTop);
    for (size_t k = 0; k < lines.size(); ++k) {
        const int y = top + static_cast<int>(k) * lineHeight;
        // The first line is written even when it is too tall; later ones must fit whole. With a
        // height of 100 and lines of 40, the third would end at 120 and is dropped.
        if (k > 0 && y + lineHeight > rect.bottom)
            break;
        const int width = m_sheet.GetTextExtent(lines[k]).cx;
        const int x = (format & kDtRight)    ? rect.right - width
                      : (format & kDtCenter) ? rect.left + (rect.Width() - width) / 2
                                             : rect.left;
        if (!lines[k].empty())
            TextOut(x, y, lines[k]);
    }
    m_sheet.SetTextAlign(oldAlign);
    return lineHeight;
}

bool CTurnedPageDC::DrawImage(const ReportRect& dest, const RgbImage& image)
{
    if (image.IsEmpty())
        return false;
    // The picture turns with the page: column x of row y goes to row x.
    RgbImage turned;
    turned.width = image.height;
    turned.height = image.width;
    turned.pixels.resize(image.pixels.size());
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const size_t from = (static_cast<size_t>(y) * image.width + x) * 3;
            // The top row becomes the rightmost column: in a picture 3 wide and 2 high, pixel (0,
            // 0) lands in row 0, column 1 of the turned one, at byte 3.
            const size_t to = (static_cast<size_t>(x) * turned.width + (turned.width - 1 - y)) * 3;
            for (int k = 0; k < 3; ++k)
                turned.pixels[to + k] = image.pixels[from + k];
        }
    }
    return m_sheet.DrawImage(Turn(dest), turned);
}
