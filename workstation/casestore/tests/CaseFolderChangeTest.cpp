// What replaced the state of a case folder a reader opened is told by what
// the store records in the folder now: another analysis, a restore, a
// download again, or the folder's removal. A window said "analysed again"
// of a case restored from its archive.

#include "platform/AtomicFile.h"
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/CaseArchiveTransfer.h"
#include "workstation/casestore/CaseFolderChange.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct CaseFolderChangeTest : ::testing::Test {
    TempFolder temp;
    std::string archive = temp.Path() + "/Archive";
    std::string folder = archive + "/0000007";

    void SetUp() override { MakeCase(folder, "first beats"); }

    static void MakeCase(const std::string& at, const std::string& beats)
    {
        ASSERT_TRUE(MakeDirectoryPath(at));
        ASSERT_TRUE(WriteFileAtomically(at + "/" + CaseMember::kRaw[kWilsonLeads], "recording"));
        ASSERT_TRUE(WriteFileAtomically(at + "/" + CaseMember::kBeats[kWilsonLeads], beats));
    }
    // The recording and the beats, opened as the review opens them.
    void OpenSet(CCaseFileSet& set) const
    {
        const CasePaths paths = MakeCasePaths(folder);
        ASSERT_TRUE(set.Open({paths.raw[kWilsonLeads], paths.beats[kWilsonLeads]}));
    }
    // A re-analysis: the beats made anew on a copy put in place.
    void Analyse(const std::string& beats) const
    {
        std::string error;
        ASSERT_TRUE(DoStagedWork(
            folder, kAnalysisStageKind,
            [&](const CStagedCaseFolder& stage, std::string&) {
                return WriteFileAtomically(stage.Paths().beats[kWilsonLeads], beats);
            },
            &error))
            << error;
    }
    // A folder made whole elsewhere put in the case's place.
    void Replace(const std::string& by) const
    {
        const std::string made = temp.Path() + "/made";
        MakeCase(made, "beats of " + by);
        ASSERT_TRUE(PutCaseFolderInPlace(made, folder, temp.Path() + "/aside", by));
        fs::remove_all(temp.Path() + "/aside");
    }
};

} // namespace

TEST_F(CaseFolderChangeTest, EachReplacementIsToldForWhatItWas)
{
    const struct {
        const char* what;
        std::function<void(const CaseFolderChangeTest&)> change;
        CaseFolderChange told;
    } cases[] = {
        {"nothing", [](const CaseFolderChangeTest&) {}, CaseFolderChange::None},
        {"another analysis", [](const CaseFolderChangeTest& t) { t.Analyse("second beats"); },
         CaseFolderChange::Analysed},
        {"a restore", [](const CaseFolderChangeTest& t) { t.Replace(kReplacedByRestore); }, CaseFolderChange::Restored},
        {"a download again", [](const CaseFolderChangeTest& t) { t.Replace(kReplacedByDownload); },
         CaseFolderChange::Downloaded},
        {"a restore, then an analysis of it",
         [](const CaseFolderChangeTest& t) {
             t.Replace(kReplacedByRestore);
             t.Analyse("beats of the restored case");
         },
         CaseFolderChange::Analysed},
        {"the folder removed", [](const CaseFolderChangeTest& t) { fs::remove_all(t.folder); },
         CaseFolderChange::Removed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        MakeCase(folder, "first beats");
        CCaseFileSet opened;
        ASSERT_NO_FATAL_FAILURE(OpenSet(opened));
        c.change(*this);
        EXPECT_EQ(ChangeSinceOpened(opened, folder), c.told);
    }
}

// A window that opened the restored state sees it unchanged; work that
// changes nothing keeps the record of the restore, work that changes a file
// drops it.
TEST_F(CaseFolderChangeTest, TheRecordStaysWithTheStateItTellsOf)
{
    Replace(kReplacedByRestore);
    const std::string marker = folder + "/" + kReplacedMarker;
    ASSERT_TRUE(PathExists(marker));
    CCaseFileSet opened;
    ASSERT_NO_FATAL_FAILURE(OpenSet(opened));
    EXPECT_EQ(ChangeSinceOpened(opened, folder), CaseFolderChange::None);

    std::string error;
    ASSERT_TRUE(DoStagedWork(
        folder, kAnalysisStageKind, [](const CStagedCaseFolder&, std::string&) { return true; }, &error))
        << error;
    EXPECT_TRUE(PathExists(marker)) << "work that changed nothing dropped the record";
    EXPECT_EQ(ChangeSinceOpened(opened, folder), CaseFolderChange::None);

    Analyse("new beats");
    EXPECT_FALSE(PathExists(marker));
    EXPECT_EQ(ChangeSinceOpened(opened, folder), CaseFolderChange::Analysed);
}

// The record goes in with the folder, never into a case's archive.
TEST_F(CaseFolderChangeTest, TheRecordIsNoMemberOfTheCasesArchive)
{
    Replace(kReplacedByRestore);
    const std::vector<std::string> members = CaseArchiveFiles(folder);
    EXPECT_EQ(std::count(members.begin(), members.end(), std::string(kReplacedMarker)), 0);
    EXPECT_EQ(members.size(), 2u);
}
