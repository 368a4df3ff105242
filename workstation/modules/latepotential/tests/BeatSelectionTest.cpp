#include "workstation/modules/latepotential/CCalcVLP.h"

#include "workstation/analysis/BeatRecord.h"
#include "workstation/core/LittleEndian.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

void WriteBeatFile(const std::string& path, const std::vector<int>& rr, size_t extraBytes = 0)
{
    std::vector<uint8_t> bytes(rr.size() * BeatRecord::kSize + extraBytes, 0);
    for (size_t i = 0; i < rr.size(); ++i) {
        le::PutI32(bytes.data(), i * BeatRecord::kSize + 16, static_cast<int32_t>(1000 * (i + 1)));
        le::PutI32(bytes.data(), i * BeatRecord::kSize + 448, rr[i]);
    }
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
    const Case cases[] = {
        {"mean 840, limits 756..924", {800, 800, 900, 700, 1000}, {1, 1, 1, 0, 0}},
        {"limits are inclusive", {900, 1100, 899, 1101, 1000}, {1, 1, 0, 0, 1}},
        {"a single beat is its own mean", {700}, {1}},
        {"integer limits: mean 333, 300..366", {300, 299, 366, 367, 333}, {1, 0, 1, 0, 1}},
        {"all alike", {750, 750, 750, 750}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder.Path() + "/vrs.kdx";
        WriteBeatFile(path, c.rr);
        CCalcVLP calc(3);
        std::vector<int> flags(c.rr.size(), 7);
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
    CCalcVLP calc(3);
    int flags[4] = {7, 7, 7, 7};

    EXPECT_EQ(calc.SelectBeats(path, flags), 0);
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
    EXPECT_EQ(calc.SelectBeats(path, one, 1), 4);
    EXPECT_EQ(one[0], 1);
    EXPECT_EQ(one[1], 7);
}

} // namespace
