// The HFECG and FCG windows' saves go into the case through a stage of its
// folder: each waits for the folder's readers, who still see the files as
// they were, and the files of one save land together.
#include "workstation/modules/spectral/CCalcFcg.h"
#include "workstation/modules/spectral/HfeResult.h"

#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/tests/support/TestFiles.h"
#include "workstation/casestore/tests/support/CaseExchangeProbe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kLeads = 12;

std::string Bytes(const std::string& path)
{
    std::string data;
    return ReadWholeFile(path, data) == FileReadResult::Ok ? data : std::string("<missing>");
}

struct WindowSave {
    const char* what;
    // Does what the user did and gives the save.
    std::function<std::function<bool()>(const CasePaths& paths)> prepare;
    std::function<std::vector<std::string>(const CasePaths& paths)> files;
    // What the saved files hold.
    std::function<void(const CasePaths& paths)> check;
};

// In this order each save changes what the one before left.
const WindowSave kSaves[] = {
    {"HFECG open of a case without a result",
     [](const CasePaths& paths) -> std::function<bool()> {
         const std::string folder = paths.hfe.substr(0, paths.hfe.rfind('/'));
         return [folder] { return PrepareHfeResult(kLeads, folder) == 1; };
     },
     [](const CasePaths& p) { return std::vector<std::string> {p.hfe}; },
     [](const CasePaths& paths) {
         CHfeResult made(kLeads, paths);
         ASSERT_EQ(made.LoadStored(), 1);
         EXPECT_EQ(made.GetBeatCount(), 5);
     }},
    {"HFECG close with a new mark and conclusion",
     [](const CasePaths& paths) -> std::function<bool()> {
         auto result = std::make_shared<CHfeResult>(kLeads, paths);
         if (result->Load() != 1 || result->ToggleMark(2, 1, HFE_MARK_NOTCHING) != 1)
             return [] { return false; };
         return [result] { return result->Save("notched QRS in II") == 1; };
     },
     [](const CasePaths& p) { return std::vector<std::string> {p.hfe}; },
     [](const CasePaths& paths) {
         CHfeResult reopened(kLeads, paths);
         ASSERT_EQ(reopened.Load(), 1);
         EXPECT_EQ(reopened.Text(), "notched QRS in II");
         EXPECT_EQ(reopened.HasMark(2, 1, HFE_MARK_NOTCHING), 1);
     }},
    {"FCG close with new view parameters and conclusion",
     [](const CasePaths& paths) -> std::function<bool()> {
         auto calc = std::make_shared<CCalcFcg>(kLeads, paths);
         calc->m_nFundamental = 7;
         calc->m_dScale = 20.0;
         calc->m_nLeadA = 3;
         calc->m_nLeadB = 5;
         const std::string folder = paths.hfe.substr(0, paths.hfe.rfind('/'));
         return [calc, folder] { return calc->SaveViewAndConclusion(folder, "harmonics normal"); };
     },
     [](const CasePaths& p) {
         return std::vector<std::string> {p.fcgParam, p.fcgDiag};
     },
     [](const CasePaths& paths) {
         FcgParamHeader header;
         ASSERT_TRUE(CCalcFcg(kLeads, paths).ReadParamHeader(header));
         EXPECT_EQ(header.m_nFundamental, 7);
         EXPECT_EQ(header.m_dScale, 20.0);
         EXPECT_EQ(header.m_nLeadA, 3);
         EXPECT_EQ(header.m_nLeadB, 5);
         EXPECT_EQ(ReadFcgFindingText(paths.fcgDiag), "harmonics normal");
     }},
};

// The HFECG window made and wrote hfe.kdx in the case folder by path: a
// report reading the case meanwhile read it half saved, and a re-analysis
// staged before the write put its copy over it.
TEST(SpectralSaveExchange, EachSaveWaitsForTheReadersAndLandsInTheCaseFolder)
{
    TempFolder folder;
    const CasePaths paths = MakeCasePaths(folder.Path());
    testfiles::WriteBytes(paths.beats[kWilsonLeads], std::vector<uint8_t>(5 * BeatRecord::kSize, 0));
    ASSERT_TRUE(CCalcFcg(kLeads, paths).WriteParamHeader(FcgParamHeader::Defaults()));
    ASSERT_TRUE(WriteFcgConclusion(paths.fcgDiag, "old text"));
    for (const WindowSave& save : kSaves) {
        SCOPED_TRACE(save.what);
        const std::vector<std::string> files = save.files(paths);
        std::vector<std::string> before, seen;
        for (const std::string& file : files)
            before.push_back(Bytes(file));
        const std::function<bool()> write = save.prepare(paths);
        bool saved = false;
        const bool waited = WriteWaitsForReaders(
            folder.Path(), [&] { saved = write(); },
            [&] {
                for (const std::string& file : files)
                    seen.push_back(Bytes(file));
            });
        EXPECT_TRUE(waited) << "the save wrote into the folder while it was read";
        EXPECT_EQ(seen, before) << "a reader saw a file of the save before the save was whole";
        ASSERT_TRUE(saved);
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_NE(Bytes(files[i]), before[i]) << files[i] << " is not the saved one";
        save.check(paths);
    }
}

// Opening reads a whole result only; making or recovering one is the
// staged step's.
TEST(SpectralSaveExchange, ReadingAStaleResultWritesNothing)
{
    TempFolder folder;
    const CasePaths paths = MakeCasePaths(folder.Path());
    testfiles::WriteBytes(paths.beats[kWilsonLeads], std::vector<uint8_t>(5 * BeatRecord::kSize, 0));
    CHfeResult missing(kLeads, paths);
    EXPECT_EQ(missing.LoadStored(), 0);
    EXPECT_FALSE(std::filesystem::exists(paths.hfe));
    const std::vector<uint8_t> stale(100, 7);
    testfiles::WriteBytes(paths.hfe, stale);
    CHfeResult result(kLeads, paths);
    EXPECT_EQ(result.LoadStored(), 0);
    EXPECT_FALSE(result.IsLoaded());
    EXPECT_EQ(testfiles::ReadBytes(paths.hfe), stale);
    ASSERT_EQ(PrepareHfeResult(kLeads, folder.Path()), 1);
    EXPECT_EQ(result.LoadStored(), 1);
}

TEST(SpectralSaveExchange, AFailedHfecgSaveSaysWhy)
{
    TempFolder folder;
    const CasePaths paths = MakeCasePaths(folder.Path());
    testfiles::WriteBytes(paths.beats[kWilsonLeads], std::vector<uint8_t>(5 * BeatRecord::kSize, 0));
    CHfeResult result(kLeads, paths);
    ASSERT_EQ(result.Load(), 1);
    // The case folder gone from under the window: nothing to stage.
    std::filesystem::remove_all(folder.Path());
    std::string why;
    EXPECT_EQ(result.Save("text", &why), 0);
    EXPECT_NE(why.find(folder.Path()), std::string::npos) << why;
}

// A write stopped by the disk (here a file size limit above the stage's
// owner tag, below hfe.kdx) says so, not only that a file failed.
TEST(SpectralSaveExchange, AWriteStoppedByTheDiskSaysWhy)
{
    TempFolder folder;
    const CasePaths paths = MakeCasePaths(folder.Path());
    testfiles::WriteBytes(paths.beats[kWilsonLeads], std::vector<uint8_t>(5 * BeatRecord::kSize, 0));
    CHfeResult result(kLeads, paths);
    ASSERT_EQ(result.Load(), 1);
    const std::string before = Bytes(paths.hfe);
    ASSERT_GT(before.size(), 200u);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {150, 150};
        std::string why = "no limit";
        if (::setrlimit(RLIMIT_FSIZE, &limit) == 0 && result.Save("text", &why) == 1)
            why = "saved";
        const ssize_t written = ::write(pipe[1], why.data(), why.size());
        ::_exit(written == static_cast<ssize_t>(why.size()) ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string why;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        why.append(buffer, static_cast<size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_NE(why.find("hfe.kdx"), std::string::npos) << why;
    EXPECT_NE(why.find(std::strerror(EFBIG)), std::string::npos) << why;
    EXPECT_EQ(Bytes(paths.hfe), before);
}

} // namespace
