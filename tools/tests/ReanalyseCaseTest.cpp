// The re-analysis driver run as a program on synthetic case folders.
#include "tools/tests/support/EngineRoads.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/analysis/tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the re-analysis driver as a separate process on synthetic case folders and checks its exit
// status, its single output line and the files it leaves behind. Each test writes a case or leaves
// the folder empty, starts the driver and picks the conclusion out of the captured line. The
// conclusion's unescaped length is then compared with the size of DiagnoseW.kdx, which ties the
// printed text to the stored one. A status of -1 means that the driver did not start or did not
// exit normally.
struct DriverRun {
    int status = -1;
    std::string out;
};

// Runs the driver with an argument vector (no shell) and collects its
// standard output.
DriverRun RunDriver(const std::vector<std::string>& args)
{
    DriverRun run;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end; standard error stays the test's
    // own, so messages there never reach the captured text.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> all = {REANALYSE_CASE_PATH};
    all.insert(all.end(), args.begin(), args.end());
    // argv holds pointers into the strings of `all`, so that vector must be complete before the
    // first pointer is taken and must outlive the spawn.
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // The parent's write end has to be closed by now, or read would never report the end of the
    // output. Reading to the end before waiting also matters: a child whose output overfills the
    // pipe would block and never exit.
    if (rc == 0) {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
            run.out.append(buffer, static_cast<size_t>(n));
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(pipeFds[0]);
    return run;
}

// Results: the quoted conclusion at the end of the output line, escapes kept.
std::string ConclusionOf(const std::string& out)
{
    const size_t at = out.find(" Conclusion=\"");
    const size_t end = out.rfind('"');
    // 13 is the length of the search text, from its leading space through the opening quote. With
    // no closing quote, rfind lands on the opening one at `at + 12`, and the result is empty.
    if (at == std::string::npos || end == std::string::npos || end < at + 13)
        return {};
    return out.substr(at + 13, end - at - 13);
}

// Results: the byte count of the text an escaped conclusion stands for.
size_t ConclusionBytes(const std::string& escaped)
{
    size_t n = 0;
    // A backslash and the character after it count as one byte: the escaped text a\r\nb has six
    // characters and gives 4. Chinese text is counted by its bytes, not its characters.
    for (size_t i = 0; i < escaped.size(); ++i, ++n)
        if (escaped[i] == '\\')
            ++i;
    return n;
}

// Writes a synthetic case of regular beats at 75 bpm, with the Frank leads
// when asked. Results: true when the files were written.
bool WriteRegularCase(const std::string& folder, int duration_ms, bool frank)
{
    synth::Options o;
    o.duration_ms = duration_ms;
    // A beat every 800 ms gives 60000 / 800 = 75 bpm, the rate the tests below rely on.
    o.beats = synth::RegularBeats(400, 800, duration_ms - 300);
    if (!synth::WriteCase(synth::Generate(o), folder))
        return false;
    if (!frank)
        return true;
    // The beats stay the same for the second recording, so both lead systems must measure the same
    // heart rate.
    o.leadSystem = 1;
    o.channels = 3;
    return synth::WriteCase(synth::Generate(o), folder);
}

} // namespace

TEST(ReanalyseCase, WritesTheAnalysisFilesAndPrintsTheMeasurements)
{
    TempFolder folder;
    ASSERT_TRUE(WriteRegularCase(folder.Path(), 12000, true));

    const DriverRun run = RunDriver({folder.Path(), "12"});
    ASSERT_EQ(run.status, 0) << run.out;
    // One newline in all: line breaks inside the conclusion have to arrive escaped.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
    const auto pairs = roads::Pairs(run.out);
    EXPECT_EQ(pairs.at("HR"), "75");
    EXPECT_NEAR(std::stoi(pairs.at("PR")), 160, 20);
    EXPECT_NEAR(std::stoi(pairs.at("QRS")), 90, 20);
    EXPECT_NEAR(std::stoi(pairs.at("QT")), 380, 30);
    EXPECT_GT(std::stoi(pairs.at("Beats")), 8);
    EXPECT_NE(pairs.at("QRSAxis").find('.'), std::string::npos);
    EXPECT_EQ(pairs.at("Frank.HR"), "75");
    for (const char* name : {"tmpecg.kdx", "tmpqrs.kdx", "qrs.kdx", "commonW.kdx", "tmpvcg.kdx", "tmpvrs.kdx",
                             "vrs.kdx", "commonF.kdx", "DiagnoseW.kdx", "DiagnoseF.kdx"}) {
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    }
    // The conclusion closes the line: its statement codes, then its text.
    const std::string codes = pairs.at("Statements");
    // rfind with position 0 matches only at the start, so 11 must be the first code.
    EXPECT_EQ(codes.rfind("11,", 0), 0u) << codes;
    EXPECT_NE(codes.find(",22"), std::string::npos) << codes;
    const std::string conclusion = ConclusionOf(run.out);
    EXPECT_EQ(conclusion.rfind("Total ", 0), 0u) << conclusion;
    EXPECT_NE(conclusion.find(" beats.\\r\\nSinus rhythm;"), std::string::npos) << conclusion;
    // 26560 bytes come before the text, which is stored unescaped.
    EXPECT_EQ(std::filesystem::file_size(folder / "DiagnoseW.kdx"), 26560u + ConclusionBytes(conclusion));
}

TEST(ReanalyseCase, ConclusionInChineseAndWithoutStatements)
{
    TempFolder folder;
    ASSERT_TRUE(WriteRegularCase(folder.Path(), 10000, false));

    DriverRun run = RunDriver({folder.Path(), "12", "Language=Chinese", "PatientSex=0"});
    ASSERT_EQ(run.status, 0) << run.out;
    std::string conclusion = ConclusionOf(run.out);
    EXPECT_EQ(conclusion.rfind("共分析心搏", 0), 0u) << conclusion;
    EXPECT_NE(conclusion.find("窦性心律;电轴正常;"), std::string::npos) << conclusion;

    // This run reuses the folder, so the text stored by the run before must also be gone from the
    // file.
    run = RunDriver({folder.Path(), "12", "SetConclusion=0", "Bradycardia=80"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(roads::Pairs(run.out).at("Statements").rfind("12,", 0), 0u) << "75 bpm is slow with a limit of 80";
    conclusion = ConclusionOf(run.out);
    EXPECT_EQ(conclusion.find("Sinus"), std::string::npos) << conclusion;
    // The escaped line break is four characters; nothing follows the beat count when statements
    // are off.
    EXPECT_EQ(conclusion.substr(conclusion.size() - 4), "\\r\\n");
    EXPECT_EQ(std::filesystem::file_size(folder / "DiagnoseW.kdx"), 26560u)
        << "SetConclusion off keeps the text out of the file";

    EXPECT_EQ(RunDriver({folder.Path(), "12", "Language=Klingon"}).status, 2);
}

// A case in the archive of a program folder whose interface is Chinese is
// concluded in Chinese, as that program's Reanalyse command concludes it;
// a setting still chooses.
TEST(ReanalyseCase, ConcludesInTheLanguageOfTheCasesProgramFolder)
{
    TempFolder program;
    std::filesystem::copy(std::filesystem::path(PROGRAM_DIR) / "Language", program / "Language",
                          std::filesystem::copy_options::recursive);
    for (const char* name : {"conclusion_cn.sys", "conclusion_en.sys"})
        std::filesystem::copy_file(std::filesystem::path(PROGRAM_DIR) / name, program / name);
    const std::filesystem::path caseFolder = program / "Archive/0000001";
    std::filesystem::create_directories(caseFolder);
    ASSERT_TRUE(WriteRegularCase(caseFolder.string(), 10000, false));
    // A null argument leaves the choice to Settings.ini. The second row has only DefaultLanguage,
    // and the last shows an argument overriding the file.
    const struct {
        const char* settings;
        const char* argument;
        const char* start;
    } rows[] = {
        {"[INTERFACE_SET]\nLanguage=Chinese\n", nullptr, "共分析心搏"},
        {"[INTERFACE_SET]\nDefaultLanguage=Chinese\n", nullptr, "共分析心搏"},
        {"[INTERFACE_SET]\nLanguage=English\n", nullptr, "Total "},
        {"[INTERFACE_SET]\nLanguage=Chinese\n", "Language=English", "Total "},
    };
    for (const auto& row : rows) {
        std::ofstream(program / "Settings.ini", std::ios::trunc) << row.settings;
        std::vector<std::string> args = {caseFolder.string(), "12"};
        if (row.argument != nullptr)
            args.push_back(row.argument);
        const DriverRun run = RunDriver(args);
        ASSERT_EQ(run.status, 0) << row.settings;
        const std::string conclusion = ConclusionOf(run.out);
        EXPECT_EQ(conclusion.rfind(row.start, 0), 0u) << row.settings << conclusion;
        EXPECT_EQ(std::filesystem::file_size(caseFolder / "DiagnoseW.kdx"), 26560u + ConclusionBytes(conclusion));
    }
}

TEST(ReanalyseCase, ReportsUsageAndFailures)
{
    TempFolder folder;
    // Status 1 answers a command line that is not accepted, 2 a run that cannot be completed.
    EXPECT_EQ(RunDriver({}).status, 1);
    EXPECT_EQ(RunDriver({folder.Path(), "13"}).status, 1);
    EXPECT_EQ(RunDriver({folder.Path(), "12", "NoSuchSetting=1"}).status, 1);
    EXPECT_EQ(RunDriver({folder.Path(), "12"}).status, 2) << "no recording";
    // 4000 frames of 12 leads, all at one level; the folder had to stay empty until here for the
    // check above.
    testfiles::WriteSamples(folder / "ecg.kdx", std::vector<int16_t>(12 * 4000, 2048));
    EXPECT_EQ(RunDriver({folder.Path(), "12", "FilterBase=0"}).status, 2) << "too short";
}
