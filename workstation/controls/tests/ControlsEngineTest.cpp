// The engine behind the small controls: palette, input checks, list rows,
// geometry and the wait-dialog jobs.
#include "workstation/controls/ColorPalette.h"
#include "workstation/controls/ControlGeometry.h"
#include "workstation/controls/InputChecks.h"
#include "workstation/controls/ListRows.h"
#include "workstation/controls/WaitJobs.h"

#include "platform/IniFile.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <set>

// Column 0 runs from white down to black; the other 18 columns hold a cube with six levels of red,
// green and blue, 51 apart. n splits as red * 36 + green * 6 + blue, so n = 215 is 5 * 36 + 5 * 6
// + 5, which is white.
TEST(ColorPalette, CellsGreysAndCube)
{
    EXPECT_EQ(PaletteCellColour(0, 0), MakeColourRef(255, 255, 255));
    EXPECT_EQ(PaletteCellColour(0, 10), MakeColourRef(23, 23, 23));
    EXPECT_EQ(PaletteCellColour(0, 11), MakeColourRef(0, 0, 0));
    EXPECT_EQ(PaletteCellColour(1, 0), MakeColourRef(0, 0, 0));         // n = 0
    EXPECT_EQ(PaletteCellColour(1, 5), MakeColourRef(0, 0, 255));       // n = 5
    // n moves to the top of the next column after six rows, so (1, 5) is n = 5 but (2, 0) is n =
    // 6. Rows 6 to 11 therefore hold a separate part of the cube.
    EXPECT_EQ(PaletteCellColour(2, 0), MakeColourRef(0, 51, 0));        // n = 6
    EXPECT_EQ(PaletteCellColour(18, 11), MakeColourRef(255, 255, 255)); // n = 215
    std::set<ColourRef> cube;
    for (int column = 1; column < kPaletteColumns; ++column)
        for (int row = 0; row < kPaletteRows; ++row)
            cube.insert(PaletteCellColour(column, row));
    // The set drops repeats, so 18 columns of 12 rows give 216 only when no two cells share a
    // colour.
    EXPECT_EQ(cube.size(), 216u);
    // Three different values show a swapped channel at once: the text runs red, green, blue in
    // upper-case hex.
    EXPECT_EQ(ColourHexText(MakeColourRef(0x12, 0xAB, 0xF0)), "#12ABF0");
}

TEST(ColorPalette, HitTestGivesNoColourOnGridLines)
{
    struct Case {
        int x, y, index;
    };
    // Cells repeat every 10 pixels, 9 of colour and then 1 of grid line, and the index is row * 19
    // + column. (188, 118) is column 18 of row 11, so 11 * 19 + 18 = 227; one pixel further either
    // way is a line and gives -1, as does a point outside the grid.
    const Case cases[] = {
        {0, 0, 0},   {8, 8, 0},       {9, 0, -1},   {0, 9, -1},   {10, 0, 1},   {189, 0, -1}, {188, 0, 18},
        {0, 10, 19}, {188, 118, 227}, {0, 119, -1}, {0, 120, -1}, {190, 5, -1}, {-1, 5, -1},  {50, 130, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PaletteHitTest(c.x, c.y), c.index) << c.x << "," << c.y;
    // The button lies below the grid in the strip where PaletteHitTest gives -1, so the two tests
    // cannot both claim a point there.
    EXPECT_TRUE(OnMoreColoursButton(170, 130));
    EXPECT_FALSE(OnMoreColoursButton(160, 130));
}

TEST(ColorPalette, PlacementNearScreenEdges)
{
    int x = 0, y = 0;
    // With room on both sides x is kept and y moves up one pixel.
    PlacePalette(100, 200, 1280, 1024, x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 199);
    // 1200 + 191 would pass the right edge at 1280, so the palette slides left until it just fits.
    PlacePalette(1200, 200, 1280, 1024, x, y);
    EXPECT_EQ(x, 1280 - 191);
    // 999 + 150 would pass the bottom at 1024, so the palette flips to stand above the point, at
    // 849. Sliding it up as x does would give 874 and cover the point.
    PlacePalette(10, 1000, 1280, 1024, x, y);
    EXPECT_EQ(y, 999 - 150);
    // A screen narrower than the palette would give 100 - 191 = -91; x stops at 0 so that the left
    // side stays visible.
    PlacePalette(10, 10, 100, 1024, x, y);
    EXPECT_EQ(x, 0);
}

TEST(InputChecks, NumberEntries)
{
    const NumberRange none;
    // The upper limit comes first: this is 10 to 200, both ends allowed. A default NumberRange
    // sets no limits.
    const NumberRange range {200, 10};
    struct Case {
        std::string text;
        NumberRange range;
        NumberCheck check;
    };
    // A sign counts as a non-digit, so a negative entry fails before its range is looked at. The
    // 23-digit entry passes without a range and fails with one, so its size must be judged without
    // overflowing, while leading zeros must not make 20 look large.
    const std::vector<Case> cases = {
        {"", range, NumberCheck::Empty},
        {"2", range, NumberCheck::OutOfRange}, // fine while typing, refused when left
        {"20", range, NumberCheck::Ok},
        {"201", range, NumberCheck::OutOfRange},
        {"10", range, NumberCheck::Ok},
        {"200", range, NumberCheck::Ok},
        {"a", range, NumberCheck::NotDigits},
        {"-5", none, NumberCheck::NotDigits},
        {"+5", none, NumberCheck::NotDigits},
        {"99999999999999999999999", none, NumberCheck::Ok},
        {"99999999999999999999999", NumberRange {2147483647, 0}, NumberCheck::OutOfRange},
        {"4294967306", range, NumberCheck::OutOfRange}, // wraps to 10 in 32 bits
        {"0000020", range, NumberCheck::Ok},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckNumberText(c.text, c.range), c.check) << c.text;
    // Empty text passes the digit test but is NumberCheck::Empty above, so a caller of
    // IsDigitsOnly alone has to deal with an empty field itself.
    EXPECT_TRUE(IsDigitsOnly(""));
    EXPECT_FALSE(IsDigitsOnly("1 2"));
}

TEST(InputChecks, FileNames)
{
    for (char c : std::string("\\/:*?\"<>|"))
        EXPECT_TRUE(IsForbiddenFileNameChar(c)) << c;
    EXPECT_FALSE(IsForbiddenFileNameChar('a'));
    // Backspace passes the single-character test, so a key filter built on it would not block
    // erasing.
    EXPECT_FALSE(IsForbiddenFileNameChar('\b'));
    // Forbidden characters are dropped, not replaced, so different inputs can end up as the same
    // name.
    EXPECT_EQ(WithoutForbiddenFileNameChars("a:b/c"), "abc");
    struct Case {
        std::string name;
        bool ok;
    };
    // Passing the character test is not enough for a whole name: a leading dot, an empty name and
    // a line break are refused too. A dot further in is fine, and so are multi-byte UTF-8
    // characters.
    const Case cases[] = {
        {"Filter 1", true}, {"心电", true},  {"", false},     {".", false},   {"..", false},   {".hidden", false},
        {"/", false},       {"../x", false}, {"a\\b", false}, {"a|b", false}, {"a\nb", false}, {"a.b", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAcceptableFileName(c.name), c.ok) << c.name;
}

// Colours set by row index used to stay with the index and so land on
// another row after an insert or delete.
TEST(ListRows, ColoursFollowTheirRows)
{
    CListRows rows;
    rows.Insert(0, "HR");
    rows.Insert(1, "PR");
    rows.SetText(1, 1, "160");
    ASSERT_TRUE(rows.SetColour(1, 1, 0x0000FF, true));
    // The insert at 0 moves PR from row 1 to row 2 and its colour goes along; row 1 is now HR,
    // which never had one.
    rows.Insert(0, "QRS");
    EXPECT_EQ(rows.Text(2, 0), "PR");
    EXPECT_EQ(rows.Colour(2, 1).enabled, 1);
    EXPECT_EQ(rows.Colour(2, 1).colour, 0x0000FFu);
    EXPECT_EQ(rows.Colour(1, 1).enabled, 0);
    rows.Delete(0);
    EXPECT_EQ(rows.Colour(1, 1).colour, 0x0000FFu);
    // This deletes PR together with its colour, so the row inserted at the same index has to start
    // from the defaults.
    rows.Delete(1);
    rows.Insert(1, "new");
    EXPECT_EQ(rows.Colour(1, 1).enabled, 0); // a new row never inherits
    EXPECT_EQ(rows.Colour(1, 1).colour, 0x00FFFFFFu);
    // A row that does not exist is refused by SetColour and reads as empty text, so callers need
    // no bounds check of their own.
    EXPECT_FALSE(rows.SetColour(5, 1, 0, true));
    EXPECT_EQ(rows.Text(9, 9), "");
}

TEST(ControlGeometry, AnchorsKeepMargins)
{
    // The corners are anchored apart, so the control grows: its right and bottom margins of 10 and
    // 20 in 400 x 300 become 590 and 480 in 600 x 500.
    const ControlAnchor grow = MakeControlAnchor(400, 300, {10, 20, 390, 280}, kAnchorTopLeft, kAnchorBottomRight);
    EXPECT_EQ(ArrangeAnchoredRect(grow, 600, 500), (PixelRect {10, 20, 590, 480}));
    // With kNoAnchor for the second corner the size of 80 x 30 is kept and the whole rectangle
    // moves by the growth of 200 both ways.
    const ControlAnchor button = MakeControlAnchor(400, 300, {300, 260, 380, 290}, kAnchorBottomRight, kNoAnchor);
    EXPECT_EQ(ArrangeAnchoredRect(button, 600, 500), (PixelRect {500, 460, 580, 490}));
    // Half of 401 is not a whole number. Making and arranging have to round it alike, or the
    // control would shift by a pixel without any resize.
    const ControlAnchor centred = MakeControlAnchor(401, 300, {150, 100, 250, 200}, kAnchorCentre, kNoAnchor);
    EXPECT_EQ(ArrangeAnchoredRect(centred, 401, 300), (PixelRect {150, 100, 250, 200}));
}

TEST(ControlGeometry, SortArrowAndColumns)
{
    // The arrow hangs from the right edge: its tip is 6 pixels in, at 98 - 6 = 92, and its base
    // runs from 88 to 96. Pointing down swaps the heights 6 and 14.
    const auto up = SortArrowTriangle({2, 2, 98, 18}, true);
    ASSERT_TRUE(up.has_value());
    EXPECT_EQ((*up)[0], (PixelPoint {88, 14}));
    EXPECT_EQ((*up)[1], (PixelPoint {92, 6}));
    EXPECT_EQ((*up)[2], (PixelPoint {96, 14}));
    const auto down = SortArrowTriangle({2, 2, 98, 18}, false);
    EXPECT_EQ((*down)[1], (PixelPoint {92, 14}));
    // A header cell 12 pixels wide has no room for the arrow and gives no value, so callers must
    // test the result before using it.
    EXPECT_FALSE(SortArrowTriangle({0, 0, 12, 16}, true).has_value());
    EXPECT_TRUE(SortArrowTriangle({0, 0, 13, 16}, true).has_value());

    EXPECT_EQ(ColumnAtX({50, 60, 70}, 0, 0), 0);
    EXPECT_EQ(ColumnAtX({50, 60, 70}, 0, 51), 1);
    // The second argument is where the first column starts, negative once scrolled. x = 100 is
    // then 120 into the row, past 50 + 60 = 110, so column 2.
    EXPECT_EQ(ColumnAtX({50, 60, 70}, -20, 100), 2);
    EXPECT_EQ(ColumnAtX({50, 60, 70}, 0, 181), -1);
}

// A table's columns in a narrow list: no column below its least width, the
// row no wider than the list where the least widths allow.
TEST(ControlGeometry, FitColumnWidthsKeepsEachColumnWholeInsideTheWidth)
{
    struct Case {
        std::vector<int> wanted, least;
        int width;
        std::vector<int> expected;
    };
    // Widths are first raised to their least, then the excess is taken from columns with room to
    // spare. In the third case 80, 80, 40 makes 200, which is 50 too many, so the first two give
    // 25 each. In the fourth nothing can be given and the result stays wider than the list.
    const Case cases[] = {
        {{50, 30, 30}, {40, 20, 20}, 200, {50, 30, 30}},              // fits as wanted
        {{100, 20, 20, 20}, {60, 30, 30, 30}, 160, {70, 30, 30, 30}}, // raised, taken from the first
        {{80, 80, 10}, {50, 50, 40}, 150, {55, 55, 40}},              // taken evenly from the widest spare
        {{10, 10}, {100, 100}, 150, {100, 100}},                      // the least widths alone are wider
        {{}, {}, 100, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitColumnWidths(c.wanted, c.least, c.width), c.expected) << c.width;
}

TEST(WaitJobs, PortSearchTriesAndKeepsTheFoundPort)
{
    TempFolder folder;
    const std::string ini = folder / "Settings.ini";
    std::vector<int> asked;
    WaitJobServices services;
    // Captured by reference, so changing it later changes what the same finder returns.
    int answer = 0;
    services.findPort = [&](int preferred) {
        asked.push_back(preferred);
        return answer;
    };
    EXPECT_EQ(RunWaitJob(kWaitJobPortSearch, "", "", ini, services), 0);
    EXPECT_EQ(asked.back(), 0);
    EXPECT_FALSE(CIniFile(ini).HasKey(kComSection, kLastPortKey)); // nothing found, nothing written

    answer = 4;
    EXPECT_EQ(RunWaitJob(kWaitJobPortSearch, "", "", ini, services), 4);
    EXPECT_EQ(CIniFile(ini).GetInt(kComSection, kLastPortKey, 0), 4);
    EXPECT_EQ(RunWaitJob(kWaitJobPortSearch, "", "", ini, services), 4);
    EXPECT_EQ(asked.back(), 4); // the found port is tried first next time

    // A value that is not a number counts as no preference, so the finder is asked with 0 again.
    TempFolder::WriteFile(ini, "[COM]\nLastCom1=junk\n");
    RunWaitJob(kWaitJobPortSearch, "", "", ini, services);
    EXPECT_EQ(asked.back(), 0);
}

TEST(WaitJobs, FailuresAreReported)
{
    WaitJobServices services;
    bool ok = false;
    // The result also depends on both texts arriving in the right order; swapped arguments would
    // look like a failed job.
    services.applyCaseIdPrefix = [&](const std::string& a, const std::string& b) { return ok && a == "A" && b == "B"; };
    services.mergeDatabase = [&](const std::string&, const std::string&) { return ok; };
    EXPECT_EQ(RunWaitJob(kWaitJobCaseIdPrefix, "A", "B", "", services), 0);
    EXPECT_EQ(RunWaitJob(kWaitJobMergeDatabase, "x/", "y/", "", services), 0);
    ok = true;
    EXPECT_EQ(RunWaitJob(kWaitJobCaseIdPrefix, "A", "B", "", services), 1);
    EXPECT_EQ(RunWaitJob(kWaitJobMergeDatabase, "x/", "y/", "", services), 1);
    EXPECT_EQ(RunWaitJob(7, "", "", "", services), kWaitJobError);
    // findPort was not set, so the job has to test for it and report the error instead of calling
    // an empty function.
    EXPECT_EQ(RunWaitJob(kWaitJobPortSearch, "", "", "", services), kWaitJobError); // no finder
}
