// A re-analysis cut off at any moment, by a kill or by a full disk, leaves
// the case analysed before as it was (the earlier analysis whole, byte for
// byte) or holding the whole new analysis; never a part of one beside the
// old files, as a killed run once left a quarter of the analysis copy under
// the old conclusion.
#include "platform/AtomicFile.h"
#include "platform/ChildProcess.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

// Every entry of a case folder with its bytes.
Files FolderFiles(const fs::path& folder)
{
    Files files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string bytes = "<not a file>";
        if (entry.is_regular_file()) {
            EXPECT_EQ(ReadWholeFile(entry.path().string(), bytes, nullptr, size_t {256} << 20), FileReadResult::Ok);
        }
        files[entry.path().filename().string()] = bytes;
    }
    return files;
}

// The first name whose bytes differ between the two; "" when none does.
std::string FirstDifference(const Files& a, const Files& b)
{
    for (const auto& [name, bytes] : a) {
        const auto it = b.find(name);
        if (it == b.end())
            return name + " only in the first";
        if (it->second != bytes)
            return name + " (" + std::to_string(bytes.size()) + " against " + std::to_string(it->second.size()) +
                   " bytes)";
    }
    for (const auto& [name, bytes] : b)
        if (a.count(name) == 0)
            return name + " only in the second";
    return {};
}

// The names beside the case folder in its case root.
std::vector<std::string> Beside(const fs::path& root)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec))
        if (entry.path().filename() != "case")
            names.push_back(entry.path().filename().string());
    return names;
}

// The real recordings of the shared data set (10 s of 12 leads each) back
// to back, repeated up to `seconds`; "" when the set is not beside the
// checkout.
std::string JoinedRecordings(int seconds)
{
    std::vector<std::string> records;
    for (int n = 1; n <= 40; ++n) {
        char name[8];
        std::snprintf(name, sizeof name, "%03d", n);
        std::string bytes;
        if (ReadWholeFile(std::string(RECORDINGS_DIR) + "/" + name + "/ecg.kdx", bytes) == FileReadResult::Ok)
            records.push_back(bytes);
    }
    std::string joined;
    for (size_t i = 0; !records.empty() && joined.size() < static_cast<size_t>(seconds) * 24000; ++i)
        joined += records[i % records.size()];
    return joined.substr(0, static_cast<size_t>(seconds) * 24000);
}

// The bytes the files take on a disk of 4096-byte pages.
uint64_t PagesOf(const Files& files)
{
    uint64_t bytes = 0;
    for (const auto& [name, data] : files)
        bytes += (data.size() + 4095) / 4096 * 4096;
    return bytes;
}

// Runs a program to its end. Results: its exit status, -1 when a signal
// ended it or it did not end within the deadline.
int RunToEnd(const std::vector<std::string>& argv, int deadline_ms = 300000)
{
    CChildProcess child;
    if (!child.Start(argv, nullptr, {"/dev/null", "/dev/null"}))
        return -1;
    int status = -1;
    if (!child.Wait(deadline_ms, &status)) {
        child.Stop();
        return -1;
    }
    return status;
}

// A case folder analysed before with other settings than the ones the
// re-analysis uses, so that the earlier and the new analysis differ in
// every file they write.
class CutOffReanalysis : public ::testing::Test {
protected:
    void MakeCases(int seconds)
    {
        const std::string recording = JoinedRecordings(seconds);
        if (recording.empty())
            GTEST_SKIP() << "real recordings not found beside the checkout (shared/data/ludb-dev)";
        m_before = Root() / "before" / "case";
        fs::create_directories(m_before);
        ASSERT_TRUE(WriteFileAtomically((m_before / "ecg.kdx").string(), recording));
        ASSERT_EQ(RunToEnd({REANALYSE_CASE_PATH, m_before.string(), "12", "FilterEMG=0"}), 0);
        m_beforeFiles = FolderFiles(m_before);

        const fs::path after = CopyOfBefore("after");
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(RunToEnd({REANALYSE_CASE_PATH, after.string(), "12"}), 0);
        m_whole = std::chrono::steady_clock::now() - start;
        m_afterFiles = FolderFiles(after);
        for (const char* name : {"tmpecg.kdx", "tmpqrs.kdx", "qrs.kdx", "DiagnoseW.kdx"}) {
            ASSERT_EQ(m_beforeFiles.count(name), 1u) << name;
            ASSERT_NE(m_beforeFiles[name], m_afterFiles[name]) << name << " is the same in both analyses";
        }
    }

    fs::path Root() const { return folder.Path(); }

    // A copy of the case analysed before, alone in a case root of its own.
    // Its files are hard links to the original's: a run that wrote into a
    // file in place instead of replacing it would show in every later copy.
    fs::path CopyOfBefore(const std::string& root)
    {
        const fs::path copy = Root() / root / "case";
        fs::create_directories(copy);
        for (const auto& entry : fs::directory_iterator(m_before))
            fs::create_hard_link(entry.path(), copy / entry.path().filename());
        return copy;
    }

    // "before", "after", or what makes the folder neither.
    std::string StateOf(const fs::path& caseFolder)
    {
        const Files files = FolderFiles(caseFolder);
        if (FirstDifference(files, m_beforeFiles).empty())
            return "before";
        if (FirstDifference(files, m_afterFiles).empty())
            return "after";
        return "neither: " + FirstDifference(files, m_beforeFiles) + " differs from the earlier analysis, " +
               FirstDifference(files, m_afterFiles) + " from the new one";
    }

    TempFolder folder;
    fs::path m_before;
    Files m_beforeFiles;
    Files m_afterFiles;
    std::chrono::steady_clock::duration m_whole {};
};

} // namespace

TEST_F(CutOffReanalysis, AKilledRunLeavesTheEarlierAnalysisOrTheWholeNewOne)
{
    // As long as the recording the tester cut: 900 s of 12 leads.
    ASSERT_NO_FATAL_FAILURE(MakeCases(900));
    if (IsSkipped())
        return;
    constexpr int kKills = 24;
    std::map<std::string, int> seen;
    for (int k = 0; k < kKills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        const fs::path caseFolder = CopyOfBefore("kill" + std::to_string(k));
        CChildProcess child;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(child.Start({REANALYSE_CASE_PATH, caseFolder.string(), "12"}, nullptr, {"/dev/null", "/dev/null"}));
        // Kill moments spread over the whole run, its start and end included.
        std::this_thread::sleep_until(start + m_whole * (2 * k + 1) / (2 * kKills));
        ::kill(child.Pid(), SIGKILL);
        int status = 0;
        ASSERT_TRUE(child.Wait(60000, &status));

        const std::string state = StateOf(caseFolder);
        EXPECT_TRUE(state == "before" || state == "after") << state;
        ++seen[state];
        // Nothing but the killed run's working copy lies beside the case,
        // for the start-up clean-up.
        for (const std::string& name : Beside(caseFolder.parent_path()))
            EXPECT_EQ(name.rfind("~analysis-case-", 0), 0u) << name;
    }
    // The first kills come before anything could be put in place.
    EXPECT_GT(seen["before"], 0);
}

TEST_F(CutOffReanalysis, AFullDiskLeavesTheEarlierAnalysisOrTheWholeNewOne)
{
    ASSERT_NO_FATAL_FAILURE(MakeCases(60));
    if (IsSkipped())
        return;
    // A disk with no room left beside the case, then more and more of what
    // the new analysis writes, up to all of it beside the old files.
    const uint64_t written = PagesOf(m_afterFiles);
    constexpr int kSizes = 24;
    int failed = 0;
    for (int i = 0; i <= kSizes; ++i) {
        const uint64_t room = written * i / kSizes / 4096 * 4096;
        SCOPED_TRACE(std::to_string(room) + " bytes free");
        const fs::path out = Root() / ("disk" + std::to_string(i));
        const int status = RunToEnd({FULL_DISK_RUN_PATH, std::to_string(room), m_before.string(), out.string(),
                                     REANALYSE_CASE_PATH, "@CASE@", "12"});
        if (status == 77)
            GTEST_SKIP() << "no file system of its own can be made for a test here";
        ASSERT_NE(status, 78) << "the case was not copied";
        const std::string state = StateOf(out / "case");
        if (status == 0) {
            EXPECT_EQ(state, "after");
        } else {
            ++failed;
            EXPECT_EQ(status, 2);
            EXPECT_EQ(state, "before");
        }
        // A run that stopped at the full disk took its working copy away.
        EXPECT_EQ(Beside(out), std::vector<std::string> {});
    }
    EXPECT_GT(failed, 0);
    EXPECT_EQ(StateOf(Root() / ("disk" + std::to_string(kSizes)) / "case"), "after");
}

// A full disk at the beat records written again on confirmation failed the
// run with nothing said (exit 2, an empty list of failed files). Every page
// of room the new analysis can find: each failed run names the case's file
// it could not write, and why, and keeps the earlier analysis.
TEST_F(CutOffReanalysis, EveryWriteAFullDiskStopsNamesItsFileAndWhy)
{
    ASSERT_NO_FATAL_FAILURE(MakeCases(10));
    if (IsSkipped())
        return;
    const std::string full = std::strerror(ENOSPC);
    std::map<std::string, int> named;
    int failed = 0;
    for (uint64_t room = 0; room <= PagesOf(m_afterFiles); room += 4096) {
        SCOPED_TRACE(std::to_string(room) + " bytes free");
        const fs::path out = Root() / ("page" + std::to_string(room / 4096));
        const fs::path said = Root() / ("page" + std::to_string(room / 4096) + ".err");
        CChildProcess child;
        ASSERT_TRUE(child.Start({FULL_DISK_RUN_PATH, std::to_string(room), m_before.string(), out.string(),
                                 REANALYSE_CASE_PATH, "@CASE@", "12"},
                                nullptr, {"/dev/null", said.string()}));
        int status = -1;
        ASSERT_TRUE(child.Wait(120000, &status));
        if (status == 77)
            GTEST_SKIP() << "no file system of its own can be made for a test here";
        ASSERT_NE(status, 78) << "the case was not copied";
        if (status == 0)
            continue;
        ++failed;
        EXPECT_EQ(status, 2);
        EXPECT_EQ(StateOf(out / "case"), "before");
        std::string text;
        ASSERT_EQ(ReadWholeFile(said.string(), text), FileReadResult::Ok);
        // "cannot write <the case's file or folder>: <why>", why the disk's.
        fs::path caseFolder = out;
        caseFolder += ".disk";
        caseFolder /= "case";
        const std::string head = "cannot write " + caseFolder.string();
        size_t lines = 0;
        for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
            const std::string line = text.substr(at, text.find('\n', at) - at);
            const size_t colon = line.find(": ", head.size());
            ASSERT_NE(colon, std::string::npos) << line;
            EXPECT_NE(line.find(full, colon), std::string::npos) << line;
            // A file the run wrote is named as the case's, never in the
            // working copy, which is gone.
            if (line.find(": cannot write in the stage ", head.size()) == std::string::npos)
                EXPECT_EQ(line.find("/~"), std::string::npos) << line;
            ++named[line.substr(head.size(), colon - head.size())];
            ++lines;
        }
        EXPECT_GT(lines, 0u) << text;
    }
    EXPECT_GT(failed, 0);
    // The silent road among them: the beat records of the confirmation.
    EXPECT_GT(named["/qrs.kdx"], 0);
}
