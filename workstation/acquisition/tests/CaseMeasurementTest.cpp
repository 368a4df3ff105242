// The measurement after a recording writes the case's analysis files whole
// or not at all: a write that fails leaves the recorded case as it was, to
// be analysed again when it is opened, never with a part of the analysis.
#include "workstation/acquisition/CaseMeasurement.h"

#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "platform/tests/TempFolder.h"
#include "workstation/analysis/AnalysisFileCheck.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

Files FolderFiles(const std::string& folder)
{
    Files files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string bytes = "<folder>";
        if (entry.is_regular_file())
            EXPECT_EQ(ReadWholeFile(entry.path().string(), bytes, nullptr, size_t {64} << 20), FileReadResult::Ok);
        files[entry.path().filename().string()] = bytes;
    }
    return files;
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// The program log of the measurement goes to the test's own folder.
class CaseMeasurementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_programFolder = GetProgramFolder();
        SetProgramFolder(m_program.Path());
    }
    void TearDown() override { SetProgramFolder(m_programFolder); }

    TempFolder m_program;
    TempFolder m_archive;

private:
    std::string m_programFolder;
};

} // namespace

TEST_F(CaseMeasurementTest, ARecordedCaseIsMeasuredWholeOrNotAtAll)
{
    const std::string caseFolder = m_archive / "0000001";
    fs::create_directories(caseFolder);
    fs::copy_file(std::string(PROGRAM_DIR) + "/Demo12.ecg", caseFolder + "/ecg.kdx");
    const CasePaths paths = MakeCasePaths(caseFolder);
    // A folder where the diagnosis file goes: the run's last write fails.
    fs::create_directories(paths.diagnose[kWilsonLeads] + "/in the way");
    const Files before = FolderFiles(caseFolder);

    EXPECT_FALSE(MeasureRecordedCase(caseFolder, 12, false, AnalysisSettings {}, InterpretationSettings {}));
    EXPECT_TRUE(FolderFiles(caseFolder) == before);
    EXPECT_EQ(Names(m_archive.Path()), std::vector<std::string> {"0000001"}); // no working copy left

    fs::remove_all(paths.diagnose[kWilsonLeads]);
    ASSERT_TRUE(MeasureRecordedCase(caseFolder, 12, false, AnalysisSettings {}, InterpretationSettings {}));
    for (const std::string* path : {&paths.filtered[0], &paths.beatIndex[0], &paths.beats[0], &paths.summary[0],
                                    &paths.diagnose[0], &paths.pace[0]})
        EXPECT_TRUE(fs::is_regular_file(*path)) << *path;
    EXPECT_EQ(CutAnalysisFile(paths, kWilsonLeads, 12), "");
    EXPECT_EQ(Names(m_archive.Path()), std::vector<std::string> {"0000001"});
}

// The measurement after a recording that could not save its files said
// only "did not complete" in the program log. Its caller is told the case's
// file that could not be written and why.
TEST_F(CaseMeasurementTest, AMeasurementThatCannotBeSavedNamesTheCasesFileAndWhy)
{
    const std::string caseFolder = m_archive / "0000001";
    fs::create_directories(caseFolder);
    fs::copy_file(std::string(PROGRAM_DIR) + "/Demo12.ecg", caseFolder + "/ecg.kdx");
    const CasePaths paths = MakeCasePaths(caseFolder);
    fs::create_directories(paths.diagnose[kWilsonLeads] + "/in the way");
    std::string why;
    EXPECT_FALSE(MeasureRecordedCase(caseFolder, 12, false, AnalysisSettings {}, InterpretationSettings {}, &why));
    EXPECT_NE(why.find("cannot write " + paths.diagnose[kWilsonLeads] + ": " + std::strerror(EISDIR)),
              std::string::npos)
        << why;
    EXPECT_EQ(why.find("~analysis"), std::string::npos) << why;
}
