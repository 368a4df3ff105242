/*
 * Checks which fields the case list shows in which columns, how that layout and the column widths
 * are kept in a CRegistryStore, and how rows are sorted. Layout tests go through save and load, or
 * write raw values with Pack to see bad ones refused. Each fixture test has a store in its own
 * temporary folder.
 */
#include "workstation/core/CaseListLayout.h"

#include "platform/RegistryStore.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Builds a full column array from the shown fields: {0, 20} becomes 0, 20 and then -1 in the
// remaining slots, the mark for an unused column.
ColumnArray Columns(std::initializer_list<int> shown)
{
    ColumnArray fields;
    fields.fill(-1);
    int i = 0;
    for (int field : shown)
        fields[static_cast<size_t>(i++)] = field;
    return fields;
}

// Spells out the stored form, 32 bits per entry with the low byte first: 20 becomes 14 00 00 00 in
// hex, -1 four FF bytes. The cast to unsigned keeps the shifts well defined for -1.
std::vector<uint8_t> Pack(const ColumnArray& values)
{
    std::vector<uint8_t> bytes;
    for (int32_t v : values) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>((static_cast<uint32_t>(v) >> shift) & 0xFF));
    }
    return bytes;
}

class CaseListLayoutTest : public ::testing::Test {
protected:
    TempFolder m_folder;
    // Must stay declared after m_folder, whose path it needs when it is constructed.
    CRegistryStore m_store {m_folder.Path()};
};

} // namespace

TEST(CaseListColumns, InsertFindRemove)
{
    CCaseListColumns columns;
    EXPECT_EQ(columns.Insert(0, 0), 0);
    EXPECT_EQ(columns.Insert(1, 1), 1);
    EXPECT_EQ(columns.Insert(2, 20), 2);
    EXPECT_EQ(columns.Insert(1, 5), -1);  // column taken
    EXPECT_EQ(columns.Insert(3, 1), 1);   // field already shown
    EXPECT_EQ(columns.Insert(5, 7), -1);  // would leave a gap
    EXPECT_EQ(columns.Insert(3, 25), -1); // no such field
    EXPECT_EQ(columns.Find(20), 2);
    // Removal closes the gap: 0, 1, 20 becomes 0, 20, so field 20 moves from column 2 to column 1.
    EXPECT_TRUE(columns.Remove(1));
    EXPECT_EQ(columns.Fields(), Columns({0, 20}));
    EXPECT_FALSE(columns.Remove(2));
    EXPECT_EQ(columns.Count(), 2);
}

TEST_F(CaseListLayoutTest, LayoutSurvivesASaveAndLoad)
{
    CCaseListColumns columns;
    for (int field : {0, 1, 2, 18, 20})
        columns.Insert(columns.Count(), field);
    ColumnArray order = Columns({0, 2, 1, 3, 4});
    ASSERT_EQ(SaveColumnLayout(m_store, kCaseListLayoutKey, columns, order), 5);

    CCaseListColumns loaded;
    ColumnArray loadedOrder {};
    bool hasOrder = false;
    EXPECT_EQ(LoadColumnLayout(m_store, kCaseListLayoutKey, loaded, loadedOrder, hasOrder), 5);
    EXPECT_EQ(loaded.Fields(), columns.Fields());
    EXPECT_TRUE(hasOrder);
    EXPECT_EQ(loadedOrder, order);
}

TEST_F(CaseListLayoutTest, InconsistentStoredLayoutIsIgnoredAsAWhole)
{
    const std::string key = kCaseListLayoutKey;
    CCaseListColumns columns;
    // Field 3 is the layout in use before each load; a refused load must leave it as it was.
    columns.Insert(0, 3);
    ColumnArray order {};
    bool hasOrder = false;

    struct Case {
        const char* what;
        uint32_t count;
        ColumnArray fields;
    };
    const Case cases[] = {
        {"entry 30 below the count", 2, Columns({1, 30})},
        {"a value after the count", 1, Columns({1, 2})},
        {"count above 25", 26, Columns({1})},
        {"a field twice", 2, Columns({4, 4})},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(m_store.SetDword(key, "ColumnCount", c.count));
        ASSERT_TRUE(m_store.SetBinary(key, "Columns", Pack(c.fields)));
        EXPECT_EQ(LoadColumnLayout(m_store, key, columns, order, hasOrder), -1) << c.what;
        EXPECT_EQ(columns.Fields(), Columns({3})) << c.what;
    }
    // Three bytes do not fill even one 32-bit entry.
    ASSERT_TRUE(m_store.SetBinary(key, "Columns", {1, 2, 3}));
    EXPECT_EQ(LoadColumnLayout(m_store, key, columns, order, hasOrder), -1); // short value
}

TEST_F(CaseListLayoutTest, WidthsByFieldWithTheirOddNames)
{
    EXPECT_EQ(ColumnWidthValueName(5), "SubItem 5");
    EXPECT_EQ(ColumnWidthValueName(17), "SubItem17");
    EXPECT_EQ(LoadColumnWidth(m_store, kCaseListLayoutKey, 5), kDefaultColumnWidth_px);
    ASSERT_TRUE(SaveColumnWidth(m_store, kCaseListLayoutKey, 5, 143));
    EXPECT_EQ(LoadColumnWidth(m_store, kCaseListLayoutKey, 5), 143);
    // Reading the value by its literal name proves the padding space is really stored. Save and
    // load alone would still agree if both used another name.
    uint32_t raw = 0;
    EXPECT_TRUE(m_store.GetDword(kCaseListLayoutKey, "SubItem 5", raw));
}

TEST(CaseListSort, ByteWiseAndStable)
{
    const std::vector<std::string> texts = {"9", "10", "b", "B", "10", ""};
    // Bytes decide, so "10" precedes "9" and "B" precedes "b". The equal texts in rows 1 and 4
    // keep that order in both directions, so descending is not simply ascending reversed.
    EXPECT_EQ(SortRowsByText(texts, true), (std::vector<int> {5, 1, 4, 0, 3, 2}));
    EXPECT_EQ(SortRowsByText(texts, false), (std::vector<int> {2, 3, 0, 1, 4, 5}));

    CaseListSort sort;
    // The first click on column 0 already turns the order to descending, while moving to another
    // column starts ascending again.
    sort.Click(0);
    EXPECT_FALSE(sort.ascending);
    sort.Click(3);
    EXPECT_EQ(sort.column, 3);
    EXPECT_TRUE(sort.ascending);
}
