// The re-analysis tool and the program's Reanalyse take one road: a case
// re-analysed by either holds the same files with the same bytes, module
// results included.
#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "platform/tests/TempFolder.h"
#include "workstation/analysis/CAnalysisReporter.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/CLanguage.h"
#include "workstation/review/CaliperSession.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The program's texts as the tool loads them; put back afterwards.
class ReanalysisRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_language = g_language;
        m_languageDir = g_languageDir;
        m_programFolder = GetProgramFolder();
        m_fcgCondition = CSystemSettingStore::SetFcgCondition;
        SetProgramFolder(PROGRAM_DIR);
        g_languageDir = std::string(PROGRAM_DIR) + "/Language";
        ASSERT_GT(g_language.Load("English"), 0);
    }

    void TearDown() override
    {
        g_language = m_language;
        g_languageDir = m_languageDir;
        SetProgramFolder(m_programFolder);
        CSystemSettingStore::SetFcgCondition = m_fcgCondition;
    }

    // A folder holding the recordings.
    std::string MakeCase(const std::string& name, const std::string& ecg, const std::string& vcg)
    {
        const std::string caseFolder = folder.Path() + "/" + name;
        fs::create_directories(caseFolder);
        EXPECT_TRUE(WriteFileAtomically(caseFolder + "/ecg.kdx", ecg));
        if (!vcg.empty())
            EXPECT_TRUE(WriteFileAtomically(caseFolder + "/vcg.kdx", vcg));
        return caseFolder;
    }

    static int RunTool(const std::string& caseFolder, const std::string& settings)
    {
        const std::string command =
            std::string("\"") + REANALYSE_CASE_PATH + "\" \"" + caseFolder + "\" 12 " + settings + " >/dev/null 2>&1";
        return std::system(command.c_str());
    }

    static std::map<std::string, std::string> Files(const std::string& caseFolder)
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(caseFolder)) {
            std::string bytes;
            EXPECT_EQ(ReadWholeFile(entry.path().string(), bytes, nullptr, size_t {64} << 20), FileReadResult::Ok);
            files[entry.path().filename().string()] = bytes;
        }
        return files;
    }

    TempFolder folder;

private:
    CLanguage m_language;
    std::string m_languageDir;
    std::string m_programFolder;
    int m_fcgCondition = 0;
};

std::string Demo(const std::string& name)
{
    std::string bytes;
    EXPECT_EQ(ReadWholeFile(std::string(PROGRAM_DIR) + "/" + name, bytes), FileReadResult::Ok);
    return bytes;
}

} // namespace

TEST_F(ReanalysisRoad, TheToolLeavesTheFilesTheProgramLeaves)
{
    // Twice the demo: long enough for the FCG spectra (16.4 s).
    const std::string ecg = Demo("Demo12.ecg") + Demo("Demo12.ecg");
    struct Row {
        const char* what;
        std::string vcg;
        int fcgFindings;
    };
    const Row rows[] = {{"Wilson leads, FCG findings on", std::string(), 1},
                        {"Wilson and Frank leads, FCG findings off", Demo("Demo.vcg"), 0}};
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string byTool = MakeCase("tool" + std::to_string(n), ecg, row.vcg);
        const std::string byProgram = MakeCase("program" + std::to_string(n), ecg, row.vcg);
        ++n;
        ASSERT_EQ(RunTool(byTool, "SetFcgCondition=" + std::to_string(row.fcgFindings)), 0);
        CSystemSettingStore::SetFcgCondition = row.fcgFindings;
        CCaliperSession session;
        ASSERT_TRUE(ReanalyseCase(session, MakeCasePaths(byProgram), row.vcg.empty() ? 10 : 11, AnalysisSettings {},
                                  InterpretationSettings {}, false));

        const auto tool = Files(byTool);
        const auto program = Files(byProgram);
        // The module results the Reanalyse command keeps up to date.
        for (const char* name : {"FcgParam.kdx", "hfe.kdx", "hrv.kdx", "qt.kdx", "DiagnoseW.kdx", "ecgpos.kdx"})
            EXPECT_EQ(tool.count(name), 1u) << name;
        EXPECT_EQ(tool.count("FcgDiag.kdx"), static_cast<size_t>(row.fcgFindings)) << "FcgDiag.kdx";
        if (!row.vcg.empty()) {
            for (const char* name : {"DiagnoseF.kdx", "vcgrpt.kdx", "vlp.kdx", "tvcg.kdx"})
                EXPECT_EQ(tool.count(name), 1u) << name;
        }
        ASSERT_EQ(tool.size(), program.size());
        for (const auto& [name, bytes] : program) {
            const auto it = tool.find(name);
            ASSERT_NE(it, tool.end()) << name;
            EXPECT_TRUE(it->second == bytes) << name << " differs";
        }
    }
}

namespace {

// Puts another writer's file in place the first time the analysis reports:
// the interleaving of a module run beside the re-analysis.
class OvertakingReporter : public CAnalysisReporter {
public:
    explicit OvertakingReporter(std::string caseFolder) : m_caseFolder(std::move(caseFolder)) {}
    void SetStatusText(const std::string&, const std::string&) override { Overtake(); }
    void SetProgressPos(int) override { Overtake(); }
    void Log(const std::string& line) override
    {
        logged.push_back(line);
        Overtake();
    }
    int overtaken = 0;
    std::vector<std::string> logged;

private:
    void Overtake()
    {
        if (overtaken > 0)
            return;
        ++overtaken;
        std::thread other([this] {
            EXPECT_TRUE(WriteCaseFileSet(MakeCasePaths(m_caseFolder), [](const CasePaths& staged) {
                return WriteFileAtomically(CaseFolderOf(staged) + "/remark.txt", "the other writer's");
            }));
        });
        other.join();
    }
    std::string m_caseFolder;
};

} // namespace

// A re-analysis beside a module_case loop failed with "the case folder ...
// was replaced while the work was done". Overtaken by another writer, the
// re-analysis starts again from the new state, and both land.
TEST_F(ReanalysisRoad, AReanalysisOvertakenByAnotherWriterStartsAgainAndBothLand)
{
    const std::string caseFolder = MakeCase("overtaken", Demo("Demo12.ecg"), std::string());
    OvertakingReporter reporter(caseFolder);
    CCaliperSession session;
    ASSERT_TRUE(ReanalyseCase(session, MakeCasePaths(caseFolder), 10, AnalysisSettings {}, InterpretationSettings {},
                              false, &reporter));
    EXPECT_EQ(reporter.overtaken, 1);
    const auto files = Files(caseFolder);
    ASSERT_EQ(files.count("remark.txt"), 1u);
    EXPECT_EQ(files.at("remark.txt"), "the other writer's");
    EXPECT_EQ(files.count("DiagnoseW.kdx"), 1u);
    EXPECT_EQ(files.count("qrs.kdx"), 1u);
    // The log said the new files were not put in place, though they were.
    bool startedAgain = false;
    for (const std::string& line : reporter.logged) {
        EXPECT_EQ(line.find("not put in place"), std::string::npos) << line;
        startedAgain = startedAgain || line.find("starts again") != std::string::npos;
    }
    EXPECT_TRUE(startedAgain);
}

// A case re-analysed after the pacemaker classification kept pacecls.kdx
// with the classes of the earlier beats (6 where the analysis found 7).
TEST_F(ReanalysisRoad, AReanalysisLeavesNoPacingClassesOfTheEarlierBeats)
{
    const std::string caseFolder = MakeCase("classified", Demo("Demo12.ecg"), std::string());
    // Six beats' classes, header as the file keeps it: length, 20, count,
    // lead, pulses.
    std::string earlier;
    const auto word = [&earlier](int32_t value) {
        for (int i = 0; i < 4; ++i)
            earlier.push_back(static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF));
    };
    for (const int32_t value : {20 + 6 * 8, 20, 6, 1, 6})
        word(value);
    for (int beat = 0; beat < 6; ++beat) {
        word(100 + 500 * beat);
        word(9);
    }
    ASSERT_TRUE(WriteFileAtomically(caseFolder + "/pacecls.kdx", earlier));
    CCaliperSession session;
    ASSERT_TRUE(
        ReanalyseCase(session, MakeCasePaths(caseFolder), 10, AnalysisSettings {}, InterpretationSettings {}, false));
    EXPECT_EQ(Files(caseFolder).count("pacecls.kdx"), 0u);
}
