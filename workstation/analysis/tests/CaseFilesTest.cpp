// The case summary (CCalcCom) and the derived Frank recording.
#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/analysis/FrankDerivation.h"
#include "workstation/analysis/tests/support/TestFiles.h"
#include "workstation/core/CaseMemberFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// A beat-record file whose records have their first lead's R at the given
// positions.
void WriteBeatRecords(const std::filesystem::path& path, const std::vector<int>& rPositions)
{
    // Records lie back to back at multiples of kSize, so n positions give a file of n beats and an
    // empty list gives an empty file.
    std::vector<uint8_t> bytes(rPositions.size() * BeatRecord::kSize);
    for (size_t i = 0; i < rPositions.size(); ++i) {
        BeatRecord r;
        r.m_items[0].m_nRPos = rPositions[i];
        r.Encode(&bytes[i * BeatRecord::kSize]);
    }
    testfiles::WriteBytes(path, bytes);
}

// resize_file needs an existing file, so an empty one is written first and then grown; this gives
// recordings of many megabytes without building their samples in memory.
void MakeFileOfLength(const std::filesystem::path& path, uintmax_t length)
{
    testfiles::WriteBytes(path, {});
    std::filesystem::resize_file(path, length);
}

// Derives from a constant recording of 3000 samples per channel, leads[c] being the raw value of
// channel c, and returns the first output triple. One triple is enough, as the input is the same
// at every sample.
std::array<int16_t, 3> DeriveOne(const std::array<int, 12>& leads)
{
    TempFolder folder;
    std::vector<int16_t> ecg(3000 * 12);
    for (size_t i = 0; i < ecg.size(); ++i)
        ecg[i] = static_cast<int16_t>(leads[i % 12]);
    testfiles::WriteSamples(folder / "ecg.kdx", ecg);
    EXPECT_EQ(DeriveVcgFromEcg(12, folder / "ecg.kdx", folder / "vcg.kdx"), 1);
    const std::vector<int16_t> vcg = testfiles::ReadSamples(folder / "vcg.kdx");
    EXPECT_EQ(vcg.size(), 9000u);
    return {vcg[0], vcg[1], vcg[2]};
}

} // namespace

TEST(CaseSummary, CountsLengthAndMeanRate)
{
    TempFolder folder;
    const CasePaths paths = MakeCasePaths(folder.Path());
    const struct {
        // The rate is the number of intervals over the time from first to last R, rounded: three
        // intervals in 2400 ms give 75, two in 1400 ms give 85.7 and so 86. One beat has no
        // interval and gives 0.
        std::vector<int> r;
        int beats;
        int hr;
    } table[] = {
        {{1000}, 1, 0},
        {{1000, 1800, 2600, 3400}, 4, 75},
        {{1000, 1700, 2400}, 3, 86},
        // Regression: equal first and last positions divided by zero, and a
        // last beat before the first gave a nonsense rate.
        {{1000, 1000}, 2, 0},
        {{3000, 1000}, 2, 0},
    };
    for (const auto& row : table) {
        WriteBeatRecords(paths.beats[0], row.r);
        // One byte short of 500 s: 12 channels of 2 bytes at 1000 samples per second take 24000
        // bytes a second, and the quotient is cut to 499.
        MakeFileOfLength(paths.filtered[0], 11999999);
        CCalcCom calc(12, paths);
        calc.Calc(paths.beats[0], paths.filtered[0], "Wilson");
        EXPECT_EQ(calc.m_nBeats, row.beats);
        EXPECT_EQ(calc.m_nMeanHR, row.hr);
        EXPECT_EQ(calc.m_nSeconds, 499);
        ASSERT_TRUE(calc.SaveSummary());
        EXPECT_EQ(analysis::FileLength(paths.summary[0]), 12);
        CaseSummary read;
        ASSERT_TRUE(ReadCaseSummary(paths.summary[0], read));
        EXPECT_EQ(read.m_nBeats, row.beats);
        EXPECT_EQ(read.m_nMeanHR, row.hr);
    }
    // "Frank" counts three channels although the constructor was given 12: 6000000 / 6000 is 1000
    // s, where 12 channels would give 250.
    MakeFileOfLength(paths.filtered[1], 6000000);
    WriteBeatRecords(paths.beats[1], {500, 1500});
    CCalcCom frank(12, paths);
    frank.Calc(paths.beats[1], paths.filtered[1], "Frank");
    EXPECT_EQ(frank.m_nSeconds, 1000);
    EXPECT_EQ(frank.m_nMeanHR, 60);
    // Without a path the summary goes to the lead system last passed to Calc, here index 1.
    ASSERT_TRUE(frank.SaveSummary());
    EXPECT_EQ(analysis::FileLength(paths.summary[1]), 12);
}

// Regression: the mean rate used to come from the current case's file, not
// the one passed in.
TEST(CaseSummary, MeanRateComesFromTheFilePassedIn)
{
    TempFolder current;
    TempFolder other;
    const CasePaths paths = MakeCasePaths(current.Path());
    WriteBeatRecords(paths.beats[0], {1000, 2000, 3000});
    // Both files hold three beats, so the rate tells them apart: intervals of 500 ms give 120,
    // those of the current case would give 60.
    WriteBeatRecords(other / "qrs.kdx", {1000, 1500, 2000});
    CCalcCom calc(12, paths);
    calc.Calc(other / "qrs.kdx", other / "tmpecg.kdx", "Wilson");
    EXPECT_EQ(calc.m_nMeanHR, 120);
    EXPECT_EQ(calc.m_nBeats, 3);
    EXPECT_EQ(calc.m_nSeconds, 0) << "a missing sample file has no length";
}

TEST(CaseSummary, MissingFilesAndUnsetChannelsGiveZeros)
{
    TempFolder folder;
    CCalcCom calc;
    calc.Calc(folder / "qrs.kdx", folder / "tmpecg.kdx", "Wilson");
    EXPECT_EQ(calc.m_nBeats, 0);
    EXPECT_EQ(calc.m_nSeconds, 0);
    EXPECT_EQ(calc.m_nMeanHR, 0);
    MakeFileOfLength(folder / "tmpecg.kdx", 240000);
    calc.Calc(folder / "qrs.kdx", folder / "tmpecg.kdx", "Wilson");
    EXPECT_EQ(calc.m_nSeconds, 0) << "no channel count, no length";
    EXPECT_FALSE(calc.SaveSummary()) << "no case paths for an empty path";
    EXPECT_TRUE(calc.SaveSummary(folder / "summary.kdx"));
    CaseSummary s;
    // A summary is exactly 12 bytes; one byte less or more is refused.
    for (uintmax_t length : {11u, 13u}) {
        MakeFileOfLength(folder / "bad.kdx", length);
        EXPECT_FALSE(ReadCaseSummary(folder / "bad.kdx", s)) << length;
    }
    EXPECT_FALSE(ReadCaseSummary(folder / "missing.kdx", s));
}

TEST(FrankDerivation, InverseDowerValues)
{
    std::array<int, 12> flat;
    flat.fill(2048);
    EXPECT_EQ(DeriveOne(flat), (std::array<int16_t, 3> {0, 0, 0}));
    std::array<int, 12> leadII = flat;
    // Raising one channel by 100 counts makes each output about a hundred times that channel's
    // weight, so a wrong weight or sign shows directly.
    leadII[1] = 2148;
    EXPECT_EQ(DeriveOne(leadII), (std::array<int16_t, 3> {-1, 88, -10}));
    // X is 2452 and -2453 before the limit.
    std::array<int, 12> high = flat;
    // Channels that add to X go to the top of the range and those that subtract from it go to the
    // bottom, which drives X past its limit of 2048.
    for (int c : {0, 8, 9, 10, 11})
        high[c] = 4095;
    for (int c : {1, 6, 7})
        high[c] = 0;
    EXPECT_EQ(DeriveOne(high)[0], 2048);
    std::array<int, 12> low = flat;
    for (int c : {0, 8, 9, 10, 11})
        low[c] = 0;
    for (int c : {1, 6, 7})
        low[c] = 4095;
    EXPECT_EQ(DeriveOne(low)[0], -2048);
    // Regression: samples far outside 0 ... 4095 wrapped when narrowed to
    // 16 bits before the limit.
    std::array<int, 12> wild = flat;
    for (int c : {0, 8, 9, 10, 11})
        wild[c] = 32767;
    for (int c : {1, 6, 7})
        wild[c] = -32768;
    EXPECT_EQ(DeriveOne(wild)[0], 2048);
}

TEST(FrankDerivation, LengthLimitsAndExistingRecordings)
{
    TempFolder folder;
    const auto ecg = folder / "ecg.kdx";
    const auto vcg = folder / "vcg.kdx";
    // One sample per channel short of the 3000 that DeriveOne gets accepted; the refusal must not
    // leave an output file behind.
    testfiles::WriteSamples(ecg, std::vector<int16_t>(2999 * 15, 2048));
    EXPECT_EQ(DeriveVcgFromEcg(15, ecg, vcg), 0);
    EXPECT_FALSE(std::filesystem::exists(vcg));
    EXPECT_EQ(DeriveVcgFromEcg(15, folder / "missing.kdx", vcg), 0);
    // A length that is no round number shows that no tail is dropped: each sample gives three
    // 16-bit values, 6 bytes.
    testfiles::WriteSamples(ecg, std::vector<int16_t>(12345 * 15, 2100));
    EXPECT_EQ(DeriveVcgFromEcg(15, ecg, vcg), 1);
    EXPECT_EQ(analysis::FileLength(vcg), 12345 * 6);
    // Regression: a recorded Frank part was replaced by a derived one.
    testfiles::WriteBytes(vcg, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(DeriveVcgFromEcg(15, ecg, vcg), 0);
    EXPECT_EQ(testfiles::ReadBytes(vcg), (std::vector<uint8_t> {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(DeriveVcgFromEcg(3, ecg, folder / "other.kdx"), 0) << "needs the 12 Wilson leads";
}

// An empty path once stood for the current case's file, read and written
// by its path without the case folder held; the caller names both files.
TEST(FrankDerivation, EmptyPathsNameNoFile)
{
    TempFolder folder;
    // g_casePaths is shared by the whole test program, so it is put back at the end; otherwise
    // later tests would see this folder as the current case.
    const CasePaths saved = g_casePaths;
    // With the current case set to this folder, a fallback from an empty path would find ecg.kdx
    // and create vcg.kdx, which the length of -1 (no file) rules out.
    SetCurrentCasePaths(folder.Path());
    testfiles::WriteSamples(folder / "ecg.kdx", std::vector<int16_t>(3000 * 12, 2048));
    EXPECT_EQ(DeriveVcgFromEcg(12, "", ""), 0);
    EXPECT_EQ(DeriveVcgFromEcg(12, folder / "ecg.kdx", ""), 0);
    EXPECT_EQ(analysis::FileLength(folder / "vcg.kdx"), -1);
    EXPECT_EQ(DeriveVcgFromEcg(12, folder / "ecg.kdx", folder / "vcg.kdx"), 1);
    EXPECT_EQ(analysis::FileLength(folder / "vcg.kdx"), 18000);
    g_casePaths = saved;
}
