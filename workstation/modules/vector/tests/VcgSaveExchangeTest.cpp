// The VCG and TVCG windows' saves go into the case through a stage of its
// folder: each waits for the folder's readers, who still see the files as
// they were, and the files of one save land together or not at all.
#include "workstation/modules/vector/CVcgBoundaryEditor.h"
#include "workstation/modules/vector/TvcgClose.h"
#include "workstation/modules/vector/VcgParam.h"
#include "workstation/modules/vector/tests/AnalysedFrankCase.h"

#include "workstation/analysis/BeatRecord.h"
#include "workstation/casestore/tests/support/CaseExchangeProbe.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int BeatCount(const CasePaths& paths)
{
    return static_cast<int>(std::filesystem::file_size(paths.beats[kFrankLeads]) / BeatRecord::kSize);
}

std::string Bytes(const std::string& path)
{
    return std::filesystem::exists(path) ? TempFolder::ReadFile(path) : std::string("<missing>");
}

// One save of a window: `prepare` does what the user did and gives the
// save; `files` are those the save replaces.
struct WindowSave {
    const char* what;
    std::function<std::function<bool()>(const CasePaths& paths, int beats)> prepare;
    std::function<std::vector<std::string>(const CasePaths& paths)> files;
};

std::vector<std::string> ReportAndBeat(const CasePaths& p)
{
    return {p.vcgReport, p.diagnose[kFrankLeads]};
}

std::vector<std::string> SelectionAndBeat(const CasePaths& p)
{
    return {p.tvcg, p.diagnose[kFrankLeads]};
}

// The VCG close after a boundary move, and the TVCG close after a new
// choice of beats: two files each.
std::function<bool()> VcgCloseAfterAMove(const CasePaths& paths, int)
{
    auto editor = std::make_shared<CVcgBoundaryEditor>(paths);
    if (!editor->Load() || !editor->SetBoundary(CCalcVcgPara::kTOff, editor->GetBoundaries()[CCalcVcgPara::kTOff] - 12))
        return [] { return false; };
    return [editor] { return editor->Save("new prompt"); };
}

std::function<bool()> TvcgCloseAfterANewChoice(const CasePaths& paths, int beats)
{
    auto selection = std::make_shared<CTvcgBeatSelection>();
    selection->Load(paths.tvcg, beats);
    if (!selection->ClickBeat(4, CTvcgBeatSelection::Click::Plain))
        return [] { return false; };
    return [paths, selection] { return SaveTvcgOnClose(paths, *selection, InterpretationSettings {}).error.empty(); };
}

// In this order each save changes what the one before left.
const WindowSave kSaves[] = {
    {"VCG open: the record of the loaded boundaries",
     [](const CasePaths& paths, int) -> std::function<bool()> {
         auto editor = std::make_shared<CVcgBoundaryEditor>(paths);
         if (!editor->Load())
             return [] { return false; };
         return [editor] { return editor->SaveLoadedRecord(); };
     },
     [](const CasePaths& p) { return std::vector<std::string> {p.vcgReport}; }},
    {"VCG close after a boundary move", VcgCloseAfterAMove, ReportAndBeat},
    {"TVCG close after a new choice of beats", TvcgCloseAfterANewChoice, SelectionAndBeat},
    {"TVCG beat edit: the choice so far",
     [](const CasePaths& paths, int beats) -> std::function<bool()> {
         auto selection = std::make_shared<CTvcgBeatSelection>();
         selection->Load(paths.tvcg, beats);
         selection->SetAll(true);
         return [paths, selection] { return SaveTvcgSelection(paths, *selection); };
     },
     [](const CasePaths& p) { return std::vector<std::string> {p.tvcg}; }},
};

class VcgSaveExchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        vcgtest::MakeAnalysedFrankCase(m_case);
        ASSERT_TRUE(m_case.ok);
        m_beats = BeatCount(m_case.paths);
        ASSERT_GT(m_beats, 5);
        // What the windows saved before: a zero record with its prompt, no
        // beat chosen.
        ASSERT_TRUE(SaveVcgReportFile(m_case.paths.vcgReport, VCG_PARAM {}, "old prompt"));
        CTvcgBeatSelection none;
        none.Load(m_case.paths.tvcg, m_beats);
        ASSERT_TRUE(none.WriteSelectionFile(m_case.paths.tvcg));
    }

    vcgtest::AnalysedFrankCase m_case;
    int m_beats = 0;
};

// The windows wrote into the case folder by path: a report reading the case
// meanwhile could take one new file beside an old one, and a re-analysis
// staged before the write put its copy over it.
TEST_F(VcgSaveExchange, EachSaveWaitsForTheReadersAndLandsInTheCaseFolder)
{
    const CasePaths& paths = m_case.paths;
    for (const WindowSave& save : kSaves) {
        SCOPED_TRACE(save.what);
        const std::vector<std::string> files = save.files(paths);
        std::vector<std::string> before, seen;
        for (const std::string& file : files)
            before.push_back(Bytes(file));
        const std::function<bool()> write = save.prepare(paths, m_beats);
        bool saved = false;
        const bool waited = WriteWaitsForReaders(
            m_case.folder.Path(), [&] { saved = write(); },
            [&] {
                for (const std::string& file : files)
                    seen.push_back(Bytes(file));
            });
        EXPECT_TRUE(waited) << "the save wrote into the folder while it was read";
        EXPECT_EQ(seen, before) << "a reader saw a file of the save before the save was whole";
        ASSERT_TRUE(saved);
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_NE(Bytes(files[i]), before[i]) << files[i] << " is not the saved one";
    }
    // What the saves wrote is what the windows read back.
    VCG_PARAM record;
    std::string prompt;
    ASSERT_TRUE(LoadVcgReportFile(paths.vcgReport, record, prompt));
    EXPECT_EQ(prompt, "new prompt");
    CTvcgBeatSelection all;
    ASSERT_TRUE(all.Load(paths.tvcg, m_beats));
    EXPECT_EQ(all.SelectedCount(), m_beats);
}

// A save whose second file cannot be written (a file size limit lets the
// small first file through, not DiagnoseF.kdx) leaves the first as it was.
TEST_F(VcgSaveExchange, TheTwoFilesOfASaveLandTogetherOrNotAtAll)
{
    const CasePaths& paths = m_case.paths;
    for (const WindowSave& save : kSaves) {
        const std::vector<std::string> files = save.files(paths);
        if (files.size() < 2)
            continue;
        SCOPED_TRACE(save.what);
        std::vector<std::string> before;
        for (const std::string& file : files)
            before.push_back(Bytes(file));
        ASSERT_LT(before[0].size() + 64, 1000u);
        ASSERT_GT(std::filesystem::file_size(paths.diagnose[kFrankLeads]), 1000u);
        constexpr rlim_t kLimit = 1000; // above the first file and the stage's owner tag
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit {kLimit, kLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(3);
            ::_exit(save.prepare(paths, m_beats)() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(Bytes(files[i]), before[i]) << files[i] << " changed without the rest of its save";

        // Without the limit both are written.
        ASSERT_TRUE(save.prepare(paths, m_beats)());
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_NE(Bytes(files[i]), before[i]) << files[i];
    }
}

// A failed save names the file it could not write and why.
TEST_F(VcgSaveExchange, AFailedSaveNamesTheFileAndWhy)
{
    const CasePaths& paths = m_case.paths;
    std::filesystem::remove(paths.filtered[kFrankLeads]); // nothing to average
    CTvcgBeatSelection selection;
    selection.Load(paths.tvcg, m_beats);
    ASSERT_TRUE(selection.ClickBeat(4, CTvcgBeatSelection::Click::Plain));
    const TvcgCloseResult result = SaveTvcgOnClose(paths, selection, InterpretationSettings {});
    EXPECT_FALSE(result.selectionSaved);
    EXPECT_EQ(result.error.rfind("cannot write " + paths.diagnose[kFrankLeads] + ": ", 0), 0u) << result.error;
    EXPECT_NE(result.error.find("none is put in place"), std::string::npos) << result.error;
}

} // namespace
