/*
 * Turns template lines of the form keyword:fields into drawing elements and adds them to a
 * container once all have passed the range checks. LoadReportObjects offers a line to the parsers
 * in turn; a parser returns null for a keyword that is not its own, and the first one to return an
 * element claims the line. Lines that no parser claims are skipped. The parsers read
 * comma-separated fields by fixed position, the first seven being common to the element kinds, so
 * moving a field changes the meaning of existing templates.
 */
#include "workstation/report/ReportTemplateParser.h"

#include "workstation/core/CTokenArray.h"
#include "workstation/report/CContainer.h"
#include "workstation/report/CDrawBox.h"
#include "workstation/report/CDrawEllipse.h"
#include "workstation/report/CDrawField.h"
#include "workstation/report/CDrawGrid.h"
#include "workstation/report/CDrawLabel.h"
#include "workstation/report/CDrawLine.h"
#include "workstation/report/CDrawPicture.h"
#include "workstation/report/ReportPlaceholders.h"
#include "workstation/core/NumberUtils.h"

namespace {

// Results: the part after the colon when line is keyword:fields with
// exactly one colon; false otherwise.
bool SplitKeyword(const std::string& line, const char* keyword, std::string& fields)
{
    // A colon inside a text must be written as \colon, since a raw one gives a third part and the
    // line is refused here.
    CTokenArray parts(line, ":");
    if (parts.GetCount() != 2 || parts.GetText(0) != keyword) {
        return false;
    }
    fields = parts.GetText(1);
    return true;
}

// Reads width, style and colour from three consecutive fields. The pen is switched on here because
// callers test the on flag, the field just before widthIndex, first.
CBorderLine ReadPen(const CTokenArray& f, int widthIndex)
{
    CBorderLine pen;
    pen.m_bOn = 1;
    pen.m_dWidth = f.GetDouble(widthIndex);
    pen.m_nStyle = f.GetInt(widthIndex + 1);
    pen.m_crColor = f.GetInt(widthIndex + 2);
    return pen;
}

// Field 7 switches the border whose pen is in 8 to 10, and field 11 switches the fill whose colour
// is in 12. With a flag of 0 the element keeps the pen or fill colour it was constructed with.
void ReadBorderAndFill(CDrawObject& element, const CTokenArray& f)
{
    // Field numbers count from 1; the array from 0.
    if (f.GetInt(7) != 0) {
        element.m_border = ReadPen(f, 8);
    }
    element.m_bFill = f.GetInt(11);
    if (element.m_bFill) {
        element.m_crFill = f.GetInt(12);
    }
}

// Fields 7 to 15 follow the common ones directly. The order of the style flags differs from that
// in a grid column, so the two readers cannot be merged as they stand.
void ReadTextAttributes(CDrawObject& element, const CTokenArray& f)
{
    element.m_strFontName = f.GetText(7);
    element.m_nFontSize = f.GetInt(8);
    element.m_bBold = f.GetInt(9);
    element.m_bItalic = f.GetInt(10);
    element.m_bUnderline = f.GetInt(11);
    element.m_bStrikeOut = f.GetInt(12);
    element.m_crText = f.GetInt(13);
    element.m_nFormat = f.GetInt(14);
    element.m_nCharSet = f.GetInt(15);
}

// T decides which element is made; labels and fields share one layout and differ only in keyword
// and type.
template <typename T>
std::unique_ptr<CDrawObject> ParseTextElement(const std::string& line, const char* keyword)
{
    std::string fields;
    if (!SplitKeyword(line, keyword, fields)) {
        return nullptr;
    }
    auto element = std::make_unique<T>();
    ParseCommonFields(*element, fields);
    ReadTextAttributes(*element, CTokenArray(fields, ","));
    return element;
}

} // namespace

// Must run after the line has been split: a comma restored earlier would cut the text in two and
// shift the fields behind it.
std::string UnescapeTemplateText(const std::string& text)
{
    std::string out = text;
    ReplaceAll(out, "\\colon", ":");
    ReplaceAll(out, "\\semicolon", ";");
    ReplaceAll(out, "\\comma", ",");
    ReplaceAll(out, "\\newline", "\r\n");
    return out;
}

int ParseCommonFields(CDrawObject& element, const std::string& fields)
{
    CTokenArray f(fields, ",");
    element.m_rect = {f.GetDouble(0), f.GetDouble(1), f.GetDouble(2), f.GetDouble(3)};
    element.m_strText = UnescapeTemplateText(f.GetText(4));
    element.m_strName = UnescapeTemplateText(f.GetText(5));
    (void)f.GetInt(6);
    // Index of the first field that belongs to the particular element; 0 to 6 are the common ones.
    return 7;
}

std::unique_ptr<CDrawObject> ParseReportLabel(const std::string& line)
{
    return ParseTextElement<CDrawLabel>(line, "report_label");
}

std::unique_ptr<CDrawObject> ParseReportField(const std::string& line)
{
    return ParseTextElement<CDrawField>(line, "report_field");
}

std::unique_ptr<CDrawObject> ParseReportEllipse(const std::string& line)
{
    std::string fields;
    if (!SplitKeyword(line, "report_ellipse", fields)) {
        return nullptr;
    }
    auto element = std::make_unique<CDrawEllipse>();
    ParseCommonFields(*element, fields);
    ReadBorderAndFill(*element, CTokenArray(fields, ","));
    return element;
}

std::unique_ptr<CDrawObject> ParseReportBox(const std::string& line)
{
    std::string fields;
    if (!SplitKeyword(line, "report_box", fields)) {
        return nullptr;
    }
    auto element = std::make_unique<CDrawBox>();
    ParseCommonFields(*element, fields);
    ReadBorderAndFill(*element, CTokenArray(fields, ","));
    return element;
}

std::unique_ptr<CDrawObject> ParseReportLine(const std::string& line)
{
    std::string fields;
    if (!SplitKeyword(line, "report_line", fields)) {
        return nullptr;
    }
    auto element = std::make_unique<CDrawLine>();
    ParseCommonFields(*element, fields);
    CTokenArray f(fields, ",");
    // A line has no on flag, so its pen starts at field 7, one earlier than the border of a box.
    element->m_border.m_dWidth = f.GetDouble(7);
    element->m_border.m_nStyle = f.GetInt(8);
    element->m_border.m_crColor = f.GetInt(9);
    return element;
}

std::unique_ptr<CDrawObject> ParseReportGrid(const std::string& line)
{
    std::string fields;
    if (!SplitKeyword(line, "report_grid", fields)) {
        return nullptr;
    }
    auto grid = std::make_unique<CDrawGrid>();
    ParseCommonFields(*grid, fields);
    CTokenArray f(fields, ",");
    // Three pens follow each other, each an on flag and three values: border in 7 to 10, column
    // lines in 11 to 14, row lines in 15 to 18. A pen that is off still takes up its fields, which
    // keeps the rows per inch at 19.
    if (f.GetInt(7)) {
        grid->m_border = ReadPen(f, 8);
    }
    if (f.GetInt(11)) {
        grid->m_columnLines = ReadPen(f, 12);
    }
    if (f.GetInt(15)) {
        grid->m_rowLines = ReadPen(f, 16);
    }
    grid->m_nRowsPerInch = f.GetInt(19);
    // The column list is nested inside one comma field, so it needs separators of its own: "|"
    // between columns and "#" between the attributes of one. "1.5#SimSun#10|2#SimSun#12" gives two
    // columns, 1.5 and 2 inches wide.
    CTokenArray columns(f.GetText(20), "|");
    for (int i = 0; i < columns.GetCount(); ++i) {
        CTokenArray c(columns.GetText(i), "#");
        auto column = std::make_unique<CColumn>();
        column->m_dWidth = c.GetDouble(0);
        column->m_strFontName = c.GetText(1);
        column->m_nFontSize = c.GetInt(2);
        column->m_bItalic = c.GetInt(3);
        column->m_bUnderline = c.GetInt(4);
        column->m_bBold = c.GetInt(5);
        column->m_bStrikeOut = c.GetInt(6);
        column->m_crText = c.GetInt(7);
        column->m_nFormat = c.GetInt(8);
        column->m_strTitle = c.GetText(9);
        column->m_nCharSet = c.GetInt(10);
        grid->AddColumn(std::move(column));
    }
    return grid;
}

std::unique_ptr<CDrawObject> ParseReportPicture(const std::string& line)
{
    std::string fields;
    if (!SplitKeyword(line, "report_picture", fields)) {
        return nullptr;
    }
    // The path is the last field, so a closing semicolon would otherwise become part of the file
    // name.
    while (!fields.empty() && fields.back() == ';') {
        fields.pop_back();
    }
    auto picture = std::make_unique<CDrawPicture>();
    CTokenArray f(fields, ",");
    picture->m_rect = {f.GetDouble(0), f.GetDouble(1), f.GetDouble(2), f.GetDouble(3)};
    picture->m_strName = f.GetText(5);
    picture->m_border.m_bOn = f.GetInt(7);
    if (picture->m_border.m_bOn) {
        picture->m_border.m_dWidth = f.GetDouble(8);
        picture->m_border.m_nStyle = f.GetInt(9);
        picture->m_border.m_crColor = f.GetInt(10);
    }
    std::string path = f.GetText(11);
    // Only the colon is restored, as in "C\colon/logo.png", which becomes "C:/logo.png". The other
    // escapes are left alone, because in a path a backslash can be a separator followed by an
    // ordinary folder name.
    ReplaceAll(path, "\\colon", ":");
    picture->m_strFileName = path;
    // A picture with a name only records the path; one without a name also passes it to
    // SetFileName.
    if (picture->m_strName.empty()) {
        picture->SetFileName(path);
    }
    return picture;
}

namespace {

// Both limits are allowed values. The reason is written only on refusal, so a caller may pass the
// same string through a chain of checks.
bool CheckInches(double value, double low, double high, const char* what, std::string& why)
{
    // The negated test also refuses NaN.
    if (!(value >= low && value <= high)) {
        why = std::string(what) + " " + DoubleToText(value, 4) + " lies off the page";
        return false;
    }
    return true;
}

bool CheckPen(const CBorderLine& pen, const char* what, std::string& why)
{
    // A pen that is off passes with any width.
    return !pen.m_bOn || CheckInches(pen.m_dWidth, 0, kTemplateMaxInches, what, why);
}

bool CheckFontSize(int size, std::string& why)
{
    if (size < 0 || size > kTemplateMaxFontSize) {
        why = "font size " + std::to_string(size) + " is out of range";
        return false;
    }
    return true;
}

} // namespace

bool CheckTemplateElement(const CDrawObject& element, std::string& why)
{
    // Edges may lie up to the margin outside the page on either side. They are not compared with
    // each other, so a line may run leftwards or upwards.
    const double low = -kTemplateMarginInches;
    const double high = kTemplateMaxInches + kTemplateMarginInches;
    const InchRect& r = element.m_rect;
    if (!CheckInches(r.left, low, high, "left", why) || !CheckInches(r.top, low, high, "top", why) ||
        !CheckInches(r.right, low, high, "right", why) || !CheckInches(r.bottom, low, high, "bottom", why))
        return false;
    // A line is always drawn with its pen, whatever the on flag says.
    const bool alwaysDrawn = element.GetType() == kReportLine;
    if (alwaysDrawn ? !CheckInches(element.m_border.m_dWidth, 0, kTemplateMaxInches, "pen width", why)
                    : !CheckPen(element.m_border, "border width", why))
        return false;
    // These members belong to the base class, so they are checked for every element type without a
    // cast.
    if (!CheckPen(element.m_columnLines, "column line width", why) ||
        !CheckPen(element.m_rowLines, "row line width", why) || !CheckFontSize(element.m_nFontSize, why))
        return false;
    if (const auto* grid = dynamic_cast<const CDrawGrid*>(&element)) {
        if (grid->m_nRowsPerInch < 0 || grid->m_nRowsPerInch > kTemplateMaxRowsPerInch) {
            why = "rows per inch " + std::to_string(grid->m_nRowsPerInch) + " is out of range";
            return false;
        }
        for (int i = 0; i < grid->GetColumnCount(); ++i) {
            const CColumn* column = grid->GetColumn(i);
            // Unlike an edge, a width has 0 as its lower limit; the upper limit includes the
            // margin.
            if (!CheckInches(column->m_dWidth, 0, high, "column width", why) ||
                !CheckFontSize(column->m_nFontSize, why))
                return false;
        }
    }
    return true;
}

bool LoadReportObjects(CContainer& container, const std::vector<std::string>& lines, std::string* error)
{
    // CTokenArray reads reals in the "C" locale itself, so the process
    // locale needs no switching (which would race other threads).
    using Parser = std::unique_ptr<CDrawObject> (*)(const std::string&);
    // The parsers compare the whole keyword, so their order does not affect the result. A new
    // element type needs its parser listed here, or its lines are skipped.
    static constexpr Parser kParsers[] = {ParseReportBox,     ParseReportEllipse, ParseReportGrid, ParseReportLine,
                                          ParseReportPicture, ParseReportField,   ParseReportLabel};
    // Elements are collected here first, so a bad line further down leaves the container as it
    // was.
    std::vector<std::unique_ptr<CDrawObject>> elements;
    for (size_t i = 0; i < lines.size(); ++i) {
        for (Parser parser : kParsers) {
            if (auto element = parser(lines[i])) {
                std::string why;
                if (!CheckTemplateElement(*element, why)) {
                    if (error != nullptr)
                        *error = "template line " + std::to_string(i + 1) + ": " + why;
                    return false;
                }
                elements.push_back(std::move(element));
                break;
            }
        }
    }
    // Adds in the order of the template lines and hands ownership to the container.
    for (auto& element : elements)
        container.Add(std::move(element));
    return true;
}
