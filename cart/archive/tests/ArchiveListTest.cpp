// The archive list's paging and selection, without a window.
#include "cart/archive/ArchiveList.h"

#include <gtest/gtest.h>

namespace {

// The rows stay default-constructed, since paging and selection depend on their number alone.
ArchiveList ListOf(int rows)
{
    ArchiveList list;
    list.rows.resize(static_cast<size_t>(rows));
    return list;
}

// A page holds 8 rows. From row 3 a page down selects 3 + 8 = 11; the next would reach 19 and is
// held at 16, the only row of the third page.
TEST(ArchiveListTest, PagingThroughSeventeenRows)
{
    ArchiveList list = ListOf(17);
    list.Press(3);
    list.PageDown();
    EXPECT_EQ(list.selected, 11);
    EXPECT_EQ(list.top, 8);
    list.PageDown();
    EXPECT_EQ(list.selected, 16);
    EXPECT_EQ(list.top, 16);
    list.PageDown();
    EXPECT_EQ(list.selected, 16) << "the last page stays";
    list.PageUp();
    EXPECT_EQ(list.selected, 8);
    EXPECT_EQ(list.top, 8);
    list.FirstPage();
    EXPECT_EQ(list.selected, 0);
}

TEST(ArchiveListTest, SelectionStaysInsideTheShownList)
{
    ArchiveList list = ListOf(3); // a search result out of a larger table
    list.Press(7);
    EXPECT_EQ(list.selected, 2) << "a press below the last row takes the last row";
    list.Down();
    EXPECT_EQ(list.selected, 2);

    ArchiveList empty = ListOf(0);
    empty.LastPage();
    EXPECT_EQ(empty.top, 0);
    EXPECT_EQ(empty.CurrentNumber(), 0);
    empty.Press(2);
    EXPECT_FALSE(empty.HasSelection());

    // Set directly to mimic a list that shrank under its selection; Clamp must pull both values
    // back to the last row.
    list.selected = 9;
    list.top = 8;
    list.Clamp();
    EXPECT_EQ(list.selected, 2);
    EXPECT_EQ(list.top, 2);
}

TEST(ArchiveListTest, RecordingLengths)
{
    EXPECT_EQ(RecordingLengthText(0), "");
    // One byte short of a 24-byte frame, so there is no length to show.
    EXPECT_EQ(RecordingLengthText(23), "");
    EXPECT_EQ(RecordingLengthText(24 * 10000), "00:10");
    EXPECT_EQ(RecordingLengthText(24LL * 75000), "01:15");
    // An id that would climb out of the archive folder gives no path.
    EXPECT_EQ(CaseRecordingPath("/a/", "../x"), "");
}

} // namespace
