#include "platform/AtomicFile.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/core/LittleEndian.h"
#include "workstation/review/ModuleRefresh.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::string Bytes(const std::string& path)
{
    std::string data;
    EXPECT_EQ(ReadWholeFile(path, data), FileReadResult::Ok) << path;
    return data;
}

int32_t IntAt(const std::string& data, size_t offset)
{
    return le::GetI32(reinterpret_cast<const uint8_t*>(data.data()), offset);
}

// The calculation classes read the current case.
class CurrentCase {
public:
    explicit CurrentCase(const std::string& folder) : m_saved(g_casePaths) { SetCurrentCasePaths(folder); }
    ~CurrentCase() { g_casePaths = m_saved; }

private:
    CasePaths m_saved;
};

void Touch(const std::string& path, const std::string& bytes = "old")
{
    ASSERT_TRUE(WriteFileAtomically(path, bytes));
}

} // namespace

TEST(ModuleResultLayouts, QtFileHoldsItsOffsetsAndTables)
{
    for (int leads : {12, 15, 18}) {
        std::array<uint8_t, 80> record {};
        record[0] = 0x5A;
        record[79] = 0xA5;
        std::vector<int16_t> first(static_cast<size_t>(leads) * 5), second(first.size());
        for (size_t i = 0; i < first.size(); ++i) {
            first[i] = static_cast<int16_t>(i + 1);
            second[i] = static_cast<int16_t>(-static_cast<int>(i) - 1);
        }
        const std::string data = QtResultBytes(leads, record, first, second);
        const int table = leads * 10;
        ASSERT_EQ(data.size(), static_cast<size_t>(112 + 2 * table + 4)) << leads;
        const int32_t header[8] = {
            static_cast<int32_t>(data.size()), 32, 80, 112, table, table + 112, table, 2 * table + 112};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(IntAt(data, 4 * i), header[i]) << leads << " field " << i;
        EXPECT_EQ(static_cast<uint8_t>(data[32]), 0x5A);
        EXPECT_EQ(static_cast<uint8_t>(data[111]), 0xA5);
        const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
        EXPECT_EQ(le::GetI16(bytes, 112), 1);
        EXPECT_EQ(le::GetI16(bytes, 112 + table - 2), leads * 5);
        EXPECT_EQ(le::GetI16(bytes, 112 + table), -1);
        EXPECT_EQ(le::GetI16(bytes, 112 + 2 * table - 2), -leads * 5);
        EXPECT_EQ(IntAt(data, 112 + 2 * table), 0);
    }
}

TEST(ModuleResultLayouts, HrvHeaderCarriesTheFileLength)
{
    HrvResultParts parts;
    for (int i = 0; i < 13; ++i)
        parts.header[static_cast<size_t>(i)] = 1000 + i;
    parts.params.assign(15, 2.5);
    parts.spectrum.assign(819, 0.25f);
    parts.rr = {800, 810, 820};
    parts.rrDifferences = {10, 10};
    parts.rrHistogram = {800, 1, 810, 2};
    parts.diffHistogram = {10, 2};
    const std::string data = HrvResultBytes(parts);
    const size_t size = 52 + 15 * 8 + 819 * 4 + 3 * 2 + 2 * 2 + 2 * 8 + 1 * 8;
    ASSERT_EQ(data.size(), size);
    EXPECT_EQ(IntAt(data, 0), static_cast<int32_t>(size));
    EXPECT_EQ(IntAt(data, 4), 1001);
    EXPECT_EQ(le::GetF64(reinterpret_cast<const uint8_t*>(data.data()), 52), 2.5);
    EXPECT_EQ(IntAt(data, static_cast<size_t>(size - 4)), 2);
}

TEST(ModuleResultLayouts, HrtVlpAndFcgBlocks)
{
    HrtResultParts hrt;
    hrt.currentEvent = 2;
    hrt.eventCount = 5;
    hrt.current[0] = 7;
    hrt.all[0] = 9;
    hrt.currentIntervals[0] = 1;
    hrt.maxIntervals[0] = 2;
    hrt.meanIntervals[0] = 3;
    hrt.minIntervals[22] = 4;
    const std::string h = HrtResultBytes(hrt);
    ASSERT_EQ(h.size(), 456u);
    EXPECT_EQ(IntAt(h, 0), 2);
    EXPECT_EQ(IntAt(h, 4), 5);
    EXPECT_EQ(h[8], 7);
    EXPECT_EQ(h[48], 9);
    EXPECT_EQ(IntAt(h, 88), 1);
    EXPECT_EQ(IntAt(h, 180), 2);
    EXPECT_EQ(IntAt(h, 272), 3);
    EXPECT_EQ(IntAt(h, 452), 4);

    const std::string vlp = VlpResultBytes({1, 0, 1});
    ASSERT_EQ(vlp.size(), 8u + 3 * 4);
    EXPECT_EQ(IntAt(vlp, 0), 0);
    EXPECT_EQ(IntAt(vlp, 4), 100);
    EXPECT_EQ(IntAt(vlp, 12), 0);

    const std::string fcg = FcgDefaultParamBytes();
    ASSERT_EQ(fcg.size(), 24u);
    EXPECT_EQ(IntAt(fcg, 0), -1);
    EXPECT_EQ(IntAt(fcg, 4), 0); // the reserved field is never left as whatever memory held
    EXPECT_EQ(le::GetF64(reinterpret_cast<const uint8_t*>(fcg.data()), 8), 10.0);
    EXPECT_EQ(IntAt(fcg, 16), 10);
    EXPECT_EQ(IntAt(fcg, 20), 1);
}

class RefreshedCase : public ::testing::Test {
protected:
    void Open(bool frank)
    {
        const std::string caseFolder = MakeAnalysedCase(folder, "0000001", 12, frank);
        ASSERT_FALSE(caseFolder.empty());
        current = std::make_unique<CurrentCase>(caseFolder);
        paths = MakeCasePaths(caseFolder);
    }

    TempFolder folder;
    std::unique_ptr<CurrentCase> current;
    CasePaths paths;
};

TEST_F(RefreshedCase, FrankRefreshTouchesOnlyTheFrankResults)
{
    ASSERT_NO_FATAL_FAILURE(Open(true));
    fs::remove(paths.summary[kFrankLeads]);
    Touch(paths.hrv);
    Touch(paths.stle);
    CModuleRefresh refresh(3, false, paths);
    ASSERT_TRUE(refresh.RefreshModuleResults(3));
    CaseSummary summary;
    ASSERT_TRUE(ReadCaseSummary(paths.summary[kFrankLeads], summary));
    ASSERT_GT(summary.m_nBeats, 0);
    EXPECT_EQ(refresh.Report().beats, summary.m_nBeats);
    EXPECT_EQ(Bytes(paths.tvcg), std::string(static_cast<size_t>(summary.m_nBeats) * 4, '\0'));
    EXPECT_EQ(Bytes(paths.hrv), "old");
    EXPECT_EQ(Bytes(paths.stle), "old");
}

TEST_F(RefreshedCase, WilsonRefreshResetsTheStLevelAndWritesTheSummary)
{
    ASSERT_NO_FATAL_FAILURE(Open(false));
    fs::remove(paths.summary[kWilsonLeads]);
    Touch(paths.tvcg);
    CModuleRefresh refresh(12, false, paths);
    ASSERT_TRUE(refresh.RefreshModuleResults(12));
    CaseSummary summary;
    ASSERT_TRUE(ReadCaseSummary(paths.summary[kWilsonLeads], summary));
    EXPECT_GT(summary.m_nBeats, 5);
    EXPECT_EQ(Bytes(paths.stle), std::string(4, '\0'));
    EXPECT_EQ(Bytes(paths.tvcg), "old");
}

TEST_F(RefreshedCase, AShortBeatFileRemovesTheSystemsResults)
{
    ASSERT_NO_FATAL_FAILURE(Open(true));
    for (const std::string* path : {&paths.hrv, &paths.hfe, &paths.qt, &paths.hrt, &paths.stle, &paths.vcgReport,
                                    &paths.vlp, &paths.tvcg, &paths.pacePm})
        Touch(*path);
    fs::resize_file(paths.beats[kWilsonLeads], 503);
    fs::remove(paths.beats[kFrankLeads]);
    CModuleRefresh wilson(12, true, paths);
    EXPECT_TRUE(wilson.RefreshModuleResults(12));
    EXPECT_EQ(wilson.Report().beats, -1);
    for (const std::string* path : {&paths.hrv, &paths.hfe, &paths.qt, &paths.hrt, &paths.stle})
        EXPECT_FALSE(fs::exists(*path)) << *path;
    EXPECT_TRUE(fs::exists(paths.vlp));
    CModuleRefresh frank(3, false, paths);
    EXPECT_TRUE(frank.RefreshModuleResults(3));
    for (const std::string* path : {&paths.vcgReport, &paths.vlp, &paths.tvcg})
        EXPECT_FALSE(fs::exists(*path)) << *path;
    EXPECT_EQ(Bytes(paths.pacePm), "old"); // not a result of the beats' refresh
}

TEST_F(RefreshedCase, AFailedWriteIsReportedAndLeavesNoPartOfTheFile)
{
    ASSERT_NO_FATAL_FAILURE(Open(false));
    // A folder where the file should be: no write can replace it.
    fs::remove(paths.stle);
    fs::create_directories(paths.stle + "/keep");
    CModuleRefresh refresh(12, false, paths);
    EXPECT_FALSE(refresh.RefreshModuleResults(12));
    ASSERT_EQ(refresh.Report().failures.size(), 1u);
    EXPECT_EQ(refresh.Report().failures[0], paths.stle);
    EXPECT_TRUE(fs::is_directory(paths.stle + "/keep"));
    for (const auto& entry : fs::directory_iterator(fs::path(paths.stle).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}
