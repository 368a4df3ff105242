// A re-analysis that cannot finish leaves the case analysed before as it
// was, and the review refuses what an analysis cut off left short instead
// of showing a part of the recording under the old conclusion.
#include "platform/AtomicFile.h"
#include "workstation/review/CaliperSession.h"
#include "workstation/review/ReviewModel.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <gtest/gtest.h>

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
        if (entry.is_regular_file()) {
            EXPECT_EQ(ReadWholeFile(entry.path().string(), bytes, nullptr, size_t {64} << 20), FileReadResult::Ok);
        }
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

// The re-analysis of these tests differs from the driver's: no EMG filter,
// so every analysis file it writes differs from the earlier ones.
AnalysisSettings OtherSettings()
{
    AnalysisSettings settings;
    settings.FilterEMG = 0;
    return settings;
}

} // namespace

TEST(CutOffAnalysis, AReanalysisThatCannotWriteAFileLeavesTheCaseAsItWas)
{
    TempFolder folder;
    const std::string caseFolder = MakeAnalysedCase(folder, "0000001", 12);
    ASSERT_FALSE(caseFolder.empty());
    const CasePaths paths = MakeCasePaths(caseFolder);
    // A folder where the HFECG result goes: the last files of the run fail.
    ASSERT_TRUE(fs::remove(paths.hfe));
    fs::create_directories(paths.hfe + "/in the way");
    const Files before = FolderFiles(caseFolder);

    CCaliperSession session;
    EXPECT_FALSE(ReanalyseCase(session, paths, 10, OtherSettings(), InterpretationSettings {}, false));
    // Named as the case's own file.
    EXPECT_EQ(session.SaveFailures(), std::vector<std::string> {paths.hfe});
    EXPECT_TRUE(FolderFiles(caseFolder) == before);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string> {"0000001"}); // no working copy left

    // With room for every file the new analysis takes the case's place whole.
    fs::remove_all(paths.hfe);
    ASSERT_TRUE(ReanalyseCase(session, paths, 10, OtherSettings(), InterpretationSettings {}, false));
    const Files after = FolderFiles(caseFolder);
    for (const char* name : {"tmpecg.kdx", "tmpqrs.kdx", "qrs.kdx", "DiagnoseW.kdx", "hfe.kdx", "ecgpos.kdx"})
        EXPECT_EQ(after.count(name), 1u) << name;
    EXPECT_NE(after.at("tmpecg.kdx"), before.at("tmpecg.kdx"));
    EXPECT_NE(after.at("DiagnoseW.kdx"), before.at("DiagnoseW.kdx"));
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string> {"0000001"});
}

// A session that ends without Close or Confirm (a run cut off in the
// process) leaves the case as it was; Close alone keeps what opening wrote,
// as Cancel keeps it.
TEST(CutOffAnalysis, ASessionEndedPartWayLeavesTheCaseAsItWas)
{
    TempFolder folder;
    const std::string caseFolder = MakeAnalysedCase(folder, "0000002", 12);
    ASSERT_FALSE(caseFolder.empty());
    const CasePaths paths = MakeCasePaths(caseFolder);
    const Files before = FolderFiles(caseFolder);
    {
        CCaliperSession session;
        ASSERT_TRUE(session.Open(paths, 10, OtherSettings(), InterpretationSettings {}));
        ASSERT_TRUE(session.HasWilson());
        EXPECT_TRUE(FolderFiles(caseFolder) == before);
    }
    EXPECT_TRUE(FolderFiles(caseFolder) == before);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string> {"0000002"});

    CCaliperSession session;
    ASSERT_TRUE(session.Open(paths, 10, OtherSettings(), InterpretationSettings {}));
    session.Close();
    const Files cancelled = FolderFiles(caseFolder);
    EXPECT_NE(cancelled.at("tmpecg.kdx"), before.at("tmpecg.kdx"));
    EXPECT_NE(cancelled.at("tmpqrs.kdx"), before.at("tmpqrs.kdx"));
    EXPECT_EQ(cancelled.at("DiagnoseW.kdx"), before.at("DiagnoseW.kdx"));
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string> {"0000002"});
}

TEST(CutOffAnalysis, TheReviewRefusesFilesACutOffAnalysisLeftShort)
{
    TempFolder folder;
    const std::string caseFolder = MakeAnalysedCase(folder, "0000003", 12);
    ASSERT_FALSE(caseFolder.empty());
    const CasePaths paths = MakeCasePaths(caseFolder);
    CReviewModel model;
    ASSERT_TRUE(model.Open(paths, 12, ReviewSettings {}));
    EXPECT_EQ(model.AnalysisCut(), "");

    std::string copy, index;
    ASSERT_EQ(ReadWholeFile(paths.filtered[0], copy), FileReadResult::Ok);
    ASSERT_EQ(ReadWholeFile(paths.beatIndex[0], index), FileReadResult::Ok);
    struct Case {
        const char* what;
        std::string copy, index;
        const char* named;
    } cases[] = {
        // What a kill left: whole blocks of the copy, part of the recording.
        {"the copy cut after 4 of its blocks", copy.substr(0, 4 * 24000), index, "tmpecg.kdx"},
        {"the copy cut mid-block", copy.substr(0, copy.size() - 1000), index, "tmpecg.kdx"},
        {"the beat index cut mid-entry", copy, index.substr(0, index.size() - 5), "tmpqrs.kdx"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFileAtomically(paths.filtered[0], c.copy));
        ASSERT_TRUE(WriteFileAtomically(paths.beatIndex[0], c.index));
        CReviewModel cut;
        EXPECT_FALSE(cut.Open(paths, 12, ReviewSettings {})) << c.what;
        EXPECT_NE(cut.AnalysisCut().find(c.named), std::string::npos) << c.what << ": " << cut.AnalysisCut();
    }
}
