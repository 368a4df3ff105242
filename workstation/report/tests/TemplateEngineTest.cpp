// The template format, the elements' data and the engine's pagination.

#include "workstation/report/CDrawBox.h"
#include "workstation/report/CDrawField.h"
#include "workstation/report/CDrawGrid.h"
#include "workstation/report/CDrawLabel.h"
#include "workstation/report/CDrawLine.h"
#include "workstation/report/CDrawPicture.h"
#include "workstation/report/CReportGenerator.h"
#include "workstation/report/ReportPlaceholders.h"
#include "workstation/report/ReportTemplateParser.h"

#include <clocale>
#include <gtest/gtest.h>

namespace {

// std::tm counts years from 1900 and months from 0, so May 2024 is stored as 124 and 4. The empty
// braces set the members not given here to zero.
std::tm Time(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// Top and bottom are in inches, and their distance times rowsPerInch is the number of rows a page
// holds: 1 to 2 at 10 rows an inch gives 10. Columns are parted by "|" and the values of a column
// by "#"; there are two, titled A and B.
std::string Grid(const std::string& name, double top, double bottom, int rowsPerInch)
{
    return "report_grid:0.5," + std::to_string(top) + ",7.5," + std::to_string(bottom) + ",," + name +
           ",0,1,0.02,0,0,1,0.01,0,0,1,0.01,0,0," + std::to_string(rowsPerInch) +
           ",1#Arial#90#0#0#0#0#0#0#A#0|0#Arial#90#0#0#1#0#0#0#B#0";
}

} // namespace

TEST(TemplateFormat, LabelLineReadsFontAndEscapes)
{
    // A colon inside a text is written "\colon", since a plain one makes the line invalid. The
    // space after it belongs to the text and is kept.
    auto element = ParseReportLabel("report_label:0.5,0.5,3,0.8,Name\\colon ,0,0,Arial,100,1,0,0,0,0,0,0");
    ASSERT_TRUE(element);
    EXPECT_EQ(element->m_nType, kReportLabel);
    EXPECT_EQ(element->m_strText, "Name: ");
    EXPECT_EQ(element->m_strName, "0");
    EXPECT_EQ(element->m_strFontName, "Arial");
    EXPECT_EQ(element->m_nFontSize, 100);
    EXPECT_EQ(element->m_bBold, 1);
    EXPECT_EQ(element->m_crText, 0);
    EXPECT_EQ(element->GetRect(), (InchRect {0.5, 0.5, 3, 0.8}));
}

TEST(TemplateFormat, LinesOfOtherKindsGiveNoElement)
{
    // The keyword is matched with its case and needs the colon right after it. The fourth line is
    // refused for the plain colon in its text, the fifth for being of another kind.
    for (const char* line :
         {"Report_Label:0,0,1,1,a,b,0", "report_label 0,0,1,1", "report_label:0,0,1,1,a:b,c,0", "paper:297,210", ""}) {
        EXPECT_FALSE(ParseReportLabel(line)) << line;
    }
    auto line = ParseReportLine("report_line:0.5,1,7.5,1,,,0,0.01,0,0");
    ASSERT_TRUE(line);
    // A pen that is switched off still keeps the width it was given.
    EXPECT_DOUBLE_EQ(line->m_border.m_dWidth, 0.01);
    EXPECT_EQ(line->m_border.m_bOn, 0);
}

TEST(TemplateFormat, PictureLineDropsTrailingSemicolonsAndUnescapesColon)
{
    auto element = ParseReportPicture("report_picture:1,1,2,2,,logo,0,1,0.01,0,255,C\\colon\\logo.bmp;;");
    ASSERT_TRUE(element);
    auto* picture = dynamic_cast<CDrawPicture*>(element.get());
    ASSERT_TRUE(picture);
    // The file holds C\colon\logo.bmp;; and both semicolons go, while the backslash after the
    // escape stays.
    EXPECT_EQ(picture->FileName(), "C:\\logo.bmp");
    EXPECT_EQ(picture->m_border.m_bOn, 1);
    EXPECT_EQ(picture->m_border.m_crColor, 255);
    // Parsing alone only records the file name and leaves the element without an image.
    EXPECT_FALSE(picture->HasImage());
}

TEST(TemplateFormat, GridColumnsAndDecimalCommaLocale)
{
    // A user locale with a decimal comma must not change how reals read.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The text setlocale returns may be overwritten by its next call, so it is copied first.
    const std::string saved = previous ? previous : "C";
    // On a machine without this locale the call changes nothing, and the line is read under the
    // locale already set.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    auto element = ParseReportGrid("report_grid:0.25,1,7,3,,g,0,0,0,0,0,0,0,0,0,0,0,0,0,10,"
                                   "1.5#Arial#90#0#0#1#0#0#0#Dose#0|0#Arial#90");
    // The locale belongs to the whole process. It is put back before the first ASSERT, which could
    // otherwise leave the test with the comma still in force.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(element);
    auto* grid = dynamic_cast<CDrawGrid*>(element.get());
    ASSERT_EQ(grid->GetColumnCount(), 2);
    EXPECT_DOUBLE_EQ(grid->m_rect.left, 0.25);
    EXPECT_DOUBLE_EQ(grid->GetColumn(0)->m_dWidth, 1.5);
    EXPECT_EQ(grid->GetColumn(0)->m_bBold, 1);
    EXPECT_EQ(grid->GetColumn(0)->m_strTitle, "Dose");
    // The second column ends after its font size, and the values it does not give read as zero.
    EXPECT_EQ(grid->GetColumn(1)->m_dWidth, 0);
    EXPECT_EQ(grid->GetColumn(1)->m_bBold, 0);
    EXPECT_EQ(grid->m_nRowsPerInch, 10);
}

TEST(TemplateFormat, NumbersOffThePageRefuseTheTemplate)
{
    // Each line breaks one number of an otherwise good template; none may
    // reach the drawing code, where it would overflow an int.
    const char* bad[] = {
        "report_label:1e308,0.5,3,0.8,Name,0,0,Arial,100,0,0,0,0,0,0,0",
        "report_label:0.5,inf,3,0.8,Name,0,0,Arial,100,0,0,0,0,0,0,0",
        "report_label:0.5,0.5,nan,0.8,Name,0,0,Arial,100,0,0,0,0,0,0,0",
        "report_label:0.5,0.5,3,-inf,Name,0,0,Arial,100,0,0,0,0,0,0,0",
        "report_label:0.5,0.5,3,0.8,Name,0,0,Arial,2000000000,0,0,0,0,0,0,0",
        "report_line:0.5,1,12.3,1,,,0,0.01,0,0", // past the longest sheet and its half inch
        "report_line:-0.6,1,7.5,1,,,0,0.01,0,0",
        "report_line:0.5,1,7.5,1,,,0,1e300,0,0",
        "report_ellipse:1,1,2,2,,,0,1,nan,0,0,0,0",
        "report_box:1,1,2,2,,0,0,1,-0.1,0,0,0,0",
        "report_picture:1,1,2,1e20,,logo,0,0,0,0,0,logo.bmp",
        "report_grid:0.5,1,7.5,3,,g,0,0,0,0,0,1,inf,0,0,0,0,0,0,10,1#Arial#90",
        "report_grid:0.5,1,7.5,3,,g,0,0,0,0,0,0,0,0,0,1,nan,0,0,10,1#Arial#90",
        "report_grid:0.5,1,7.5,3,,g,0,0,0,0,0,0,0,0,0,0,0,0,0,10,1e308#Arial#90",
        "report_grid:0.5,1,7.5,3,,g,0,0,0,0,0,0,0,0,0,0,0,0,0,10,1#Arial#-5",
        "report_grid:0.5,1,7.5,3,,g,0,0,0,0,0,0,0,0,0,0,0,0,0,100000,1#Arial#90",
    };
    const std::string good = "report_label:0.5,0.5,3,0.8,Name,0,0,Arial,100,0,0,0,0,0,0,0";
    for (const char* line : bad) {
        CReportGenerator engine;
        EXPECT_EQ(engine.LoadContainerLines({good, line}, kTemplateBody), 0) << line;
        EXPECT_EQ(engine.GetContainerCount(), 0) << line;
        EXPECT_NE(engine.GetErrorMessage().find("template line 2"), std::string::npos)
            << line << ": " << engine.GetErrorMessage();
    }
    // The edges themselves still load: a half inch off the sheet, the
    // longest side of A4, an off pen of any width, a zero-width column.
    CReportGenerator engine;
    EXPECT_EQ(engine.LoadContainerLines({good, "report_line:-0.5,0,12.2,12.2,,,0,0.01,0,0",
                                         "report_ellipse:1,1,2,2,,,0,0,1e300,0,0,0",
                                         "report_grid:0.5,1,7.5,3,,g,0,0,0,0,0,0,0,0,0,0,0,0,0,600,0#Arial#90"},
                                        kTemplateBody),
              1)
        << engine.GetErrorMessage();
    // The four lines must all be there, as a line that gives no element is otherwise passed over
    // without an error.
    EXPECT_EQ(engine.GetObjectsCount(0), 4);
}

TEST(ReportUnitsTest, InchesAndPointsAtResolution)
{
    // The resolution is one value shared by the whole program, so a test that changes it sets 600
    // again at its end.
    SetReportDpi(600);
    EXPECT_EQ(InchToDevice(0.5), 300);
    // Half a unit is added and the result is cut toward zero. 0.0004 inch is 0.24 units and gives
    // 0. Below zero this is not ordinary rounding: -0.01 inch is -6 units, -5.5 after the
    // addition, and gives -5.
    EXPECT_EQ(InchToDevice(0.0004), 0);
    EXPECT_EQ(InchToDevice(-0.001), 0);
    EXPECT_EQ(InchToDevice(-0.01), -5);
    // A point is 1/72 inch: 10 * 600 / 72 is 83.3 and gives 83, and at 96 units an inch 13.3 gives
    // 13.
    EXPECT_EQ(PointToDevice(10), 83);
    SetReportDpi(96);
    EXPECT_EQ(PointToDevice(10), 13);
    SetReportDpi(600);
}

TEST(LabelText, PlaceholdersAndBoundedDateFormat)
{
    const std::tm t = Time(2024, 5, 6, 14, 5, 9);
    std::string text = "Page [%page%] [%date%] [%time%] [%dttm%]";
    CDrawLabel::ApplyPlaceholders(3, text, t);
    EXPECT_EQ(text, "Page 3 2024/05/06 14:05:09 2024/05/06 14:05:09");
    // This mark makes the rest of the text a strftime pattern and vanishes itself. A text without
    // codes comes back unchanged.
    text = "[%dttmformat%]%Y-%m-%d";
    CDrawLabel::ApplyPlaceholders(1, text, t);
    EXPECT_EQ(text, "2024-05-06");
    text = "[%dttmformat%]no codes";
    CDrawLabel::ApplyPlaceholders(1, text, t);
    EXPECT_EQ(text, "no codes");
    // A pattern that would write far beyond any buffer gives a bounded text
    // (the old code handed it to strftime with an unbounded buffer).
    text = "[%dttmformat%]";
    for (int i = 0; i < 5000; ++i) {
        text += "%c";
    }
    CDrawLabel::ApplyPlaceholders(1, text, t);
    EXPECT_LE(text.size(), kMaxTimeTextBytes);

    // Fields have placeholder rules of their own: the date is month first with a two-digit year,
    // and "[%dttm%]" is left as it stands.
    CDrawField field;
    text = "[%date%] [%time%] [%dttm%]";
    field.ApplyPlaceholders(1, text, t);
    EXPECT_EQ(text, "05/06/24 14:05:09 [%dttm%]");
}

TEST(GridElement, PaginationBreaksAndCells)
{
    CDrawGrid grid;
    grid.m_rect = {0, 0, 6, 2};
    grid.m_nRowsPerInch = 10;
    // The rectangle is 2 inches high at 10 rows an inch, so a page holds 20 rows, and 45 rows
    // split into 20, 20 and 5.
    EXPECT_EQ(grid.GetRowsPerPage(), 20);
    for (int i = 0; i < 45; ++i) {
        grid.AddRow("r");
    }
    ASSERT_EQ(grid.Paginate(), 3);
    EXPECT_EQ(grid.GetPage(2)->m_nEnd - grid.GetPage(2)->m_nStart, 5);

    grid.Reset();
    for (const char* row : {"A", "[%pagebreak%]", "B"}) {
        grid.AddRow(row);
    }
    ASSERT_EQ(grid.Paginate(), 2);
    // The end of a page is exclusive. The break is row 1 and belongs to neither page: the first
    // covers row 0 only, the second starts at row 2.
    EXPECT_EQ(grid.GetPage(0)->m_nEnd, 1);
    EXPECT_EQ(grid.GetPage(1)->m_nStart, 2);

    // Fill replaces the rows, break mark included, with 3 rows of 2 cells each, the cells joined
    // by "|".
    grid.Fill(3, 2, "-");
    EXPECT_EQ(grid.Rows(), (std::vector<std::string> {"-|-", "-|-", "-|-"}));
    EXPECT_TRUE(grid.SetCell(1, 1, "x"));
    // A column past the end of the row is accepted but adds nothing, as the row still reads "-|x"
    // below. A row past the end is refused.
    EXPECT_TRUE(grid.SetCell(1, 5, "y"));
    EXPECT_FALSE(grid.SetCell(3, 0, "z"));
    EXPECT_EQ(grid.Rows()[1], "-|x");

    // A density of 0 (allowed by the format) puts one row on each page and
    // gives the row the whole rectangle, not a division by zero.
    grid.m_nRowsPerInch = 0;
    EXPECT_EQ(grid.Paginate(), 3);
    SetReportDpi(600);
    EXPECT_EQ(grid.RowHeight({0, 0, 100, 1200}), 1200);
}

TEST(GridElement, RowHeightFollowsTheReportResolution)
{
    // The row height once came from the screen's resolution, so PDF and
    // picture pages (600 units an inch) had rows of screen size.
    CDrawGrid grid;
    grid.m_nRowsPerInch = 10;
    SetReportDpi(600);
    // 600 units an inch over 10 rows an inch is 60. The rectangle's height of 100 has no part in
    // it while the density is above zero.
    EXPECT_EQ(grid.RowHeight({0, 0, 100, 100}), 60);
    SetReportDpi(300);
    EXPECT_EQ(grid.RowHeight({0, 0, 100, 100}), 30);
    SetReportDpi(600);
}

TEST(ReportEngine, HeaderBodyTrailerPages)
{
    CReportGenerator engine;
    // The trailer is loaded first on purpose: the engine orders the containers as header, body and
    // trailer whatever order they come in.
    ASSERT_EQ(engine.LoadContainerLines({Grid("rows", 1, 2, 10)}, kTemplateTrailer), 1);
    ASSERT_EQ(engine.LoadContainerLines({"report_label:0,0,1,1,Header,h,0,Arial,100,0,0,0,0,0,0,0"}, kTemplateHeader),
              1);
    ASSERT_EQ(engine.LoadContainerLines({Grid("rows", 1, 2, 20)}, kTemplateBody), 1);
    // A second trailer is refused, and the container count below stays at 3.
    EXPECT_EQ(engine.LoadContainerLines({Grid("rows", 1, 2, 10)}, kTemplateTrailer), 0);
    ASSERT_EQ(engine.GetContainerCount(), 3);
    EXPECT_EQ(engine.GetContainer(0)->m_nType, kTemplateHeader);
    EXPECT_EQ(engine.GetContainer(1)->m_nType, kTemplateBody);
    EXPECT_EQ(engine.GetContainer(2)->m_nType, kTemplateTrailer);

    std::vector<std::string> rows(50, "a|b");
    ASSERT_EQ(engine.FillGridRows("rows", rows), 1);
    // Trailer takes min(10, 50 % 20) = 10 rows, the body 40: two pages.
    EXPECT_EQ(engine.Paginate(), 4);
    // No object 5 exists in the header, and the answer is type 0 instead of a read past the list.
    EXPECT_EQ(engine.GetObjectType(5, 0), 0);
    EXPECT_EQ(engine.GetGridColumnCount("rows", 1), 2);
    // An unknown name gives -1, which cannot be mistaken for a grid without columns.
    EXPECT_EQ(engine.GetGridColumnCount("nothing", 1), -1);

    // Changing the title drops the loaded containers, so a title has to be set before the
    // templates are loaded.
    engine.SetTitle("one");
    engine.SetTitle("two");
    EXPECT_EQ(engine.GetContainerCount(), 0);
}

TEST(ReportEngine, TrailerShareWithBodyGridOfNoCapacity)
{
    // A body grid holding no row a page took the remainder by zero.
    CReportGenerator engine;
    // Top and bottom are equal, so this grid has no height and holds no row.
    ASSERT_EQ(engine.LoadContainerLines({Grid("rows", 1, 1, 10)}, kTemplateBody), 1);
    ASSERT_EQ(engine.LoadContainerLines({Grid("rows", 1, 2, 10)}, kTemplateTrailer), 1);
    std::vector<std::string> rows(12, "x");
    EXPECT_EQ(engine.FillGridRows("rows", rows), 1);
    // With no body capacity to work from, the trailer takes as many of the 12 rows as it can hold,
    // which is 10. The trailer is container 1 because there is no header.
    EXPECT_EQ(dynamic_cast<CDrawGrid*>(engine.FindObject("rows", 1))->GetRowCount(), 10);
}

TEST(ReportEngine, BodyWithoutGridsTakesOnePageAndEmptyGridIsSkipped)
{
    CReportGenerator engine;
    ASSERT_EQ(
        engine.LoadContainerText("paper:210,297\r\nreport_line:0.5,1,7.5,1,,,0,0.01,0,0\r\n\r\nfoo\n", kTemplateBody),
        1);
    // The paper line, the empty line and "foo" give no element and no error, and both kinds of
    // line ending are read.
    EXPECT_EQ(engine.GetObjectsCount(0), 1);
    EXPECT_EQ(engine.Paginate(), 1);
    // Loading for the body again succeeds, unlike a second trailer, and the total stays at one
    // page because the grid has no rows.
    ASSERT_EQ(engine.LoadContainerLines({Grid("g", 1, 2, 10)}, kTemplateBody), 1);
    EXPECT_EQ(engine.Paginate(), 1);
    // A text without a single usable line counts as a failed load.
    EXPECT_EQ(engine.LoadContainerText("nothing here", kTemplateBody), 0);
    EXPECT_EQ(engine.LoadTemplateFile("/nonexistent/template.rpt"), 0);
    EXPECT_FALSE(engine.GetErrorMessage().empty());
}

TEST(ReportEngine, PageUnitsOfPaperTypes)
{
    // At 600 units an inch this is 8.25 by 11.68 inches. Types 0 and 2 are upright, and 1 and 3
    // have the same sides swapped.
    EXPECT_EQ(CReportGenerator::PageUnits(0), (ReportSize {4950, 7008}));
    EXPECT_EQ(CReportGenerator::PageUnits(1), (ReportSize {7008, 4950}));
    EXPECT_EQ(CReportGenerator::PageUnits(2), (ReportSize {4299, 6071}));
    EXPECT_EQ(CReportGenerator::PageUnits(3), (ReportSize {6071, 4299}));
    // A type outside 0 to 3 still gives a usable size: -4 that of type 1, and 9 that of type 3.
    EXPECT_EQ(CReportGenerator::PageUnits(-4), (ReportSize {7008, 4950}));
    EXPECT_EQ(CReportGenerator::PageUnits(9), (ReportSize {6071, 4299}));
}

TEST(ContentBox, KindFromName)
{
    CDrawBox box;
    EXPECT_EQ(box.ContentKind(), -1);
    // The name is read as a number up to the first character that does not fit, so "12x" is 12 and
    // a word such as "abc" is 0. A word therefore means the same kind as "0", while a box without
    // a name has kind -1.
    for (const auto& [name, kind] : std::vector<std::pair<std::string, int>> {
             {"abc", 0}, {"0", 0}, {"00", 0}, {"14", 14}, {"22", 22}, {"-1", -1}, {"12x", 12}}) {
        box.m_strName = name;
        EXPECT_EQ(box.ContentKind(), kind) << name;
    }
}
