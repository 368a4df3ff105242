/*
 * Checks which beats are picked for averaging by how far their RR interval lies from the mean RR.
 * The file-based tests write a beat file into a temporary folder, let SelectBeats read it back and
 * compare one flag per beat, 1 for selected and 0 for left out. The last test needs no file: it
 * hands beats in memory to the band function with separate upper and lower percentages.
 * Throughout, an RR of 0 means no interval, so it neither counts in the mean nor gets selected.
 */
#include "workstation/modules/latepotential/CCalcVLP.h"

#include "workstation/analysis/BeatRecord.h"
#include "workstation/core/LittleEndian.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

void WriteBeatFile(const std::string& path, const std::vector<int>& rr, size_t extraBytes = 0)
{
    // Everything but the two fields set below stays zero; extraBytes adds an incomplete record at
    // the end.
    std::vector<uint8_t> bytes(rr.size() * BeatRecord::kSize + extraBytes, 0);
    for (size_t i = 0; i < rr.size(); ++i) {
        le::PutI32(bytes.data(), i * BeatRecord::kSize + 16, static_cast<int32_t>(1000 * (i + 1)));
        le::PutI32(bytes.data(), i * BeatRecord::kSize + 448, rr[i]);
    }
    // The temporary stream closes at the end of this statement, so the data is on file before a
    // test reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(VlpBeatSelection, BeatsWithinTenPercentOfTheMeanRrAreSelected)
{
    struct Case {
        const char* what;
        std::vector<int> rr;
        std::vector<int> flags;
    };
    // In the integer row 333 / 10 truncates to 33, giving 300..366; taking 333 * 9 / 10 instead
    // would truncate to 299 and wrongly admit the second beat.
    const Case cases[] = {
        {"mean 840, limits 756..924", {800, 800, 900, 700, 1000}, {1, 1, 1, 0, 0}},
        {"limits are inclusive", {900, 1100, 899, 1101, 1000}, {1, 1, 0, 0, 1}},
        {"a single beat is its own mean", {700}, {1}},
        {"integer limits: mean 333, 300..366", {300, 299, 366, 367, 333}, {1, 0, 1, 0, 1}},
        {"all alike", {750, 750, 750, 750}, {1, 1, 1, 1}},
        // The first beat has no interval; counted, it made the mean 700.
        {"RR 0 stays out of the mean", {0, 800, 800, 900, 700, 1000}, {0, 1, 1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder.Path() + "/vrs.kdx";
        WriteBeatFile(path, c.rr);
        CCalcVLP calc(3, CasePaths {});
        // 7 is neither flag value, so an entry SelectBeats failed to write would show up in the
        // comparison.
        std::vector<int> flags(c.rr.size(), 7);
        // The return value counts the beats in the file, not the selected ones.
        EXPECT_EQ(calc.SelectBeats(path, flags.data()), static_cast<int>(c.rr.size()));
        EXPECT_EQ(calc.m_nBeatCount, static_cast<int>(c.rr.size()));
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(calc.SelectBeats(path), c.flags);
    }
}

TEST(VlpBeatSelection, ShortMissingOrPartialFilesSelectOnlyWholeRecords)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/vrs.kdx";
    CCalcVLP calc(3, CasePaths {});
    int flags[4] = {7, 7, 7, 7};

    // No file exists at this path yet.
    EXPECT_EQ(calc.SelectBeats(path, flags), 0);
    // 503 bytes are too few for one record, so no flag may be written.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(503, '\x01');
    EXPECT_EQ(calc.SelectBeats(path, flags), 0);
    EXPECT_EQ(calc.m_nBeatCount, 0);
    EXPECT_EQ(flags[0], 7);

    // A trailing part of a record is no beat.
    WriteBeatFile(path, {800, 1000, 820}, 100); // mean 873, 786..960
    EXPECT_EQ(calc.SelectBeats(path, flags), 3);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 0);
    EXPECT_EQ(flags[2], 1);
    EXPECT_EQ(flags[3], 7);

    // A caller's smaller array is never written past.
    WriteBeatFile(path, {800, 800, 800, 800});
    int one[2] = {7, 7};
    // The third argument is the array's capacity: one flag is written, yet all four beats are
    // still counted.
    EXPECT_EQ(calc.SelectBeats(path, one, 1), 4);
    EXPECT_EQ(one[0], 1);
    EXPECT_EQ(one[1], 7);
}

// The auto-check dialog: both sliders run from 3 to 23 %, "Default" is 10 %,
// and OK keeps the beats within mean - lower % ... mean + upper %.
TEST(VlpBeatSelection, AutoCheckBandAroundTheMeanRr)
{
    auto beats = [](const std::vector<int>& rr) {
        std::vector<VlpBeat> out;
        for (size_t i = 0; i < rr.size(); ++i)
            out.push_back({static_cast<int32_t>(1000 * (i + 1)), rr[i]});
        return out;
    };
    struct Case {
        const char* what;
        std::vector<int> rr;
        int upper, lower;
        std::vector<int> flags;
    };
    // Mean 800 in every row: 720 + 880 + 719 + 881 + 800 = 4000 / 5.
    const std::vector<int> around800 = {720, 880, 719, 881, 800};
    // With upper 23 and lower 3 the band is 776..984, so 880 and 881 pass while 720 and 719 fail.
    const Case cases[] = {
        {"10 % each side", around800, 10, 10, {1, 1, 0, 0, 1}},
        {"upper 23 %, lower 3 %", around800, 23, 3, {0, 1, 0, 1, 1}},
        {"lower 20 %, upper 5 %", around800, 5, 20, {1, 0, 1, 0, 1}},
        {"RR 0 is never in a band", {0, 800, 800}, 23, 23, {0, 1, 1}},
        {"no intervals at all", {0, 0}, 10, 10, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FlagsWithinRrBand(beats(c.rr), c.upper, c.lower), c.flags);
    }
    // 1500 / 2 = 750; counting the zero would give 500.
    EXPECT_EQ(MeanRr_ms(beats({0, 700, 800})), 750);
    EXPECT_EQ(kAutoCheckDefaultPercent, 10);
    for (const auto& [asked, kept] : std::vector<std::pair<int, int>> {{2, 3}, {3, 3}, {10, 10}, {23, 23}, {24, 23}})
        EXPECT_EQ(ClampAutoCheckPercent(asked), kept) << asked;
}

} // namespace
