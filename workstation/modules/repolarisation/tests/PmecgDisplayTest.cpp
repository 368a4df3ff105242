// What the pacemaker ECG window shows, without the window: the leads of
// each page of the gain choices, the statistics row, the beat counter and
// the columns of the pace-mark strip.
#include "workstation/modules/repolarisation/PmecgDisplay.h"

#include <gtest/gtest.h>

#include <array>

#include <string>
#include <vector>

namespace {

// The leads (from 0) of a page as a range [first, end).
std::vector<int> Range(int first, int end, int leads)
{
    std::vector<int> shown(static_cast<size_t>(leads), 0);
    for (int i = first; i < end; ++i)
        shown[static_cast<size_t>(i)] = 1;
    return shown;
}

} // namespace

TEST(PmecgDisplay, EachGainChoiceSpreadsTheLeadsOverItsPages)
{
    struct Case {
        int leads, entry, page, first, end;
    };
    const Case cases[] = {
        {12, 0, 1, 0, 12},  {12, 1, 1, 0, 12},  {12, 5, 1, 0, 12},                     // one page
        {18, 2, 1, 0, 9},   {18, 2, 2, 9, 18},                                         // 10 mm/mV on 2 pages
        {12, 6, 2, 6, 12},  {15, 2, 1, 0, 6},   {15, 2, 2, 6, 15},                     // last page takes the rest
        {12, 3, 1, 0, 4},   {12, 3, 2, 4, 8},   {12, 7, 3, 8, 12},                     // 3 pages of 4
        {15, 3, 3, 12, 15}, {18, 7, 3, 12, 18},                                        // 3 pages of 6
        {15, 4, 1, 0, 4},   {15, 4, 2, 4, 8},   {15, 4, 3, 8, 12}, {15, 8, 4, 12, 15}, // 4, 4, 4, 3
        {12, 8, 4, 9, 12},  {18, 4, 4, 12, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.leads << " leads, entry " << c.entry << ", page " << c.page);
        EXPECT_EQ(pmecg::PageLeads(c.entry, c.leads, c.page), Range(c.first, c.end, c.leads));
    }
    // No page beyond the choice's pages shows anything.
    EXPECT_EQ(pmecg::PageLeads(3, 12, 4), Range(0, 0, 12));
    EXPECT_EQ(pmecg::PageLeads(1, 12, 2), Range(0, 0, 12));
}

TEST(PmecgDisplay, GainChoicesGiveTheGainAndThePages)
{
    const int gain[9] = {0, 1, 1, 1, 1, 2, 2, 2, 2};
    const int pages[9] = {1, 1, 2, 3, 4, 1, 2, 3, 4};
    for (int entry = 0; entry < 9; ++entry) {
        EXPECT_EQ(pmecg::GainIndexOfEntry(entry), gain[entry]) << entry;
        EXPECT_EQ(pmecg::PageCount(entry), pages[entry]) << entry;
    }
    // An entry outside the list is the 10 mm/mV one.
    EXPECT_EQ(pmecg::GainIndexOfEntry(-1), 1);
    EXPECT_EQ(pmecg::PageCount(9), 1);
}

TEST(PmecgDisplay, StatisticsRowByThePaceField)
{
    const double ratios[8] = {0.125, 0, 1.0, 0.5, 0.0625, 0.3, 0.001, 0.999};
    const std::array<std::string, 8> paced = {"12.50%", "0.00%",  "100.00%", "50.00%",
                                              "6.25%",  "30.00%", "0.10%",   "99.90%"};
    EXPECT_EQ(pmecg::RatioCells("1", ratios), paced);
    using Cells = std::array<std::string, 8>;
    const Cells dashes = {"--", "--", "--", "--", "--", "--", "--", "--"};
    EXPECT_EQ(pmecg::RatioCells("0", ratios), dashes);
    EXPECT_EQ(pmecg::RatioCells("", ratios), Cells {});
    EXPECT_EQ(pmecg::RatioCells("2", ratios), Cells {});
    EXPECT_STREQ(pmecg::ClassCaption(0), "DD");
    EXPECT_STREQ(pmecg::ClassCaption(7), "VO");
}

TEST(PmecgDisplay, BeatCounterCountsFromOne)
{
    EXPECT_EQ(pmecg::BeatCounter(0, 6), "1/6");
    EXPECT_EQ(pmecg::BeatCounter(5, 6), "6/6");
    EXPECT_EQ(pmecg::BeatCounter(3, 0), "3/0");
}

TEST(PmecgDisplay, PaceStripMarksEachColumnWithAPulseOnce)
{
    // 10 ms a column (25 mm/s): pulses at 0, 5 (same column), 25, 39 ms.
    std::vector<uint8_t> pace(60, 0);
    for (int f : {0, 5, 25, 39})
        pace[static_cast<size_t>(f)] = 1;
    EXPECT_EQ(pmecg::PaceMarkColumns(pace, 6, 10.0), (std::vector<int> {0, 2, 3}));
    // 5 ms a column (50 mm/s) and 20 ms a column (12.5 mm/s).
    EXPECT_EQ(pmecg::PaceMarkColumns(pace, 12, 5.0), (std::vector<int> {0, 1, 5, 7}));
    EXPECT_EQ(pmecg::PaceMarkColumns(pace, 3, 20.0), (std::vector<int> {0, 1}));
    // Columns past the marks read none; nothing without columns.
    EXPECT_EQ(pmecg::PaceMarkColumns(pace, 100, 10.0), (std::vector<int> {0, 2, 3}));
    EXPECT_TRUE(pmecg::PaceMarkColumns(pace, 0, 10.0).empty());
    EXPECT_TRUE(pmecg::PaceMarkColumns({}, 10, 10.0).empty());
}
