// report_case and module_case on a demo case, as programs without a
// display: the module pages that exist are written, the ones that do not
// yet are refused with their own exit status, and module_case prints the
// case's summary and the module's lines.
#include "platform/AtomicFile.h"
#include "platform/tests/TempFolder.h"
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/catalog/tests/support/ToolRun.h"
#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/report/PictureFile.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

class ModuleTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        caseFolder = MakeAnalysedCase(folder, "0000001", 12);
        ASSERT_FALSE(caseFolder.empty());
    }

    TempFolder folder;
    std::string caseFolder;
};

} // namespace

TEST(ModuleCatalog, TheEntriesRegisterThePagesThatExist)
{
    CModuleRegistry registry;
    RegisterModuleEntries(registry);
    for (const char* kind : {"twa", "pmecg", "tvcg"})
        EXPECT_NE(registry.PageDrawer(kind), nullptr) << kind;
}

TEST_F(ModuleTools, ReportCaseWritesTheModulePagesThatExist)
{
    const std::string png = folder.Path() + "/twa.png";
    const ToolRun twa = RunTool(REPORT_CASE_PATH, {caseFolder, "twa", png});
    EXPECT_EQ(twa.status, 0);
    EXPECT_EQ(twa.out, "Pages=1 Kind=twa\n");
    RgbImage page;
    ASSERT_TRUE(LoadPictureFile(png, page));
    // A4 at 300 dots per inch, and blank: the T-wave alternans page.
    EXPECT_EQ(page.width, 2475);
    EXPECT_EQ(page.height, 3504);
    EXPECT_TRUE(std::all_of(page.pixels.begin(), page.pixels.end(), [](uint8_t v) { return v == 255; }));

    const std::string pdf = folder.Path() + "/pmecg.pdf";
    EXPECT_EQ(RunTool(REPORT_CASE_PATH, {caseFolder, "pmecg", pdf}).status, 0);
    std::string data;
    ASSERT_EQ(ReadWholeFile(pdf, data), FileReadResult::Ok);
    EXPECT_EQ(data.rfind("%PDF", 0), 0u);
    fs::create_directories(ARTIFACT_DIR);
    EXPECT_EQ(RunTool(REPORT_CASE_PATH, {caseFolder, "pmecg", std::string(ARTIFACT_DIR) + "/pmecg-page.png", "Dpi=100"})
                  .status,
              0);
}

TEST_F(ModuleTools, ReportCaseRefusesWhatIsNotThere)
{
    const std::string out = folder.Path() + "/page.pdf";
    // A page kind whose module has not added its page yet, while there is one.
    CModuleRegistry registry;
    RegisterModuleEntries(registry);
    for (const std::string& kind : registry.PageKinds()) {
        if (registry.PageDrawer(kind) != nullptr)
            continue;
        EXPECT_EQ(RunTool(REPORT_CASE_PATH, {caseFolder, kind, out}).status, 3) << kind;
        EXPECT_FALSE(fs::exists(out));
        break;
    }
    EXPECT_EQ(RunTool(REPORT_CASE_PATH, {caseFolder, "xyz", out}).status, 1);
    EXPECT_EQ(RunTool(REPORT_CASE_PATH, {caseFolder, "twa", out, "Leads=13"}).status, 1);
    EXPECT_EQ(RunTool(REPORT_CASE_PATH, {caseFolder, "twa", folder.Path() + "/twa.txt"}).status, 1);
}

TEST_F(ModuleTools, ModuleCasePrintsTheSummaryAndTheModulesLines)
{
    // The beat count, independently: the beat file's records.
    const size_t beats = fs::file_size(caseFolder + "/qrs.kdx") / 504;
    const ToolRun twa = RunTool(MODULE_CASE_PATH, {caseFolder, "twa"});
    EXPECT_EQ(twa.status, 0);
    EXPECT_EQ(twa.out.rfind("module=twa\ncase_beats=" + std::to_string(beats) + "\n", 0), 0u) << twa.out;
    EXPECT_NE(twa.out.find("\ncase_mean_heart_rate_bpm="), std::string::npos);
    EXPECT_NE(twa.out.find("\nresults=none\n"), std::string::npos);

    // HRV: the engine's measures after the summary, each name once.
    const ToolRun hrv = RunTool(MODULE_CASE_PATH, {caseFolder, "hrv"});
    EXPECT_EQ(hrv.status, 0);
    for (const char* name : {"\nNN_count=", "\nSDNN_ms=", "\nRMSSD_ms=", "\nLF_HF="}) {
        const size_t at = hrv.out.find(name);
        EXPECT_NE(at, std::string::npos) << name;
        EXPECT_EQ(hrv.out.find(name, at + 1), std::string::npos) << name;
    }
    const ToolRun qt = RunTool(MODULE_CASE_PATH, {caseFolder, "qt"});
    EXPECT_EQ(qt.status, 0);
    for (const char* name : {"\nQTd_ms=", "\nQTcd_ms=", "\nQTmax_ms=", "\nQTmin_ms=", "\nbeats_used="})
        EXPECT_NE(qt.out.find(name), std::string::npos) << name;
    EXPECT_EQ(RunTool(MODULE_CASE_PATH, {caseFolder, "ecg"}).status, 1);
    EXPECT_EQ(RunTool(MODULE_CASE_PATH, {caseFolder, "twa", "Leads=14"}).status, 1);
    fs::create_directories(folder.Path() + "/empty");
    EXPECT_EQ(RunTool(MODULE_CASE_PATH, {folder.Path() + "/empty", "twa"}).status, 2);
}
