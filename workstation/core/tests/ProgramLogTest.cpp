/*
 * Writes lines through WriteLog into a temporary program folder and checks the log file, its move
 * to a dated name once it has passed kLogSizeLimit, and what happens when a name or the folder
 * cannot be had. The fixture points the program folder at the temporary one, and MakeLog prepares
 * a log of a chosen size so that a single line can trigger the move. Names of moved logs hold the
 * local time to the second, so tests that occupy such names in advance cover several seconds.
 */
#include "workstation/core/ProgramLog.h"

#include "platform/ProgramFolder.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <regex>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The program folder is a setting shared by the whole process. TearDown resets it while m_program
// still exists, because members are destroyed only after TearDown has run.
class ProgramLogTest : public ::testing::Test {
protected:
    void SetUp() override { SetProgramFolder(m_program.Path()); }
    void TearDown() override { SetProgramFolder(""); }

    std::string LogPath() const { return m_program / "log/Log.txt"; }
    // A log of exactly size bytes, without writing them all.
    void MakeLog(std::uintmax_t size, const std::string& head = "old contents\r\n")
    {
        fs::create_directories(m_program / "log");
        TempFolder::WriteFile(LogPath(), head);
        // Growing a file this way fills it with zero bytes after the head. The thread test has to
        // skip those before it can read lines.
        fs::resize_file(LogPath(), size);
    }
    std::vector<std::string> AsideLogs() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_program / "log")) {
            const std::string name = entry.path().filename().string();
            if (name != "Log.txt")
                names.push_back(name);
        }
        // A directory is listed in no particular order, so the names are sorted to give a steady
        // result.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder m_program;
};

// Result: the local time of t as moved-aside logs are named.
std::string Stamp(std::time_t t)
{
    std::tm local {};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    return stamp;
}

// Each line is a local time to the millisecond, " : ", the text and CR LF. An empty text still
// gets its line, and percent signs must not be taken as a format.
TEST_F(ProgramLogTest, FirstLineMakesTheFolderAndFile)
{
    WriteLog("-----------------------------------------------------------STAR");
    WriteLog("");
    WriteLog("100% done, %s %d stays literal");
    const std::string log = TempFolder::ReadFile(LogPath());
    const std::regex whole(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3} : -{59}STAR\r\n)"
                           R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3} : \r\n)"
                           R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3} : 100% done, %s %d stays literal\r\n)");
    EXPECT_TRUE(std::regex_match(log, whole)) << log;
}

TEST_F(ProgramLogTest, RotationHappensOnlyBeyondTheLimit)
{
    // A log of exactly the limit is not moved yet. The first line goes into it and takes it over
    // the limit, and only the next line finds it too large and starts a new file.
    MakeLog(kLogSizeLimit);
    WriteLog("appended at exactly the limit");
    EXPECT_TRUE(AsideLogs().empty());
    EXPECT_GT(fs::file_size(LogPath()), kLogSizeLimit);

    const auto oldSize = fs::file_size(LogPath());
    WriteLog("first line of the new log");
    const auto aside = AsideLogs();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(std::regex_match(aside[0], std::regex(R"(Log\d{14}\.txt)"))) << aside[0];
    // The old log is moved whole, including the line that took it over the limit.
    EXPECT_EQ(fs::file_size(m_program / ("log/" + aside[0])), oldSize);
    EXPECT_EQ(TempFolder::ReadFile(m_program / ("log/" + aside[0])).substr(0, 14), "old contents\r\n");
    const std::string fresh = TempFolder::ReadFile(LogPath());
    EXPECT_TRUE(std::regex_match(fresh, std::regex(R"(.{23} : first line of the new log\r\n)"))) << fresh;
}

TEST_F(ProgramLogTest, MovedLogNeverReplacesAnOlderOne)
{
    // Moved-aside logs already hold the names of this second and the next two.
    MakeLog(kLogSizeLimit + 1);
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> taken;
    // Three seconds are covered because the clock may tick between reading now and the call to
    // WriteLog.
    for (int s = 0; s < 3; ++s) {
        const std::string name = "Log" + Stamp(now + s) + ".txt";
        TempFolder::WriteFile(m_program / ("log/" + name), "older log " + std::to_string(s));
        taken.push_back(name);
    }
    WriteLog("after the move");
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(TempFolder::ReadFile(m_program / ("log/" + taken[static_cast<size_t>(s)])),
                  "older log " + std::to_string(s));
    const auto aside = AsideLogs();
    // The three older logs plus the one moved now.
    ASSERT_EQ(aside.size(), 4u);
    std::string moved;
    for (const auto& name : aside) {
        // With the plain name of that second taken, the move goes to the same stamp with "-2"
        // added.
        if (std::regex_match(name, std::regex(R"(Log\d{14}-2\.txt)")))
            moved = name;
    }
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(fs::file_size(m_program / ("log/" + moved)), kLogSizeLimit + 1);
    // The new log holds one line: 23 characters of time, 3 for " : ", 14 of text and 2 for the
    // line end.
    EXPECT_EQ(fs::file_size(LogPath()), 23u + 3 + 14 + 2);
}

// Running out of names must not lose the line: it is appended to the log that is already too
// large.
TEST_F(ProgramLogTest, WhenNoNameIsFreeTheLineGoesOnToTheOldLog)
{
    MakeLog(kLogSizeLimit + 1);
    const std::time_t now = std::time(nullptr);
    for (int s = 0; s < 3; ++s) {
        // Takes the plain name and "-2" to "-100" for each second, 100 names in all, which gives
        // the 300 files counted below.
        for (int n = 1; n <= 100; ++n) {
            std::string name = "log/Log" + Stamp(now + s);
            if (n > 1)
                name.append("-").append(std::to_string(n));
            TempFolder::WriteFile(m_program / (name + ".txt"), "older");
        }
    }
    WriteLog("kept in the old log");
    EXPECT_GT(fs::file_size(LogPath()), kLogSizeLimit + 1);
    EXPECT_EQ(AsideLogs().size(), 300u);
}

TEST_F(ProgramLogTest, ThreadsNeverInterleaveOrLoseLines)
{
    // Starts near the limit so that the log moves aside while threads write.
    MakeLog(kLogSizeLimit - 20000, "");
    constexpr int kThreads = 8;
    constexpr int kLines = 150;
    const std::string padding(200, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &padding] {
            for (int i = 0; i < kLines; ++i)
                WriteLog("thread " + std::to_string(t) + " line " + std::to_string(i) + " " + padding);
        });
    }
    for (auto& thread : threads)
        thread.join();

    std::vector<std::vector<int>> seen(kThreads);
    const std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3} : thread (\d) line (\d+) x{200})");
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(m_program / "log")) {
        ++files;
        std::string data = TempFolder::ReadFile(entry.path().string());
        // Drops the zero bytes that MakeLog put before the first real line. A file of nothing but
        // zeros ends up empty.
        const auto firstText = data.find_first_not_of('\0');
        data.erase(0, firstText == std::string::npos ? data.size() : firstText);
        size_t start = 0;
        while (start < data.size()) {
            const auto end = data.find("\r\n", start);
            ASSERT_NE(end, std::string::npos) << "unterminated line";
            std::smatch match;
            const std::string text = data.substr(start, end - start);
            ASSERT_TRUE(std::regex_match(text, match, line)) << text.substr(0, 80);
            // The pattern allows one digit for the thread, which holds as long as kThreads is at
            // most 10.
            seen[static_cast<size_t>(std::stoi(match[1]))].push_back(std::stoi(match[2]));
            start = end + 2;
        }
    }
    // The log must have moved exactly once. Two threads that both saw it as too large would
    // otherwise leave a third file.
    EXPECT_EQ(files, 2u);
    for (int t = 0; t < kThreads; ++t) {
        auto& lines = seen[static_cast<size_t>(t)];
        // The two files may be listed in either order, so line numbers are sorted first. 150
        // numbers equal to 0 to 149 then mean that none was lost or written twice.
        std::sort(lines.begin(), lines.end());
        ASSERT_EQ(lines.size(), static_cast<size_t>(kLines)) << t;
        for (int i = 0; i < kLines; ++i)
            EXPECT_EQ(lines[static_cast<size_t>(i)], i);
    }
}

TEST_F(ProgramLogTest, AFolderThatCannotBeMadeDropsTheLine)
{
    // A plain file with the folder's name keeps the folder from being made. WriteLog must then
    // return quietly and leave that file as it was.
    TempFolder::WriteFile(m_program / "log", "a file where the folder should be");
    WriteLog("dropped");
    EXPECT_EQ(TempFolder::ReadFile(m_program / "log"), "a file where the folder should be");
}

} // namespace
