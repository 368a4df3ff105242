// The nine exports against a simulated cart on a pseudo-terminal pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>

#include "aecg/XmlText.h"
#include "casefetch/AecgWriter.h"
#include "casefetch/CaseData.h"
#include "casefetch/CaseFetch.h"
#include "casefetch/CaseRecord.h"
#include "casefetch/tests/NamingHook.h"
#include "platform/AdoDatabase.h"
#include "platform/AdoParameter.h"
#include "platform/AdoRecordset.h"
#include "platform/WorkFileOwner.h"
#include "platform/tests/EndedProcess.h"
#include "workstation/cartlink/tests/sim/CaseCartSide.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/interchange/CaseImport.h"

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

std::vector<std::pair<int, int>> CodesAndValues()
{
    std::lock_guard<std::mutex> lock(g_codesMutex);
    std::vector<std::pair<int, int>> codes;
    for (auto [code, value] : g_codes) {
        if (code != 11)
            codes.emplace_back(code, value);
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

// Results: the first code that ends a download of chosen cases (15 or a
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

// The download logs beside the host program, to read what a run adds.
class CDownloadLogs {
public:
    // The logs of one kind: "DownloadLog" or "InformationLog".
    explicit CDownloadLogs(std::string kind = "DownloadLog")
        : m_folder(casefetch::HostFolder() + "CaseFetchLog"), m_kind(std::move(kind))
    {
        m_sizes = Sizes();
    }
    // Results: what the logs gained since this was made.
    std::string Added() const
    {
        std::string added;
        for (const auto& [path, size] : Sizes()) {
            const auto before = m_sizes.find(path);
            std::ifstream in(path, std::ios::binary);
            in.seekg(static_cast<std::streamoff>(before == m_sizes.end() ? 0 : before->second));
            added.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return added;
    }

private:
    std::map<std::string, uintmax_t> Sizes() const
    {
        std::map<std::string, uintmax_t> sizes;
        std::error_code ec;
        for (fs::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().rfind(m_kind, 0) == 0)
                sizes[it->path().string()] = it->file_size(ec);
        return sizes;
    }
    std::string m_folder;
    std::string m_kind;
    std::map<std::string, uintmax_t> m_sizes;
};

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
// receive are listed instead of none; the log named no case it could not
// list. It names the one that did not answer and the rest, unread.
TEST_F(LibraryTest, CartClaimingMoreCasesThanItHoldsListsWhatCame)
{
    cartsim::CaseCartConfig config;
    config.claimedCases = 16383;
    std::vector<cartsim::SimCase> cases = ThreeCases();
    cases.pop_back();
    StartCart(cases, config);
    const CDownloadLogs logs("InformationLog");
    std::string info = (folder / "info.xml").string();
    ASSERT_EQ(DownloadCaseInformation(kPort, info.c_str(), Record, nullptr, nullptr), 1);
    ASSERT_TRUE(WaitForCode(16, 60));
    EXPECT_EQ(Codes(), (std::vector<int> {6, 16}));
    // Every case not listed is named, with the reason.
    EXPECT_NE(logs.Added().find("第2条病例获取病例信息失败!Error Code: 2，未列出。"), std::string::npos)
        << logs.Added();
    EXPECT_NE(logs.Added().find("第3至第16382条病例未读取：设备不再应答，未列出。"), std::string::npos) << logs.Added();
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
    // The raw ECG is written (in the work folder) once its transfer ends;
    // the VCG then takes seconds.
    const auto ecgWritten = [&] {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".ecg")
                return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ecgWritten() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(ecgWritten());
    EXPECT_TRUE(Files(".ecg").empty()) << "a case's files take their names together";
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

// Download-all with a first case that always fails (a file of no sample)
// tried it without end (417 tries in 8 s at interval 0), and the cases
// behind it never came. Three tries, each told as 7 with the case's number
// on the cart; then the run goes on with the next case, and the case given
// up stays on the cart.
TEST_F(LibraryTest, DownloadAllGivesUpACaseThatKeepsFailing)
{
    std::vector<cartsim::SimCase> cases = ThreeCases();
    cases[0].ecg.clear();
    cases.pop_back();
    StartCart(cases);
    ASSERT_EQ(StartDownloadCase(kPort, 0, folder.c_str(), Record), 1);
    ASSERT_TRUE(WaitForCode(0, 30)) << ::testing::PrintToString(Codes());
    // Later passes find only the case given up, and leave it.
    const auto countsAsked = [&] {
        const cartsim::Bytes sent = sim.Received();
        return std::count(sent.begin(), sent.end(), uint8_t {0x86});
    };
    const auto asked = countsAsked();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (countsAsked() < asked + 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    StopDownloadCase();
    std::vector<std::pair<int, int>> codes = CodesAndValues();
    if (!codes.empty() && codes.back().first == 10)
        codes.pop_back();
    EXPECT_EQ(codes, (std::vector<std::pair<int, int>> {{7, 0}, {7, 0}, {7, 0}, {0, 0}}));
    sim.With<CCaseCartSide>([](CCaseCartSide& side) {
        ASSERT_EQ(side.cases.size(), 1u);
        EXPECT_EQ(side.cases[0].fields[0], "0001");
    });
    const std::vector<fs::path> xml = Files(".xml");
    ASSERT_EQ(xml.size(), 1u);
    EXPECT_NE(xml[0].filename().string().find("ECG100_0002_"), std::string::npos);
}

namespace {

// A host whose first call takes until the test lets it go: the codes
// posted meanwhile queue up behind it.
std::atomic<bool> g_holdFirstCall {false};
std::atomic<bool> g_letGo {false};
std::atomic<int> g_calls {0};

void HeldCallback(int, int)
{
    g_calls.fetch_add(1);
    if (g_holdFirstCall.exchange(false)) {
        while (!g_letGo.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

// Download-all at interval 0 against a cart that holds no case (one that
// claims none, and one that its one download empties) asks for the count
// again at once and posts 5 each time, faster than the host takes its
// calls. A stop worked that backlog off first: 13,890 calls in 6 s, and the
// stop returned 13.8 s after it was asked. The codes queued before the stop
// now go; only the call in progress and what the worker posts as it ends
// come after it.
TEST_F(LibraryTest, AStopAtIntervalZeroDoesNotWorkOffTheQueuedCodes)
{
    cartsim::CaseCartConfig claimsNone;
    claimsNone.claimedCases = 0;
    const std::vector<std::pair<std::vector<cartsim::SimCase>, cartsim::CaseCartConfig>> carts = {
        {ThreeCases(), claimsNone}, {{ThreeCases().front()}, {}}};
    for (const auto& [cases, config] : carts) {
        SCOPED_TRACE(cases.size() == 1 ? "emptied by its download" : "claims no case");
        g_calls.store(0);
        g_letGo.store(false);
        g_holdFirstCall.store(true);
        const auto countsAsked = [&] {
            const cartsim::Bytes sent = sim.Received();
            return std::count(sent.begin(), sent.end(), uint8_t {0x86});
        };
        const auto before = countsAsked();
        StartCart(cases, config);
        ASSERT_EQ(StartDownloadCase(kPort, 0, folder.c_str(), HeldCallback), 1);
        // Hundreds of passes, each a code queued behind the held call.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (countsAsked() < before + 300 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GE(countsAsked(), before + 300);
        std::atomic<bool> stopping {false};
        std::thread host([&] {
            stopping.store(true);
            StopDownloadCase();
        });
        while (!stopping.load())
            std::this_thread::yield();
        const int atStop = g_calls.load();
        g_letGo.store(true);
        host.join(); // the stop returns
        EXPECT_EQ(atStop, 1);
        // The held call, then at most what came with the stop (a last 5 and
        // the 10), with room for a host thread slow to reach the stop.
        EXPECT_LE(g_calls.load(), atStop + 50) << "the queued codes were worked off first";
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove_all(entry.path());
    }
}

// What a killed host left, met by each road: a work folder of a transfer
// (removed) and a case whose files it had begun to put in place (marked
// complete, its ".vcg" in place and its ".ecg" still in the work folder),
// which is completed. The Download-all road's sweep was held by no test.
TEST_F(LibraryTest, EveryRoadSweepsAndCompletesWhatAKilledHostLeft)
{
    const pid_t ended = EndedProcessId();
    ASSERT_GT(ended, 0);
    std::string killed = FormatWorkFileOwner(ThisWorkFileOwner());
    killed = killed.substr(0, killed.rfind('.') + 1) + std::to_string(ended);
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "Download-all" : "chosen cases");
        fs::create_directories(folder / "ECG100_0009_killed");
        std::ofstream(folder / "ECG100_0009_killed" / "Data.zip") << "part of a transfer";
        std::ofstream(folder / "ECG100_0009_killed" / "~owner") << killed;
        const fs::path placing = folder / "ECG100_0008_placing";
        fs::create_directories(placing);
        std::ofstream(placing / "~owner") << killed;
        std::ofstream(placing / "~complete");
        std::ofstream(placing / "ECG100_0008_placing.ecg") << "whole ecg";
        std::ofstream(folder / "ECG100_0008_placing.vcg") << "whole vcg";
        {
            std::lock_guard<std::mutex> lock(g_codesMutex);
            g_codes.clear();
        }
        StartCart(ThreeCases());
        if (all) {
            ASSERT_EQ(StartDownloadCase(kPort, 0, folder.c_str(), Record), 1);
            ASSERT_TRUE(WaitForCode(0, 30)) << ::testing::PrintToString(Codes());
        } else {
            SpecifiedCaseInfo one = Chosen(0, false);
            ASSERT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), &one, 1, Record, 1), 1);
            ASSERT_TRUE(WaitForCode(15, 30)) << ::testing::PrintToString(Codes());
        }
        StopDownloadCase();
        EXPECT_FALSE(fs::exists(folder / "ECG100_0009_killed"));
        EXPECT_FALSE(fs::exists(placing));
        std::ifstream ecg(folder / "ECG100_0008_placing.ecg");
        std::string text((std::istreambuf_iterator<char>(ecg)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "whole ecg");
        EXPECT_TRUE(fs::exists(folder / "ECG100_0008_placing.vcg"));
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove_all(entry.path());
    }
}

namespace {

cartsim::Bytes FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return cartsim::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A downloaded case's file as it must be: the cart's bytes, or a signed aECG.
void ExpectWhole(const std::string& extension, const fs::path& path, const cartsim::SimCase& sent)
{
    if (extension == ".ecg" || extension == ".vcg") {
        EXPECT_TRUE(FileBytes(path) == (extension == ".ecg" ? sent.ecg : sent.vcg)) << path << " is not whole";
        return;
    }
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS) << path << " is not whole";
    const tinyxml2::XMLElement* information = document.RootElement()->FirstChildElement("caseinformation");
    ASSERT_NE(information, nullptr) << path;
    EXPECT_NE(information->FirstChildElement("uniquecode"), nullptr) << path << " is not signed";
    std::string code;
    EXPECT_TRUE(casefetch::ComputeAecgCode(path.string(), code)) << path;
}

// The case's files in the folder by extension; any other file fails, and so
// does any folder once the sweep has run.
std::map<std::string, fs::path> CaseFilesIn(const fs::path& folder, bool swept)
{
    std::map<std::string, fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        if (entry.is_directory()) {
            if (swept)
                ADD_FAILURE() << "left after the sweep: " << entry.path();
        } else if (name.rfind("ECG100_0001_", 0) == 0 &&
                   (extension == ".ecg" || extension == ".vcg" || extension == ".xml")) {
            files[extension] = entry.path();
        } else {
            ADD_FAILURE() << "a file under another name: " << entry.path();
        }
    }
    return files;
}

} // namespace

// The download option (0 aECG, 1 raw files, 2 both) and the number of files
// it leaves of a case of an ECG and a VCG.
class KilledHostTest : public LibraryTest, public ::testing::WithParamInterface<std::pair<int, size_t>> {};

// A host killed at any point of a case's download: right after each call
// that makes, names or removes a file or folder, in turn (NamingHook.h),
// with a case of an ECG and a VCG. At the kill, every file under one of the
// case's names is whole, and the ".ecg" is there only with the case's other
// files; after the next download's sweep the case has all its files or
// none, and nothing of the killed host is left. The files used to be
// written under their final names: a kill left a partial ".ecg" or ".xml",
// or the ".ecg" without its ".vcg", and they stayed; a kill between making
// the work folder and marking it, or between removing its mark and the
// folder, left an unmarked folder that no sweep removed.
TEST_P(KilledHostTest, AHostKilledAnywhereLeavesACaseWholeOrNotAtAll)
{
    cartsim::SimCase sent = MakeSimCase("0001", "Li Si", "2024-03-01 09:00:00", 0.25);
    sent.vcg = cartsim::MakeCaseEcg(0.25, 3);
    sent.fields[18] = "2";
    const auto [option, files] = GetParam();
    bool finished = false;
    int kills = 0;
    for (int calls = 1; !finished && calls <= 300; ++calls) {
        SCOPED_TRACE("killed after naming call " + std::to_string(calls));
        // The child is made from a process of one thread (the cart is
        // started afterwards): no lock of another thread is copied held.
        sim.Stop();
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(go[1]);
            char start = 0;
            if (::read(go[0], &start, 1) != 1)
                ::_exit(2);
            DieAfterNamingCalls(calls);
            SpecifiedCaseInfo one = Chosen(0, false);
            const bool started = StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), &one, 1, Record, option) == 1;
            ::_exit(started && WaitForTheEnd() == 15 ? 0 : 1);
        }
        ::close(go[0]);
        StartCart({sent});
        EXPECT_EQ(::write(go[1], "g", 1), 1);
        ::close(go[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        finished = WIFEXITED(status);
        if (finished) {
            ASSERT_EQ(WEXITSTATUS(status), 0) << "the download failed";
        } else {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            ++kills;
        }
        const std::map<std::string, fs::path> atKill = CaseFilesIn(folder, false);
        for (const auto& [extension, path] : atKill)
            ExpectWhole(extension, path, sent);
        if (atKill.count(".ecg") != 0) {
            EXPECT_EQ(atKill.size(), files) << "the .ecg without the case's other files";
        }
        casefetch::RemoveKilledDownloads(folder.string());
        const std::map<std::string, fs::path> swept = CaseFilesIn(folder, true);
        EXPECT_TRUE(swept.empty() || swept.size() == files) << swept.size() << " files of the case";
        if (finished) {
            EXPECT_EQ(swept.size(), files);
        }
        for (const auto& [extension, path] : swept)
            ExpectWhole(extension, path, sent);
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove_all(entry.path());
        if (HasFailure())
            return;
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(kills, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryOption, KilledHostTest,
                         ::testing::Values(std::pair<int, size_t> {0, 1}, std::pair<int, size_t> {1, 2},
                                           std::pair<int, size_t> {2, 3}));

namespace {

// Waits until the cart has received `count` bytes more than `from`, or
// until the deadline. Results: true when it has.
bool CartReceived(cartsim::CCartSimulator& sim, size_t from, size_t count, int seconds = 60)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (sim.Received().size() < from + count) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits until the cart has received one of the bytes `commands` after
// `from`.
bool CartReceivedCommand(cartsim::CCartSimulator& sim, size_t from, const std::vector<uint8_t>& commands,
                         int seconds = 30)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const cartsim::Bytes sent = sim.Received();
        if (sent.size() > from && std::find_first_of(sent.begin() + static_cast<long>(from), sent.end(),
                                                     commands.begin(), commands.end()) != sent.end())
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// How each download road starts and stops.
enum class Road { Chosen, All, Listing };

std::string RoadName(Road road)
{
    return road == Road::Chosen ? "chosen cases" : road == Road::All ? "Download-all" : "case list";
}

} // namespace

// A stop while the cart had not yet answered the link check or the
// identity was told as its failure (1, "busy", or 3, "device name
// unreadable"), on every road, and one during the case count of a listing
// as 4. A stop is told as a stop: 10 and nothing else.
TEST_F(LibraryTest, AStopBeforeTheCartAnswersIsToldAsAStop)
{
    const struct Moment {
        const char* what;
        long silentAfterBytes; // what the cart answers before it goes quiet
        std::vector<uint8_t> unanswered;
    } moments[] = {{"link check", 0, {0x80}},
                   {"identity", 1, {0x83}},
                   // The echo of 0x80 and the identity ECG-100 (0x83, 7, 8 bytes).
                   {"case count or case information", 11, {0x86, 0x87}}};
    const std::string info = (folder / "info.xml").string();
    for (const Moment& moment : moments) {
        for (const Road road : {Road::Chosen, Road::All, Road::Listing}) {
            SCOPED_TRACE(RoadName(road) + ", stopped during the " + moment.what);
            {
                std::lock_guard<std::mutex> lock(g_codesMutex);
                g_codes.clear();
            }
            cartsim::CaseCartConfig config;
            config.silentAfterBytes = moment.silentAfterBytes;
            const size_t before = sim.Received().size();
            StartCart(ThreeCases(), config);
            SpecifiedCaseInfo one = Chosen(0, false);
            if (road == Road::Chosen)
                ASSERT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), &one, 1, Record, 1), 1);
            else if (road == Road::All)
                ASSERT_EQ(StartDownloadCase(kPort, 0, folder.c_str(), Record), 1);
            else
                ASSERT_EQ(DownloadCaseInformation(kPort, info.c_str(), Record, nullptr, nullptr), 1);
            ASSERT_TRUE(CartReceivedCommand(sim, before, moment.unanswered));
            if (road == Road::Listing)
                StopDownloadInformation();
            else
                StopDownloadCase();
            EXPECT_EQ(Codes(), (std::vector<int> {10}));
        }
    }
}

// A stop while the cart was deleting a stored case (0x8D sent, its echo
// not yet back) cut the wait for the echo: the host was told the case was
// kept on the cart (8) while the cart had deleted it. The confirmation,
// which the cart acts on, is awaited a while after a stop.
TEST_F(LibraryTest, AStopWhileTheCartDeletesAStoredCaseWaitsForItsAnswer)
{
    cartsim::CaseCartConfig config;
    config.deleteAnswerMs = 300;
    for (const Road road : {Road::Chosen, Road::All}) {
        SCOPED_TRACE(RoadName(road));
        {
            std::lock_guard<std::mutex> lock(g_codesMutex);
            g_codes.clear();
        }
        const size_t before = sim.Received().size();
        StartCart({ThreeCases().front()}, config);
        SpecifiedCaseInfo one = Chosen(0, true);
        if (road == Road::Chosen)
            ASSERT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), &one, 1, Record, 0), 1);
        else
            ASSERT_EQ(StartDownloadCase(kPort, 0, folder.c_str(), Record), 1);
        ASSERT_TRUE(CartReceivedCommand(sim, before, {0x8D}));
        StopDownloadCase();
        EXPECT_EQ(Codes(), (std::vector<int> {0, 10}));
        sim.With<CCaseCartSide>([](CCaseCartSide& side) { EXPECT_TRUE(side.cases.empty()); });
        EXPECT_EQ(Files(".xml").size(), 1u);
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove_all(entry.path());
    }
}

namespace {

// A host that acts in its first call: it waits there until a case of the
// download is in place, then stops the download from inside the callback.
std::atomic<bool> g_stopOnceStored {false};
std::atomic<bool> g_stoppedInTheCallback {false};
fs::path g_storedIn;

bool ACaseIsIn(const fs::path& folder)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".xml" && it->is_regular_file(ec))
            return true;
    return false;
}

void StopOnceStored(int code, int value)
{
    Record(code, value);
    if (!g_stopOnceStored.exchange(false))
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ACaseIsIn(g_storedIn) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    StopDownloadCase();
    g_stoppedInTheCallback.store(true);
}

} // namespace

// A case stored on a cart that refuses to delete it stays on the cart, and
// code 8 tells the host so. It is an outcome, never dropped: not by a stop,
// which drops the notices queued until it returns. No test failed when it
// was posted as a notice. The host here stops in its first call, once the
// case is in place, so every code of the rest of the run waits behind that
// call when the stop drops the notices.
TEST_F(LibraryTest, ACaseLeftOnTheCartIsToldWhateverAStopDrops)
{
    cartsim::CaseCartConfig config;
    config.refuseDelete = true;
    for (const Road road : {Road::Chosen, Road::All}) {
        SCOPED_TRACE(RoadName(road));
        {
            std::lock_guard<std::mutex> lock(g_codesMutex);
            g_codes.clear();
        }
        StartCart({ThreeCases().front()}, config);
        g_storedIn = folder;
        g_stoppedInTheCallback.store(false);
        g_stopOnceStored.store(true);
        SpecifiedCaseInfo one = Chosen(0, true);
        if (road == Road::Chosen)
            ASSERT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), &one, 1, StopOnceStored, 0), 1);
        else
            ASSERT_EQ(StartDownloadCase(kPort, 0, folder.c_str(), StopOnceStored), 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!g_stoppedInTheCallback.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(g_stoppedInTheCallback.load());
        StopDownloadCase(); // waits until what was queued is delivered
        std::vector<int> codes = Codes();
        // The stop may have come before the cart refused, or after.
        if (!codes.empty() && codes.back() == 10)
            codes.pop_back();
        EXPECT_EQ(codes, (std::vector<int> {8}));
        EXPECT_EQ(Files(".xml").size(), 1u);
        sim.With<CCaseCartSide>([](CCaseCartSide& side) { EXPECT_EQ(side.cases.size(), 1u); });
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove_all(entry.path());
    }
}

namespace {

std::atomic<bool> g_stopAsked {false};

// A host slow to take its calls: each waits until the host asks the stop,
// so the codes of the whole run queue up behind the first.
void BusyUntilTheStop(int code, int value)
{
    Record(code, value);
    while (!g_stopAsked.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

class StopMomentTest : public LibraryTest, public ::testing::WithParamInterface<Road> {
protected:
    // Starts the road's download of every case of the cart, each deleted
    // once stored.
    void StartRoad(DownloadNotifyProc callback)
    {
        if (GetParam() == Road::All) {
            ASSERT_EQ(StartDownloadCase(kPort, 0, folder.c_str(), callback), 1);
            return;
        }
        SpecifiedCaseInfo list[2] = {Chosen(0, true), Chosen(1, true)};
        ASSERT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), list, 2, callback, 2), 1);
    }
    static std::vector<cartsim::SimCase> TwoCases()
    {
        std::vector<cartsim::SimCase> cases;
        cases.push_back(MakeSimCase("0001", "Li Si", "2024-03-01 09:00:00", 1));
        cases.push_back(MakeSimCase("0002", "Wang Wu", "2024-03-05 14:07:09", 1));
        return cases;
    }
};

// A stop soon after a case was stored lost what became of it: its 0 (and
// the run's 15) queued behind the progress notices of a host slow to take
// its calls, and the stop dropped them with the notices; a stop during the
// delete that followed told nothing of the stored case either. Stopped at
// moments from the first command to the last confirmation of a delete,
// each run tells every case it stored: 0 when the cart no longer holds
// it, 8 when it does; the host hears no code twice and the run ends with
// 10 (or 15 when the list was worked off first).
TEST_P(StopMomentTest, AStopAtAnyMomentTellsWhatBecameOfEveryStoredCase)
{
    // The bytes the host sends in a whole run, to stop at their moments.
    StartCart(TwoCases());
    size_t from = sim.Received().size();
    StartRoad(Record);
    if (GetParam() == Road::All) {
        ASSERT_TRUE(WaitForCode(0, 60));
        const auto zeros = [] {
            const std::vector<int> codes = Codes();
            return std::count(codes.begin(), codes.end(), 0);
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (zeros() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
        ASSERT_TRUE(WaitForCode(15, 60));
    }
    StopDownloadCase();
    const cartsim::Bytes whole = sim.Received();
    const cartsim::Bytes run(whole.begin() + static_cast<long>(from), whole.end());
    // Up to the confirmation of the last delete: Download-all then only
    // asks for the count again.
    const size_t end = static_cast<size_t>(std::find(run.rbegin(), run.rend(), uint8_t {0x8D}).base() - run.begin());
    std::vector<size_t> moments;
    size_t acks = 0;
    for (size_t at = 0; at < end; ++at) {
        const uint8_t b = run[at];
        if (b == 0x8F && ++acks % 25 != 0)
            continue;
        if (b >= 0x80)
            moments.push_back(at + 1);
    }
    ASSERT_GE(moments.size(), 10u);
    for (const auto& entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path());

    for (const size_t moment : moments) {
        SCOPED_TRACE("stopped after byte " + std::to_string(moment) + " of " + std::to_string(run.size()));
        {
            std::lock_guard<std::mutex> lock(g_codesMutex);
            g_codes.clear();
        }
        g_stopAsked.store(false);
        StartCart(TwoCases());
        from = sim.Received().size();
        StartRoad(BusyUntilTheStop);
        CartReceived(sim, from, moment);
        g_stopAsked.store(true);
        StopDownloadCase();

        size_t held = 0;
        sim.With<CCaseCartSide>([&](CCaseCartSide& side) { held = side.cases.size(); });
        const size_t deleted = 2 - held;
        size_t stored = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_directory())
                ADD_FAILURE() << "left: " << entry.path();
            else if (entry.path().extension() == ".xml")
                ++stored;
        }
        const std::vector<int> codes = Codes();
        EXPECT_EQ(static_cast<size_t>(std::count(codes.begin(), codes.end(), 0)), deleted)
            << ::testing::PrintToString(codes);
        EXPECT_EQ(static_cast<size_t>(std::count(codes.begin(), codes.end(), 8)), stored - deleted)
            << ::testing::PrintToString(codes);
        ASSERT_FALSE(codes.empty());
        const bool workedOff = GetParam() == Road::Chosen && codes.back() == 15;
        EXPECT_TRUE(codes.back() == 10 || workedOff) << ::testing::PrintToString(codes);
        for (size_t i = 0; i + 1 < codes.size(); ++i)
            EXPECT_TRUE(codes[i] == 0 || codes[i] == 8) << ::testing::PrintToString(codes);
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove_all(entry.path());
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(BothDownloads, StopMomentTest, ::testing::Values(Road::Chosen, Road::All),
                         [](const ::testing::TestParamInfo<Road>& info) {
                             return info.param == Road::Chosen ? std::string("ChosenCases")
                                                               : std::string("DownloadAll");
                         });

// Two cases of one cart number downloaded in the same second took one
// name: the second downloaded whole, failed as it was put in place (7,
// "Error Code: 12") and the rest of the list was abandoned. The second
// gets a name of its own (the stamp followed by "-2"); the first keeps the
// name it always had.
TEST_F(LibraryTest, ASecondCaseOfOneNumberInTheSameSecondGetsANameOfItsOwn)
{
    std::vector<cartsim::SimCase> cases = ThreeCases();
    cases[1].fields[0] = "0001";
    for (auto& c : cases)
        c.ecg = cartsim::MakeCaseEcg(0.25);
    StartCart(cases);
    // Whether both stamps fall in one second is the clock's to say: a run
    // begun just after a second turns keeps them in one, almost always.
    bool sameSecond = false;
    for (int run = 0; run < 5 && !sameSecond; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        {
            std::lock_guard<std::mutex> lock(g_codesMutex);
            g_codes.clear();
        }
        const std::time_t start = std::time(nullptr);
        while (std::time(nullptr) == start)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        SpecifiedCaseInfo list[3] = {Chosen(0, false), Chosen(1, false), Chosen(2, false)};
        ASSERT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), list, 3, Record, 1), 1);
        ASSERT_EQ(WaitForTheEnd(60), 15) << ::testing::PrintToString(Codes());
        StopDownloadCase();
        EXPECT_EQ(Codes(), (std::vector<int> {0, 0, 0, 15}));
        std::vector<std::string> names;
        for (const fs::path& file : Files(".ecg"))
            names.push_back(file.stem().string());
        ASSERT_EQ(names.size(), 3u);
        // ECG100_0001_<stamp>, and the second either of its own second or
        // with the first's stamp and "-2".
        const std::string prefix = "ECG100_0001_";
        std::vector<std::string> first;
        for (const std::string& name : names)
            if (name.rfind(prefix, 0) == 0)
                first.push_back(name.substr(prefix.size()));
        ASSERT_EQ(first.size(), 2u) << ::testing::PrintToString(names);
        std::sort(first.begin(), first.end());
        EXPECT_EQ(first[0].size(), 14u) << first[0];
        sameSecond = first[1] == first[0] + "-2";
        if (!sameSecond) {
            EXPECT_EQ(first[1].size(), 14u) << first[1];
        }
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove_all(entry.path());
    }
    EXPECT_TRUE(sameSecond) << "no run had both cases in one second";
}

// A size header that declared fewer bytes than the cart sent, a whole
// number of frames (9,600 of 19,200), stored half the recording as a
// success and left the rest of the file on the line. The transfer is
// refused (7, no file, the case stays on the cart) whether the rest is in
// the block under way or comes after the last block's acknowledgement,
// and also when the file is not the case's last; the transfer is then
// abandoned, so Download-all's next commands meet their own answers.
TEST_F(LibraryTest, AHeaderDeclaringLessThanTheCartSendsIsRefused)
{
    const struct Row {
        const char* what;
        long declared;
        bool withVcg;
    } rows[] = {
        {"the rest in the last block's flight", 9600, false},
        {"the rest after the last acknowledgement", 9520, false},
        {"an ECG followed by its VCG", 9600, true},
    };
    for (const Row& row : rows) {
        for (const bool all : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (all ? ", Download-all" : ", chosen cases"));
            {
                std::lock_guard<std::mutex> lock(g_codesMutex);
                g_codes.clear();
            }
            std::vector<cartsim::SimCase> cases = ThreeCases();
            cases[0].ecg = cartsim::MakeCaseEcg(2);
            cases[0].declaredBytes = row.declared;
            if (row.withVcg) {
                cases[0].vcg = cartsim::MakeCaseEcg(2, 3);
                cases[0].fields[18] = "2";
            }
            cases.resize(2);
            StartCart(cases);
            const CDownloadLogs logs;
            if (all) {
                ASSERT_EQ(StartDownloadCase(kPort, 0, folder.c_str(), Record), 1);
                ASSERT_TRUE(WaitForCode(0, 60)) << ::testing::PrintToString(Codes());
                StopDownloadCase();
                // Three tries, each refused, then the next case, whole.
                std::vector<int> codes = Codes();
                if (!codes.empty() && codes.back() == 10)
                    codes.pop_back();
                EXPECT_EQ(codes, (std::vector<int> {7, 7, 7, 0}));
                const std::vector<fs::path> xml = Files(".xml");
                ASSERT_EQ(xml.size(), 1u);
                EXPECT_NE(xml[0].filename().string().find("ECG100_0002_"), std::string::npos);
            } else {
                SpecifiedCaseInfo one = Chosen(0, true);
                ASSERT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), &one, 1, Record, 1), 1);
                ASSERT_EQ(WaitForTheEnd(), 7) << ::testing::PrintToString(Codes());
                StopDownloadCase();
                EXPECT_EQ(Codes(), (std::vector<int> {7}));
                EXPECT_TRUE(Files(".ecg").empty());
            }
            sim.With<CCaseCartSide>([](CCaseCartSide& side) {
                ASSERT_FALSE(side.cases.empty());
                EXPECT_EQ(side.cases[0].fields[0], "0001");
            });
            // The log names the file and what its header declared.
            EXPECT_NE(logs.Added().find("ECG文件头声明" + std::to_string(row.declared) + "字节"), std::string::npos)
                << logs.Added();
            for (const auto& entry : fs::directory_iterator(folder)) {
                EXPECT_FALSE(entry.is_directory()) << entry.path();
                fs::remove_all(entry.path());
            }
        }
    }
}

// A stop while the aECG of a 30-minute case was written waited for the
// whole write (2.9-9.7 s), then the case was stored whole and the host told
// 10. The write is cut short: the document is left unfinished, the case
// leaves none of its files and stays on the cart, and the host hears 10
// alone.
TEST_F(LibraryTest, AStopDuringTheAecgOfALongCaseCutsItShort)
{
    // 30 minutes of one second's recording over and over: deflated, it
    // crosses the line in a moment.
    cartsim::SimCase long30 = MakeSimCase("0001", "Long", "2024-03-01 09:00:00", 0);
    const cartsim::Bytes second = cartsim::MakeCaseEcg(1);
    for (int s = 0; s < 30 * 60; ++s)
        long30.ecg.insert(long30.ecg.end(), second.begin(), second.end());
    long30.compress = true;
    StartCart({long30});
    SpecifiedCaseInfo one = Chosen(0, true);
    ASSERT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), &one, 1, Record, 2), 1);
    // The writer's file in the case's work folder, once it has begun: a
    // second name for it keeps what was written when the folder goes.
    char pattern[] = "/tmp/casefetch-seen-XXXXXX";
    const fs::path seenFolder = ::mkdtemp(pattern);
    const fs::path seen = seenFolder / "aecg.xml";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(seen) && std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it.depth() == 1 && it->path().extension() == ".xml" && it->file_size(ec) > 0)
                ::link(it->path().c_str(), seen.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(fs::exists(seen));
    StopDownloadCase();
    std::ifstream in(seen, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(seenFolder);
    EXPECT_EQ(written.find("</AnnotatedECG>"), std::string::npos)
        << "the write ran to its end (" << written.size() << " bytes) before the stop returned";
    EXPECT_EQ(Codes(), (std::vector<int> {10}));
    for (const auto& entry : fs::directory_iterator(folder))
        ADD_FAILURE() << entry.path();
    sim.With<CCaseCartSide>([](CCaseCartSide& side) { EXPECT_EQ(side.cases.size(), 1u); });
}

namespace {

// A field of a case as the cart sends it, and what the case list and the
// aECG show of it.
struct HostileField {
    std::string what;
    int field;
    std::string sent;
    std::string shown;
    bool cleaned;       // something was left out, which the log says
    bool stored = true; // as an aECG; a case of no time cannot be signed
    // The cart's name, and the host's prefix for the case's files.
    std::string device = "ECG-100";
    std::string prefix = "";
    // How every file name of the case begins, before its 14-digit stamp.
    std::string named = "ECG100_0001_";
    // The parts of the name cut to fit, as the log names them.
    std::string cut = "";
    // The cart holds two more cases: one whose information cannot be read
    // (it declares 23 fields), then a readable one, "0003".
    bool unreadableNext = false;
};

std::string Repeated(const std::string& text, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// The text of a listed record that holds the field (its first measurement
// for field 21).
std::string ListedText(const CaseInformation& r, int field)
{
    switch (field) {
    case casefetch::kFieldIndexInDevice:
        return r.index_in_device;
    case casefetch::kFieldCaseId:
        return r.caseid;
    case casefetch::kFieldName:
        return r.name;
    case casefetch::kFieldTime:
        return r.time;
    case casefetch::kFieldOfficeId:
        return r.officeid;
    case casefetch::kFieldInHospitalId:
        return r.inhospitalid;
    case casefetch::kFieldSickroomId:
        return r.sickroomid;
    case casefetch::kFieldBedId:
        return r.bedid;
    case casefetch::kFieldDiagnoses:
        return r.diagnoses;
    case casefetch::kFieldParameters:
        return r.HR;
    }
    return "?";
}

std::vector<HostileField> HostileFields()
{
    using namespace casefetch;
    std::vector<HostileField> rows;
    // Every text field the case files hold (the sex is written as a letter,
    // the Minnesota codes from a mask), with a control character in it.
    for (int field = 0; field < kFieldCount; ++field) {
        if (CaseFieldName(field).rfind("field ", 0) == 0 || field == kFieldSex || field == kFieldMinnesota)
            continue;
        if (field == kFieldTime)
            rows.push_back({"time", field,
                            "2024-03-01 09:\x01"
                            "00:00",
                            "2024-03-01 09:00:00", true});
        else if (field == kFieldParameters)
            rows.push_back({"Parameters", field,
                            "7\x01"
                            "2;160;100;96;180;400;420;60;45;50;1.20;0.80;",
                            "72", true});
        else if (field == kFieldIndexInDevice)
            rows.push_back({"index_in_device", field,
                            "00\x1B"
                            "01",
                            "0001", true});
        else
            rows.push_back({CaseFieldName(field), field,
                            "AB\x01"
                            "CD",
                            "ABCD", true});
    }
    for (const char c : {'\x01', '\x0B', '\x0C', '\x1B', '\x7F'}) {
        const bool allowed = c == '\x7F';
        rows.push_back({"name with " + std::to_string(static_cast<int>(c)), kFieldName, std::string("Li") + c + "Si",
                        allowed ? std::string("Li") + c + "Si" : "LiSi", !allowed});
    }
    rows.push_back({"number with a tab", kFieldIndexInDevice, "00\t01", "00\t01", false});
    rows.push_back({"name with U+FFFF", kFieldName,
                    "Li\xEF\xBF\xBF"
                    "Si",
                    "LiSi", true});
    rows.push_back({"name in GBK", kFieldName, "\xC0\xEE\xCB\xC4", "\xE6\x9D\x8E\xE5\x9B\x9B", false});
    rows.push_back({"name of markup", kFieldName, "<Li> & \"Si\" ]]>", "<Li> & \"Si\" ]]>", false});
    // A time that names no date is listed as the cart gives it, but no
    // reader takes a file that holds it: its aECG is refused, with why.
    rows.push_back({"a time that is no date", kFieldTime, "2024-13-45 99:99:99", "2024-13-45 99:99:99", false, false});
    rows.push_back({"no time", kFieldTime, "", "", false, false});

    // A case list lists at most 99 bytes of a text; a file name is at most
    // 255 bytes. The base of a case's files (stamp and separators whole)
    // may have 255 - 41 - 5 = 209 bytes: 41 for the work folder's claimed
    // name "~download-<tag of up to 28>-<base>.9", 5 for a number "-1000".
    // Parts share the rest, the shortest first, each keeping up to an even
    // share of what is left.
    const std::string replacement = "\xEF\xBF\xBD"; // U+FFFD
    {
        // 127 bytes 0xFF become 381 bytes of U+FFFD. Room 209 - 14 - 2 =
        // 193; "ECG100" keeps 6; field 0 keeps 187, cut to 62 characters.
        HostileField row {"a number of 127 bytes 0xFF", kFieldIndexInDevice, std::string(127, '\xFF'),
                          Repeated(replacement, 33), false};
        row.named = "ECG100_" + Repeated(replacement, 62) + "_";
        row.cut = "病例编号";
        rows.push_back(row);
    }
    {
        // 63 GBK characters each (126 bytes, 189 in UTF-8). Room 193: the
        // name keeps 96 bytes (32 characters), the number 97, cut to 32.
        const std::string li = "\xE6\x9D\x8E", si = "\xE5\x9B\x9B"; // in GBK C0EE, CBC4
        HostileField row {"a number and a cart name of 63 GBK characters", kFieldIndexInDevice,
                          Repeated("\xC0\xEE", 63), Repeated(li, 33), false};
        row.device = Repeated("\xCB\xC4", 63);
        row.named = Repeated(si, 32) + "_" + Repeated(li, 32) + "_";
        row.cut = "设备名称、病例编号";
        rows.push_back(row);
    }
    {
        // Room 209 - 14 - 3 = 192: the number keeps 4, "ECG100" 6, the
        // prefix 182 of its 200.
        HostileField row {"a prefix of 200 characters", kFieldIndexInDevice, "0001", "0001", false};
        row.prefix = std::string(200, 'p');
        row.named = std::string(182, 'p') + "_ECG100_0001_";
        row.cut = "文件名前缀";
        rows.push_back(row);
    }
    {
        HostileField row {"an unreadable case after it", kFieldIndexInDevice, "0001", "0001", false};
        row.unreadableNext = true;
        rows.push_back(row);
    }
    return rows;
}

bool WellFormed(const fs::path& path, std::string& why)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CXmlTree document;
    return ParseXmlText(bytes, document, &why);
}

} // namespace

// A case whose patient name held a control character (0x01, 0x0B, 0x0C,
// ESC), or whose number held ESC, was told stored (0, 15), but its aECG
// held the byte and the workstation's import refused it; the case list was
// no XML either, and the file names kept ESC or a tab. Whatever a text
// field holds, the case list and the aECG are well-formed and list and
// import the case, what XML has no place for is left out and the log says
// so, and no file name holds a control character.
TEST_F(LibraryTest, WhateverACartsTextHoldsEveryFileIsXmlAndTheWorkstationImportsIt)
{
    const fs::path program = folder / "program";
    fs::create_directories(program);
    CADODatabase db;
    ASSERT_TRUE(OpenCaseDatabase(db, program.string() + "/"));
    const fs::path cases = folder / "cases";
    for (const HostileField& row : HostileFields()) {
        SCOPED_TRACE(row.what);
        // A failure ends this row only.
        [&] {
            {
                std::lock_guard<std::mutex> lock(g_codesMutex);
                g_codes.clear();
            }
            fs::create_directories(cases);
            cartsim::SimCase sent = MakeSimCase("0001", "Li Si", "2024-03-01 09:00:00", 0.25);
            for (const int field : {10, 11, 12, 13, 19})
                sent.fields[field] = "x";
            sent.fields[row.field] = row.sent;
            std::vector<cartsim::SimCase> onTheCart = {sent};
            if (row.unreadableNext) {
                onTheCart.push_back(MakeSimCase("0002", "Wang Wu", "2024-03-05 14:07:09", 0.25));
                onTheCart.back().claimedFields = 23;
                onTheCart.push_back(MakeSimCase("0003", "Zhao Liu", "2024-04-01 10:00:00", 0.25));
            }
            cartsim::CaseCartConfig config;
            config.identity = row.device;
            StartCart(onTheCart, config);
            const CDownloadLogs listingLog("InformationLog");
            const CDownloadLogs downloadLog("DownloadLog");

            // The list holds the case, as the cart counts it, and every readable
            // case after it; one that cannot be read is told (6) and named.
            const std::string list = (cases / "info.xml").string();
            ASSERT_EQ(DownloadCaseInformation(kPort, list.c_str(), Record, nullptr, nullptr), 1);
            ASSERT_TRUE(WaitForCode(16));
            StopDownloadInformation();
            EXPECT_EQ(Codes(), (row.unreadableNext ? std::vector<int> {6, 16} : std::vector<int> {16}));
            std::string why;
            EXPECT_TRUE(WellFormed(list, why)) << why;
            std::vector<CaseInformation> records(100);
            ASSERT_EQ(ReadCaseInformation(list.c_str(), records.data()), row.unreadableNext ? 2 : 1);
            EXPECT_EQ(ListedText(records[0], row.field), row.shown);
            if (row.unreadableNext) {
                EXPECT_STREQ(records[1].index, "2");
                EXPECT_STREQ(records[1].index_in_device, "0003");
                EXPECT_NE(listingLog.Added().find("第1条病例获取病例信息失败!Error Code: 4，未列出。"),
                          std::string::npos)
                    << listingLog.Added();
            }
            fs::remove(list);

            {
                std::lock_guard<std::mutex> lock(g_codesMutex);
                g_codes.clear();
            }
            SpecifiedCaseInfo one = Chosen(0, false);
            std::strncpy(one.namePrefix, row.prefix.c_str(), sizeof one.namePrefix - 1);
            ASSERT_EQ(StartDownloadSpecifiedCasesEx(kPort, 0, cases.c_str(), &one, 1, Record, 2), 1);
            ASSERT_EQ(WaitForTheEnd(), row.stored ? 15 : 7) << ::testing::PrintToString(Codes()) << downloadLog.Added();
            StopDownloadCase();
            if (!row.stored) {
                // Told as a failure, with the reason, and no file.
                EXPECT_EQ(Codes(), (std::vector<int> {7}));
                EXPECT_NE(downloadLog.Added().find("创建AECG病例文件失败!"), std::string::npos) << downloadLog.Added();
                EXPECT_NE(downloadLog.Added().find("effectiveTime/low"), std::string::npos) << downloadLog.Added();
                for (const auto& entry : fs::directory_iterator(cases))
                    ADD_FAILURE() << entry.path();
                fs::remove_all(cases);
                return;
            }
            EXPECT_EQ(Codes(), (std::vector<int> {0, 15}));
            fs::path aecg;
            for (const auto& entry : fs::directory_iterator(cases)) {
                const std::string name = entry.path().filename().string();
                for (const char c : name)
                    EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
                        << "a control character in " << name;
                // The name's parts as fitted, then the whole stamp.
                ASSERT_EQ(name.rfind(row.named, 0), 0u) << name;
                const std::string stamp = entry.path().stem().string().substr(row.named.size());
                EXPECT_EQ(stamp.size(), 14u) << name;
                EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << name;
                if (entry.path().extension() == ".xml")
                    aecg = entry.path();
            }
            const std::string cutSaid = row.cut.empty() ? "的文件名过长" : "的文件名过长，已截短" + row.cut + "。";
            EXPECT_EQ(downloadLog.Added().find(cutSaid) != std::string::npos, !row.cut.empty()) << downloadLog.Added();
            ASSERT_FALSE(aecg.empty());
            EXPECT_TRUE(WellFormed(aecg, why)) << why;
            std::string caseId, reason;
            ASSERT_TRUE(ImportSingleAecgFile(aecg.string(), program.string() + "/", caseId, reason)) << reason;
            CADORecordset rs(db);
            ASSERT_TRUE(rs.Open("SELECT * FROM CaseManage WHERE CaseID = ?", {CADOParameter(caseId)}) && !rs.IsEOF());
            CASE_INFO imported;
            ASSERT_TRUE(ReadCaseRecord(rs, imported));
            EXPECT_EQ(imported.CaseName, row.field == casefetch::kFieldName ? row.shown : std::string("Li Si"));

            const std::string said = "的" + casefetch::CaseFieldName(row.field) + "含有XML文件不能容纳的字符，已删去";
            EXPECT_EQ(listingLog.Added().find(said) != std::string::npos, row.cleaned) << listingLog.Added();
            EXPECT_EQ(downloadLog.Added().find(said) != std::string::npos, row.cleaned) << downloadLog.Added();
            fs::remove_all(cases);
        }();
        // What a failed row left.
        StopDownloadInformation();
        StopDownloadCase();
        fs::remove_all(cases);
    }
}

// A case whose time was empty or no date was left out of the list also
// when no date window was asked, with no word in the log: a cart holding
// one such case looked empty (count 1, list 0, then 16). Without a window
// the list counts every case the cart holds; with one, each case left out
// is named in the log with its reason.
TEST_F(LibraryTest, EveryCaseOnTheCartIsListedOrNamedAsLeftOut)
{
    const struct Case {
        const char* id;
        const char* time;
        const char* leftOutFor; // in the window below; "" when listed
    } onTheCart[] = {
        {"0001", "2024-03-05 14:07:09", ""},
        {"0002", "2024-01-01 00:00:00", "早于所选时间范围"},
        {"0003", "", "不是有效的日期时间"},
        {"0004", "2024-13-45 99:99:99", "不是有效的日期时间"},
        {"0005", "2024-12-31 00:00:00", "晚于所选时间范围"},
    };
    std::vector<cartsim::SimCase> cases;
    for (const Case& c : onTheCart)
        cases.push_back(MakeSimCase(c.id, "Li Si", c.time, 0.25));
    StartCart(cases);
    const std::string list = (folder / "info.xml").string();
    const CaseDateTime from {2024, 3, 1, 0, 0, 0}, to {2024, 6, 30, 23, 59, 59};
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "a date window" : "no date window");
        {
            std::lock_guard<std::mutex> lock(g_codesMutex);
            g_codes.clear();
        }
        const CDownloadLogs logs("InformationLog");
        ASSERT_EQ(
            DownloadCaseInformation(kPort, list.c_str(), Record, window ? &from : nullptr, window ? &to : nullptr), 1);
        ASSERT_TRUE(WaitForCode(16));
        StopDownloadInformation();
        std::vector<CaseInformation> records(100);
        const int listed = ReadCaseInformation(list.c_str(), records.data());
        std::vector<std::string> expected;
        for (const Case& c : onTheCart)
            if (!window || std::string(c.leftOutFor).empty())
                expected.push_back(c.id);
        ASSERT_EQ(listed, static_cast<int>(expected.size()));
        for (int i = 0; i < listed; ++i)
            EXPECT_EQ(records[static_cast<size_t>(i)].index_in_device, expected[static_cast<size_t>(i)]);
        // The lines that name a case left out (other tests running beside
        // this one write to the same logs, but name none so).
        std::map<std::string, std::string> leftOutLines;
        std::istringstream said(logs.Added());
        for (std::string line; std::getline(said, line);)
            if (line.find("未列出") != std::string::npos)
                leftOutLines[line.substr(0, line.find("）") + std::string("）").size())] = line;
        for (size_t j = 0; j < std::size(onTheCart); ++j) {
            const Case& c = onTheCart[j];
            const std::string named = "第" + std::to_string(j) + "条病例（" + c.id + "）";
            const auto line = leftOutLines.find(named);
            const bool leftOut = window && !std::string(c.leftOutFor).empty();
            EXPECT_EQ(line != leftOutLines.end(), leftOut) << named << "\n" << logs.Added();
            if (leftOut && line != leftOutLines.end()) {
                EXPECT_NE(line->second.find(c.leftOutFor), std::string::npos) << line->second;
            }
        }
    }
}
