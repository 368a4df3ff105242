// The re-analysis driver run as a program on synthetic case folders.
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/analysis/tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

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
    if (::pipe(pipeFds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> all = {REANALYSE_CASE_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc == 0) {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<size_t>(n));
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(pipeFds[0]);
    return run;
}

std::map<std::string, std::string> Pairs(const std::string& line)
{
    std::map<std::string, std::string> pairs;
    std::istringstream in(line);
    std::string item;
    while (in >> item) {
        const size_t eq = item.find('=');
        if (eq != std::string::npos) pairs[item.substr(0, eq)] = item.substr(eq + 1);
    }
    return pairs;
}

}  // namespace

TEST(ReanalyseCase, WritesTheAnalysisFilesAndPrintsTheMeasurements)
{
    TempFolder folder;
    synth::Options o;
    o.duration_ms = 12000;
    o.beats = synth::RegularBeats(400, 800, 11700);
    ASSERT_TRUE(synth::WriteCase(synth::Generate(o), folder.Path()));
    o.leadSystem = 1;
    o.channels = 3;
    ASSERT_TRUE(synth::WriteCase(synth::Generate(o), folder.Path()));

    const DriverRun run = RunDriver({folder.Path(), "12"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
    const auto pairs = Pairs(run.out);
    EXPECT_EQ(pairs.at("HR"), "75");
    EXPECT_NEAR(std::stoi(pairs.at("PR")), 160, 20);
    EXPECT_NEAR(std::stoi(pairs.at("QRS")), 90, 20);
    EXPECT_NEAR(std::stoi(pairs.at("QT")), 380, 30);
    EXPECT_GT(std::stoi(pairs.at("Beats")), 8);
    EXPECT_NE(pairs.at("QRSAxis").find('.'), std::string::npos);
    EXPECT_EQ(pairs.at("Frank.HR"), "75");
    for (const char* name : {"tmpecg.kdx", "tmpqrs.kdx", "qrs.kdx", "commonW.kdx", "tmpvcg.kdx", "tmpvrs.kdx", "vrs.kdx", "commonF.kdx"}) {
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    }
}

TEST(ReanalyseCase, ReportsUsageAndFailures)
{
    TempFolder folder;
    EXPECT_EQ(RunDriver({}).status, 1);
    EXPECT_EQ(RunDriver({folder.Path(), "13"}).status, 1);
    EXPECT_EQ(RunDriver({folder.Path(), "12", "NoSuchSetting=1"}).status, 1);
    EXPECT_EQ(RunDriver({folder.Path(), "12"}).status, 2) << "no recording";
    testfiles::WriteSamples(folder / "ecg.kdx", std::vector<int16_t>(12 * 4000, 2048));
    EXPECT_EQ(RunDriver({folder.Path(), "12", "FilterBase=0"}).status, 2) << "too short";
}
