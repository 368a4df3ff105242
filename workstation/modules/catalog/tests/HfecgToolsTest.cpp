// report_case hfcg and module_case hfecg on analysed demo cases whose HFECG
// marks are set through the module's result: the page count by the lead
// count, the pictures, and the printed counts, beat, gain and conclusion.
#include "platform/tests/TempFolder.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/catalog/tests/support/ToolRun.h"
#include "workstation/modules/spectral/HfeResult.h"
#include "workstation/report/PictureFile.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Notching in II and aVF of beat 2, beading in V2 of beat 1; beat 2 shown
// at 40 mm/mV.
void MarkCase(const std::string& caseFolder, int leads)
{
    CHfeResult result(leads, MakeCasePaths(caseFolder));
    ASSERT_EQ(result.Load(), 1);
    ASSERT_GT(result.GetBeatCount(), 2);
    ASSERT_EQ(result.ToggleMark(2, 1, HFE_MARK_NOTCHING), 1);
    ASSERT_EQ(result.ToggleMark(2, 5, HFE_MARK_NOTCHING), 1);
    ASSERT_EQ(result.ToggleMark(1, 7, HFE_MARK_BEADING), 1);
    result.SetCurrentBeat(2);
    result.SetGainIndex(3);
    ASSERT_EQ(result.Save("Notching in II and aVF."), 1);
}

} // namespace

TEST(HfecgTools, ModuleCasePrintsTheMarksAndReportCaseDrawsThePages)
{
    TempFolder folder;
    const std::string twelve = MakeAnalysedCase(folder, "0000012", 12);
    const std::string eighteen = MakeAnalysedCase(folder, "0000018", 18);
    ASSERT_FALSE(twelve.empty());
    ASSERT_FALSE(eighteen.empty());

    // Without a result (the re-analysis keeps an empty one): nothing to
    // print, and nothing written.
    fs::remove(twelve + "/hfe.kdx");
    fs::remove(eighteen + "/hfe.kdx");
    EXPECT_EQ(RunTool(MODULE_CASE_PATH, {twelve, "hfecg"}).status, 2);
    EXPECT_FALSE(fs::exists(twelve + "/hfe.kdx"));

    MarkCase(twelve, 12);
    MarkCase(eighteen, 18);
    const ToolRun values = RunTool(MODULE_CASE_PATH, {twelve, "hfecg"});
    EXPECT_EQ(values.status, 0);
    for (const char* line : {"\ncurrent_beat=2\n", "\ngain_mm_per_mV=40\n", "\nnotching=2\n", "\nslurring=0\n",
                             "\nbeading=1\n", "\nmarked_beats=2\n", "\nconclusion_bytes=23\n"})
        EXPECT_NE(values.out.find(line), std::string::npos) << line << values.out;
    EXPECT_EQ(RunTool(MODULE_CASE_PATH, {eighteen, "hfecg", "Leads=18"}).status, 0);
    // A result of 18 leads is not read as 12.
    EXPECT_EQ(RunTool(MODULE_CASE_PATH, {eighteen, "hfecg"}).status, 2);

    fs::create_directories(ARTIFACT_DIR);
    const std::string png = std::string(ARTIFACT_DIR) + "/hfecg-page-12.png";
    const ToolRun page = RunTool(REPORT_CASE_PATH, {twelve, "hfcg", png, "Dpi=100"});
    EXPECT_EQ(page.status, 0);
    EXPECT_EQ(page.out, "Pages=1 Kind=hfcg\n");
    RgbImage picture;
    ASSERT_TRUE(LoadPictureFile(png, picture));
    EXPECT_EQ(picture.width, 825); // A4 at 100 dots per inch
    EXPECT_EQ(picture.height, 1168);

    const std::string pdf = folder.Path() + "/hfcg18.pdf";
    EXPECT_EQ(RunTool(REPORT_CASE_PATH, {eighteen, "hfcg", pdf, "Leads=18"}).out, "Pages=2 Kind=hfcg\n");
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_EQ(RunTool(REPORT_CASE_PATH,
                      {eighteen, "hfcg", std::string(ARTIFACT_DIR) + "/hfecg-page-18a.png", "Leads=18", "Dpi=100"})
                  .status,
              0);
}
