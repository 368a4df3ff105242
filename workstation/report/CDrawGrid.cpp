/*
 * Lays out and draws a table kept as one string per row. Paginate cuts the rows into ranges in
 * m_pages, and Draw looks up the range of the asked page and paints those rows, so Paginate has to
 * run before Draw and again after the rows, the rectangle or the density change. Page capacity
 * comes from the rectangle in inches, while Draw steps down by RowHeight in device units.
 */
#include "workstation/report/CDrawGrid.h"

#include "workstation/core/CTokenArray.h"
#include "workstation/core/TextUtils.h"

#include <algorithm>

ReportFont CColumn::CreateFont() const
{
    return TemplateFont(*this);
}

// The part row at the bottom is dropped: 6 rows per inch on 2.6 inches is 15.6, so 15 rows.
int CDrawGrid::GetRowsPerPage() const
{
    return static_cast<int>(m_nRowsPerInch * (m_rect.bottom - m_rect.top));
}

// Ranges run from the first row to one past the last. With 3 rows per page, 7 plain rows give 0-3,
// 3-6 and 6-7. A break row ends the page before it and belongs to no page, so two breaks in a row
// give an empty page. A capacity of 0 puts each row on its own page, as count is already 1 when it
// is compared.
int CDrawGrid::Paginate()
{
    m_pages.RemoveAll();
    const int perPage = GetRowsPerPage();
    int start = 0;
    int count = 0;
    const auto close = [&](int from, int to) {
        auto page = std::make_unique<CPageLength>();
        page->m_nStart = from;
        page->m_nEnd = to;
        m_pages.Add(std::move(page));
    };
    for (int i = 0; i < GetRowCount(); ++i) {
        if (IsPageBreak(m_rows[static_cast<size_t>(i)])) {
            close(start, i);
            start = i + 1;
            count = 0;
            continue;
        }
        ++count;
        if (count >= perPage) {
            close(start, i + 1);
            start = i + 1;
            count = 0;
        }
    }
    // Rows left after the last full page or break get a page of their own; a closing break row
    // adds none.
    if (count != 0) {
        close(start, GetRowCount());
    }
    return m_pages.GetCount();
}

// The row is split, changed and joined again. A column outside its fields changes no field, yet
// the result is still true. Text holding "|" would become several cells when the row is next
// split.
bool CDrawGrid::SetCell(int row, int column, const std::string& text)
{
    if (row < 0 || row >= GetRowCount()) {
        return false;
    }
    CTokenArray cells(m_rows[static_cast<size_t>(row)], "|");
    std::vector<std::string> fields = cells.Fields();
    if (column >= 0 && column < static_cast<int>(fields.size())) {
        fields[static_cast<size_t>(column)] = text;
    }
    std::string joined;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            joined += "|";
        }
        joined += fields[i];
    }
    m_rows[static_cast<size_t>(row)] = joined;
    return true;
}

// Replaces all rows: 2 rows and 3 columns of "x" give "x|x|x" twice. The page ranges are left as
// they were.
void CDrawGrid::Fill(int rows, int columns, const std::string& text)
{
    m_rows.clear();
    for (int r = 0; r < rows; ++r) {
        std::string row;
        for (int c = 0; c < columns; ++c) {
            if (c > 0) {
                row += "|";
            }
            row += text;
        }
        m_rows.push_back(row);
    }
}

bool CDrawGrid::TakeBoldTag(std::string& text) const
{
    return RemoveSubstring(text, "[%bold%]") > 0;
}
bool CDrawGrid::TakeItalicTag(std::string& text) const
{
    return RemoveSubstring(text, "[%italic%]") > 0;
}
bool CDrawGrid::TakeBoldSeparatorTag(std::string& text) const
{
    return RemoveSubstring(text, "[%bold-separator%]") > 0;
}
bool CDrawGrid::TakeSeparatorTag(std::string& text) const
{
    return RemoveSubstring(text, "[%separator%]") > 0;
}
bool CDrawGrid::TakeDoubleSeparatorTag(std::string& text) const
{
    return RemoveSubstring(text, "[%double-separator%]") > 0;
}
// The whole row must equal the marker; with other text beside it, the row is no break.
bool CDrawGrid::IsPageBreak(const std::string& text) const
{
    return text == "[%pagebreak%]";
}

int CDrawGrid::RowHeight(const ReportRect& rect) const
{
    if (m_nRowsPerInch <= 0) {
        return std::max(1, rect.Height());
    }
    // Adding 0.5 rounds to the nearest unit: 600 dpi at 7 rows per inch is 85.7, so 86. The
    // minimum of 1 keeps rows moving down the page.
    return std::max(1, static_cast<int>(static_cast<double>(GetReportDpi()) / m_nRowsPerInch + 0.5));
}

void CDrawGrid::Draw(int page, CReportDC* dc)
{
    CReportDC* device = OutputDevice(dc);
    if (!device) {
        return;
    }
    // Pages count from m_nFirstPage: if that is 3, page 3 takes range 0. A page without a range
    // draws nothing, not even the frame.
    const CPageLength* pageRows = m_pages.GetAt(page - m_nFirstPage);
    if (!pageRows) {
        return;
    }
    const ReportRect rect = DeviceRect(*device);
    const int h = RowHeight(rect);
    std::vector<int> widths;
    int fixed = 0;
    for (int k = 0; k < GetColumnCount(); ++k) {
        widths.push_back(InchToDevice(m_columns.GetAt(k)->m_dWidth));
        fixed += widths.back();
    }
    // Fixed widths of 100 and 200 in a rectangle 1000 wide leave 700 for the column of width 0.
    const int leftOver = rect.Width() - fixed;
    for (int& w : widths) {
        if (w == 0) {
            w = leftOver;
        }
    }
    const uint32_t previousColor = device->GetTextColor();
    const int previousMode = device->SetBkMode(kTransparent);
    if (m_border.m_bOn) {
        device->SelectPen(m_border.ToPen());
        device->SelectStockObject(kNullBrush);
        device->Rectangle(rect);
        device->SelectStockObject(kNullPen);
    }
    if (m_columnLines.m_bOn) {
        device->SelectPen(m_columnLines.ToPen());
        int x = rect.left;
        // No line follows the last column. Writing k + 1 on the left also keeps a grid without
        // columns from wrapping the unsigned size below zero.
        for (size_t k = 0; k + 1 < widths.size(); ++k) {
            x += widths[k];
            device->MoveTo(x, rect.top);
            device->LineTo(x, rect.bottom);
        }
        device->SelectStockObject(kNullPen);
    }
    const int q = h / 4;
    int y = rect.top;
    // The second test covers ranges that are older than the rows, when rows were removed since
    // Paginate.
    for (int i = pageRows->m_nStart; i < pageRows->m_nEnd && i < GetRowCount(); ++i) {
        std::string row = m_rows[static_cast<size_t>(i)];
        // The tags can be taken in any order, because "[%separator%]" with its opening bracket
        // does not occur inside the two longer ones.
        const bool thin = TakeSeparatorTag(row);
        const bool dbl = TakeDoubleSeparatorTag(row);
        const bool thick = TakeBoldSeparatorTag(row);
        // A rule row shows no cell text. With h at 40, q is 10: a single rule lies at y + 10, a
        // double one at y + 10 and y + 20, a bold one is 5 thick. If a row holds several tags,
        // single wins over double, and both win over bold.
        if (thin || dbl) {
            device->SelectStockObject(kBlackPen);
            device->MoveTo(rect.left, y + q);
            device->LineTo(rect.right, y + q);
            if (!thin) {
                device->MoveTo(rect.left, y + 2 * q);
                device->LineTo(rect.right, y + 2 * q);
            }
        } else if (thick) {
            device->SelectPen({kPenSolid, q / 2, 0});
            device->MoveTo(rect.left, y + q);
            device->LineTo(rect.right, y + q);
            device->SelectStockObject(kBlackPen);
        } else if (!IsPageBreak(row)) {
            CTokenArray cells(row, "|");
            int x = rect.left;
            for (int k = 0; k < GetColumnCount(); ++k) {
                const CColumn* column = m_columns.GetAt(k);
                std::string cell = cells.GetText(k);
                ReportFont font = column->CreateFont();
                if (TakeBoldTag(cell)) {
                    font.weight = 700;
                }
                if (TakeItalicTag(cell)) {
                    font.italic = true;
                }
                const int width = widths[static_cast<size_t>(k)];
                ReportRect cellRect {x, y, x + width, y + h};
                // The size is in tenths of a point, so dividing by 40 gives a quarter of the font
                // size: 100 is 10 points and leaves 2.5 points.
                const int margin = PointToDevice(column->m_nFontSize / 40.0);
                int inset = margin;
                // The left inset also clears the line drawn at the cell's edge, by at least one
                // unit however thin the line is.
                if (k == 0 && m_border.m_bOn) {
                    inset += std::max(1, InchToDevice(m_border.m_dWidth));
                } else if (k > 0 && m_columnLines.m_bOn) {
                    inset += std::max(1, InchToDevice(m_columnLines.m_dWidth));
                }
                cellRect.left += inset;
                cellRect.right -= margin;
                device->SelectFont(font);
                device->DrawText(cell, cellRect, column->m_nFormat | kDtVCenter | kDtWordBreak | kDtNoPrefix);
                x += width;
            }
            if (m_rowLines.m_bOn) {
                device->SelectPen(m_rowLines.ToPen());
                device->MoveTo(rect.left, y + h);
                device->LineTo(rect.right, y + h);
            }
        }
        // Rule rows take a full row height too, as Paginate counts them like the others.
        y += h;
    }
    device->SetBkMode(previousMode);
    device->SetTextColor(previousColor);
    device->SelectStockObject(kAnsiVarFont);
    device->SelectStockObject(kNullPen);
}
