// The nine exports against a simulated cart on a pseudo-terminal pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "casefetch/AecgWriter.h"
#include "casefetch/CaseFetch.h"
#include "platform/WorkFileOwner.h"
#include "platform/tests/EndedProcess.h"
#include "workstation/cartlink/tests/sim/CaseCartSide.h"

namespace fs = std::filesystem;
using cartsim::CCaseCartSide;
using cartsim::MakeSimCase;

namespace {

constexpr int kPort = 7;

// The callback has no context argument: one recorder for the process.
std::mutex g_codesMutex;
std::vector<std::pair<int, int>> g_codes;

void Record(int code, int value)
{
    std::lock_guard<std::mutex> lock(g_codesMutex);
    g_codes.emplace_back(code, value);
}

std::vector<int> Codes(bool withProgress = false)
{
    std::lock_guard<std::mutex> lock(g_codesMutex);
    std::vector<int> codes;
    for (auto [code, value] : g_codes) {
        if (withProgress || code != 11)
            codes.push_back(code);
    }
    return codes;
}

bool WaitForCode(int code, int seconds = 30)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        for (int c : Codes())
            if (c == code)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Results: the first code that ends a specified-case download (15 or a
// failure), -1 when none came in time.
int WaitForTheEnd(int seconds = 30)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        for (int c : Codes())
            if (c != 0 && c != 11)
                return c;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Ok());
        ::setenv(("CASEFETCH_COM" + std::to_string(kPort)).c_str(), sim.PortPath().c_str(), 1);
        char pattern[] = "/tmp/casefetch-lib-XXXXXX";
        folder = ::mkdtemp(pattern);
        std::lock_guard<std::mutex> lock(g_codesMutex);
        g_codes.clear();
    }
    void TearDown() override
    {
        StopDownloadInformation();
        StopDownloadCase();
        sim.Stop();
        fs::remove_all(folder);
    }
    void StartCart(std::vector<cartsim::SimCase> cases, cartsim::CaseCartConfig config = {})
    {
        auto side = std::make_unique<CCaseCartSide>(config);
        side->cases = std::move(cases);
        sim.Start(std::move(side));
    }
    std::vector<cartsim::SimCase> ThreeCases()
    {
        std::vector<cartsim::SimCase> cases;
        cases.push_back(MakeSimCase("0001", "Li Si", "2024-03-01 09:00:00", 2));
        cases.push_back(MakeSimCase("0002", "Wang Wu", "2024-03-05 14:07:09", 2));
        cases.push_back(MakeSimCase("0003", "Zhao Liu", "2024-04-01 10:00:00", 2));
        cases[1].compress = true;
        cases[1].fields[4] = "2";
        return cases;
    }
    std::vector<fs::path> Files(const std::string& extension)
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == extension)
                found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    }
    SpecifiedCaseInfo Chosen(int index, bool deleteAfter)
    {
        SpecifiedCaseInfo info {};
        info.index = index;
        info.deleteAfterDownload = deleteAfter ? 1 : 0;
        return info;
    }

    cartsim::CCartSimulator sim;
    fs::path folder;
};

} // namespace

TEST_F(LibraryTest, CheckPortFindsTheCartAndNothingElsewhere)
{
    StartCart({});
    EXPECT_EQ(CheckPortEx(kPort, 5), 1);
    EXPECT_EQ(CheckPort(kPort), 1);
    EXPECT_EQ(CheckPortEx(kPort, -5), 1);
    ::setenv("CASEFETCH_COM8", "/nonexistent/tty", 1);
    EXPECT_EQ(CheckPortEx(8, 5), 0);
}

TEST_F(LibraryTest, CaseListByDateRangeReadsBack)
{
    StartCart(ThreeCases());
    std::string info = (folder / "info.xml").string();
    CaseDateTime from {2024, 3, 5, 14, 7, 9}, to {2024, 12, 31, 0, 0, 0};
    ASSERT_EQ(DownloadCaseInformation(kPort, info.c_str(), Record, &from, &to), 1);
    ASSERT_TRUE(WaitForCode(16));
    std::vector<CaseInformation> records(100);
    ASSERT_EQ(ReadCaseInformation(info.c_str(), records.data()), 2);
    EXPECT_STREQ(records[0].index, "1");
    EXPECT_STREQ(records[0].name, "Wang Wu");
    EXPECT_STREQ(records[0].sex, "F");
    EXPECT_STREQ(records[0].HR, "72");
    EXPECT_STREQ(records[1].index, "2");
    std::vector<int> codes = Codes(true);
    EXPECT_EQ(codes.front(), 11);
    EXPECT_EQ(codes.back(), 16);
}

TEST_F(LibraryTest, EmptyCartPostsProgressNoCaseThenEnd)
{
    StartCart({});
    std::string info = (folder / "info.xml").string();
    ASSERT_EQ(DownloadCaseInformation(kPort, info.c_str(), Record, nullptr, nullptr), 1);
    ASSERT_TRUE(WaitForCode(16));
    EXPECT_EQ(Codes(true), (std::vector<int> {11, 5, 16}));
}

// A cart that claims 16,383 cases but holds two: the third case never
// answers. The run ends with 6 and 16 as before, and the two cases it did
// receive are listed instead of none.
TEST_F(LibraryTest, CartClaimingMoreCasesThanItHoldsListsWhatCame)
{
    cartsim::CaseCartConfig config;
    config.claimedCases = 16383;
    std::vector<cartsim::SimCase> cases = ThreeCases();
    cases.pop_back();
    StartCart(cases, config);
    std::string info = (folder / "info.xml").string();
    ASSERT_EQ(DownloadCaseInformation(kPort, info.c_str(), Record, nullptr, nullptr), 1);
    ASSERT_TRUE(WaitForCode(16, 60));
    EXPECT_EQ(Codes(), (std::vector<int> {6, 16}));
    std::vector<CaseInformation> records(100);
    ASSERT_EQ(ReadCaseInformation(info.c_str(), records.data()), 2);
    EXPECT_STREQ(records[0].name, "Li Si");
    EXPECT_STREQ(records[1].name, "Wang Wu");
}

TEST_F(LibraryTest, TwoCasesDownloadAndDeleteWithRenumbering)
{
    StartCart(ThreeCases());
    SpecifiedCaseInfo cases[2] = {Chosen(0, true), Chosen(1, true)};
    ASSERT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), cases, 2, Record, 2), 1);
    ASSERT_TRUE(WaitForCode(15, 60));
    EXPECT_EQ(Codes(), (std::vector<int> {0, 0, 15}));
    // Case 1 became case 0 after the first delete: the cart keeps only 0003.
    sim.With<CCaseCartSide>([](CCaseCartSide& side) {
        ASSERT_EQ(side.cases.size(), 1u);
        EXPECT_EQ(side.cases[0].fields[0], "0003");
    });
    std::vector<fs::path> xml = Files(".xml");
    std::vector<fs::path> ecg = Files(".ecg");
    ASSERT_EQ(xml.size(), 2u);
    ASSERT_EQ(ecg.size(), 2u);
    EXPECT_NE(xml[0].filename().string().find("ECG100_0001_"), std::string::npos);
    // The raw file is the cart's bytes; the aECG carries 2.5 s of 1000 Hz.
    EXPECT_EQ(fs::file_size(ecg[0]), 2u * 400 * 12 * 2);
    std::string code;
    EXPECT_TRUE(casefetch::ComputeAecgCode(xml[1].string(), code));
    // No work folder stays behind.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_FALSE(entry.is_directory()) << entry.path();
}

TEST_F(LibraryTest, CountsOutsideTheRangeAreRefusedWithoutACode)
{
    StartCart(ThreeCases());
    std::vector<SpecifiedCaseInfo> many(3001);
    EXPECT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), many.data(), 0, Record, 0), 0);
    EXPECT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), many.data(), 3001, Record, 0), 0);
    EXPECT_EQ(StartDownloadSpecifiedCasesEx(0, 0, folder.c_str(), many.data(), 1, Record, 0), 0);
    EXPECT_EQ(StartDownloadSpecifiedCasesEx(kPort, -1, folder.c_str(), many.data(), 1, Record, 0), 0);
    EXPECT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, nullptr, many.data(), 1, Record, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(Codes(true).empty());
}

TEST_F(LibraryTest, ListingWhileDownloadingIsRefusedWithThirteen)
{
    std::vector<cartsim::SimCase> cases = ThreeCases();
    cases[0] = MakeSimCase("0001", "Long", "2024-03-01 09:00:00", 30);
    cartsim::CaseCartConfig config;
    config.microsPerByte = 87; // the line rate keeps the download running
    StartCart(cases, config);
    SpecifiedCaseInfo one = Chosen(0, false);
    ASSERT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), &one, 1, Record, 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string info = (folder / "info.xml").string();
    EXPECT_EQ(DownloadCaseInformation(kPort, info.c_str(), Record, nullptr, nullptr), 0);
    EXPECT_EQ(StartDownloadCase(kPort, 0, folder.c_str(), Record), 0);
    EXPECT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), &one, 1, Record, 1), 0);
    ASSERT_TRUE(WaitForCode(14, 5));
    std::vector<int> codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 13), 1);
}

TEST_F(LibraryTest, StopInTheMiddleEndsWithinASecondAndKeepsNothingHalf)
{
    std::vector<cartsim::SimCase> cases = ThreeCases();
    cases[0] = MakeSimCase("0001", "Long", "2024-03-01 09:00:00", 60);
    cartsim::CaseCartConfig config;
    config.microsPerByte = 87; // the line rate
    StartCart(cases, config);
    SpecifiedCaseInfo list[2] = {Chosen(0, true), Chosen(1, true)};
    ASSERT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), list, 2, Record, 2), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto before = std::chrono::steady_clock::now();
    StopDownloadCase();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    std::vector<int> codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 15), 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), 0);
    sim.With<CCaseCartSide>([](CCaseCartSide& side) { EXPECT_EQ(side.cases.size(), 3u); });
    EXPECT_TRUE(Files(".xml").empty());
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_FALSE(entry.is_directory()) << entry.path();
    StopDownloadCase(); // twice is harmless
}

TEST_F(LibraryTest, GarbageAnswersAreTheBusyCode)
{
    cartsim::CaseCartConfig config;
    config.garbage = true;
    StartCart(ThreeCases(), config);
    EXPECT_EQ(CheckPortEx(kPort, 5), 0);
    SpecifiedCaseInfo one = Chosen(0, false);
    ASSERT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), &one, 1, Record, 0), 1);
    ASSERT_TRUE(WaitForCode(1, 10));
    EXPECT_EQ(Codes(), (std::vector<int> {1}));
}

TEST_F(LibraryTest, CutLineEndsTheCaseWithSevenAndNoFiles)
{
    std::vector<cartsim::SimCase> cases = ThreeCases();
    cases[0] = MakeSimCase("0001", "Long", "2024-03-01 09:00:00", 60);
    cartsim::CaseCartConfig config;
    config.microsPerByte = 87;
    StartCart(cases, config);
    SpecifiedCaseInfo one = Chosen(0, true);
    ASSERT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), &one, 1, Record, 0), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sim.Unplug();
    ASSERT_TRUE(WaitForCode(7, 10)) << ::testing::PrintToString(Codes());
    EXPECT_EQ(Codes(), (std::vector<int> {7}));
    EXPECT_TRUE(Files(".xml").empty());
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_FALSE(entry.is_directory()) << entry.path();
}

// A cart that declared a file of 0 bytes: the transfer holds no samples, so
// the aECG fails (code 7), and the raw copy was left as a 0-byte
// ECG100_0001_*.ecg. With option 1 (raw files only) it was a success (0,
// then 15). A failed case now leaves none of its files.
TEST_F(LibraryTest, ACaseOfAnEmptyFileIsSevenAndLeavesNoFile)
{
    std::vector<cartsim::SimCase> cases = ThreeCases();
    cases[0].ecg.clear();
    StartCart(cases);
    for (const int option : {2, 0, 1}) {
        SCOPED_TRACE(option);
        {
            std::lock_guard<std::mutex> lock(g_codesMutex);
            g_codes.clear();
        }
        SpecifiedCaseInfo one = Chosen(0, true);
        ASSERT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), &one, 1, Record, option), 1);
        ASSERT_TRUE(WaitForCode(7, 30)) << ::testing::PrintToString(Codes());
        StopDownloadCase();
        EXPECT_EQ(Codes(), (std::vector<int> {7}));
        for (const auto& entry : fs::directory_iterator(folder))
            ADD_FAILURE() << entry.path();
    }
    // Nothing was taken, so the cart keeps its case.
    sim.With<CCaseCartSide>([](CCaseCartSide& side) { EXPECT_EQ(side.cases.size(), 3u); });
}

// A host killed during a download left its work folder with the transfer
// (Data.zip); a later download removes it, and leaves the work folder of a
// download still running and a folder of no known owner.
TEST_F(LibraryTest, ALaterDownloadRemovesWhatAKilledHostLeft)
{
    const pid_t child = EndedProcessId();
    ASSERT_GT(child, 0);
    const auto leftover = [&](const std::string& name, const std::string& tag) {
        fs::create_directories(folder / name);
        std::ofstream(folder / name / "Data.zip") << "part of a transfer";
        if (!tag.empty())
            std::ofstream(folder / name / "~owner") << tag;
    };
    std::string killed = FormatWorkFileOwner(ThisWorkFileOwner());
    killed = killed.substr(0, killed.rfind('.') + 1);
    leftover("ECG100_0009_killed", killed + std::to_string(child));
    leftover("ECG100_0010_running", killed + std::to_string(::getpid()));
    leftover("ECG100_0011_unknown", "");

    StartCart(ThreeCases());
    SpecifiedCaseInfo one = Chosen(0, false);
    ASSERT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), &one, 1, Record, 1), 1);
    ASSERT_TRUE(WaitForCode(15, 30)) << ::testing::PrintToString(Codes());
    StopDownloadCase();
    EXPECT_FALSE(fs::exists(folder / "ECG100_0009_killed"));
    EXPECT_TRUE(fs::exists(folder / "ECG100_0010_running" / "Data.zip"));
    EXPECT_TRUE(fs::exists(folder / "ECG100_0011_unknown" / "Data.zip"));
    EXPECT_EQ(Files(".ecg").size(), 1u);
}

// A line cut in a case's second file (its VCG) left the first (its raw ECG).
TEST_F(LibraryTest, ALineCutInTheSecondFileLeavesNoFileOfTheCase)
{
    std::vector<cartsim::SimCase> cases = ThreeCases();
    cases[0].ecg = cartsim::MakeCaseEcg(0.25);
    cases[0].vcg = cartsim::MakeCaseEcg(60, 3);
    cases[0].fields[18] = "2";
    cartsim::CaseCartConfig config;
    config.microsPerByte = 87;
    StartCart(cases, config);
    SpecifiedCaseInfo one = Chosen(0, true);
    ASSERT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), &one, 1, Record, 2), 1);
    // The raw ECG is written once its transfer ends; the VCG then takes seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Files(".ecg").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(Files(".ecg").size(), 1u);
    sim.Unplug();
    ASSERT_TRUE(WaitForCode(7, 30)) << ::testing::PrintToString(Codes());
    StopDownloadCase();
    for (const auto& entry : fs::directory_iterator(folder))
        ADD_FAILURE() << entry.path();
}

TEST_F(LibraryTest, SilentCartPartWayIsAFailureNotAHang)
{
    cartsim::CaseCartConfig config;
    config.silentAfterBytes = 600;
    StartCart(ThreeCases(), config);
    SpecifiedCaseInfo one = Chosen(0, false);
    one.infoSupplied = 1;
    std::strcpy(one.info.index_in_device, "0001");
    ASSERT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), &one, 1, Record, 0), 1);
    ASSERT_TRUE(WaitForCode(7, 60));
    EXPECT_TRUE(Files(".xml").empty());
}

TEST_F(LibraryTest, DownloadAllEndsOnARefusedDelete)
{
    cartsim::CaseCartConfig config;
    config.refuseDelete = true;
    StartCart(ThreeCases(), config);
    ASSERT_EQ(StartDownloadCase(kPort, 0, folder.c_str(), Record), 1);
    ASSERT_TRUE(WaitForCode(8, 30));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<int> codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 8), 1);
    EXPECT_EQ(Files(".xml").size(), 1u);
}

TEST_F(LibraryTest, CHostDownloadsThroughTheCallback)
{
    StartCart(ThreeCases());
    std::string command = std::string(CASEFETCH_HOST) + " " + CASEFETCH_LIBRARY + " " + std::to_string(kPort) + " " +
                          folder.string() + " > " + (folder / "host.txt").string() + " 2>&1";
    int status = std::system(command.c_str());
    std::ifstream in(folder / "host.txt");
    std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("cases 3"), std::string::npos) << output;
    EXPECT_EQ(Files(".ecg").size(), 1u);
    EXPECT_EQ(Files(".xml").size(), 2u); // info.xml and the case's aECG
}

// The cart's first file block carries a byte with bit 7 set where 0x00 was
// meant. The 7-bit line cannot carry such a byte, so it is no data: it was
// stored as 0x80 and the case told as done (0, then 15).
TEST_F(LibraryTest, ADataByteWithBit7FailsTheCase)
{
    cartsim::CaseCartConfig config;
    config.bit7InFileData = true;
    StartCart(ThreeCases(), config);
    SpecifiedCaseInfo one = Chosen(0, true);
    ASSERT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), &one, 1, Record, 1), 1);
    ASSERT_EQ(WaitForTheEnd(), 7) << ::testing::PrintToString(Codes());
    StopDownloadCase();
    EXPECT_EQ(Codes(), (std::vector<int> {7}));
    for (const auto& entry : fs::directory_iterator(folder))
        ADD_FAILURE() << entry.path();
    sim.With<CCaseCartSide>([](CCaseCartSide& side) { EXPECT_EQ(side.cases.size(), 3u); });
}
