// The VCG module through the developer tools on an analysed Frank-lead
// case: report_case draws the whole-report page without writing anything
// into the case (the page of a quick print never changes it), and
// module_case prints the loop parameters of the case's averaged beat.
#include "platform/AtomicFile.h"
#include "platform/tests/TempFolder.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/catalog/tests/support/ToolRun.h"
#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/modules/vector/CCalcVcgPara.h"
#include "workstation/modules/vector/VcgParam.h"
#include "workstation/report/PictureFile.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// Every file of the folder with its bytes.
std::map<std::string, std::string> FolderBytes(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string data;
        ReadWholeFile(entry.path().string(), data);
        files[entry.path().filename().string()] = data;
    }
    return files;
}

std::map<std::string, std::string> Lines(const std::string& out)
{
    std::map<std::string, std::string> values;
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (const size_t eq = line.find('='); eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return values;
}

class VcgTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        caseFolder = MakeAnalysedCase(folder, "0000001", 12, true);
        ASSERT_FALSE(caseFolder.empty());
        ASSERT_TRUE(fs::exists(MakeCasePaths(caseFolder).diagnose[kFrankLeads]));
        // The re-analysis keeps a VCG result; the tools must do without one.
        fs::remove(caseFolder + "/vcgrpt.kdx");
    }

    TempFolder folder;
    std::string caseFolder;
};

} // namespace

TEST(VcgEntry, RegistersItsPageAndResults)
{
    CModuleRegistry registry;
    RegisterModuleEntries(registry);
    EXPECT_NE(registry.PageDrawer("vcg"), nullptr);
    EXPECT_NE(registry.Results(kModuleVcg), nullptr);
}

TEST_F(VcgTools, ReportCaseDrawsTheWholeReportAndLeavesTheCaseAsItWas)
{
    const auto before = FolderBytes(caseFolder);
    ASSERT_EQ(before.count("vcgrpt.kdx"), 0u);
    fs::create_directories(ARTIFACT_DIR);
    const std::string png = std::string(ARTIFACT_DIR) + "/vcg-page.png";
    const ToolRun picture = RunTool(REPORT_CASE_PATH, {caseFolder, "vcg", png, "Dpi=100"});
    EXPECT_EQ(picture.status, 0);
    EXPECT_EQ(picture.out, "Pages=1 Kind=vcg\n");
    RgbImage page;
    ASSERT_TRUE(LoadPictureFile(png, page));
    EXPECT_EQ(page.width, 825); // the A4 page of 4950 units of 1/600 inch at 100 dots per inch
    // Loops, waves and tables put black on the page well beyond the frame.
    size_t dark = 0;
    for (size_t i = 0; i + 2 < page.pixels.size(); i += 3)
        dark += page.pixels[i] < 64 && page.pixels[i + 1] < 64 && page.pixels[i + 2] < 64;
    EXPECT_GT(dark, 20000u);

    const std::string pdf = folder.Path() + "/vcg.pdf";
    EXPECT_EQ(RunTool(REPORT_CASE_PATH, {caseFolder, "vcg", pdf}).status, 0);
    std::string data;
    ASSERT_EQ(ReadWholeFile(pdf, data), FileReadResult::Ok);
    EXPECT_EQ(data.rfind("%PDF", 0), 0u);
    // Neither output wrote into the case (no vcgrpt.kdx, nothing changed).
    EXPECT_EQ(FolderBytes(caseFolder), before);
}

TEST_F(VcgTools, ModuleCasePrintsTheLoopParametersOfTheCasesBeat)
{
    const ToolRun run = RunTool(MODULE_CASE_PATH, {caseFolder, "vcg"});
    ASSERT_EQ(run.status, 0) << run.out;
    const auto values = Lines(run.out);
    EXPECT_EQ(values.at("module"), "vcg");
    // The record of the beat, computed here by the loop calculation itself.
    CCalcVcgPara calc(3, MakeCasePaths(caseFolder));
    calc.Calculate(false);
    ASSERT_GT(calc.GetSampleCount(), 0);
    VCG_PARAM p;
    calc.GetParams(&p);
    EXPECT_EQ(values.at("beat_samples"), std::to_string(calc.GetSampleCount()));
    EXPECT_NEAR(std::stod(values.at("QRS_max_uV")), 1000.0 * p.fQrsMax[0], 0.51);
    EXPECT_NEAR(std::stod(values.at("T_max_uV")), 1000.0 * p.fTMax[0], 0.51);
    EXPECT_NEAR(std::stod(values.at("QRS_frontal_deg")), p.fQrsMaxAngle[0], 0.051);
    EXPECT_NEAR(std::stod(values.at("QRS_T_angle_deg")), p.fQrsTAngle[0], 0.051);
    EXPECT_NEAR(std::stod(values.at("QRS_max_horizontal_uV")), 1000.0 * p.fQrsMax[2], 0.51);
    // A plausible adult beat: a QRS loop of a few hundred microvolts or more.
    EXPECT_GT(std::stod(values.at("QRS_max_uV")), 300);
    // module_case writes nothing either.
    EXPECT_FALSE(fs::exists(caseFolder + "/vcgrpt.kdx"));
}

// A DiagnoseF.kdx that is there but holds no whole beat counts as none: the
// Frank leads are analysed again from the recording, as for a case never
// analysed for them, instead of n/a for every value with exit status 0.
// The case keeps the damaged file as it was.
TEST_F(VcgTools, ModuleCaseAnalysesAgainForADamagedDiagnosisFile)
{
    const std::string diagnosis = MakeCasePaths(caseFolder).diagnose[kFrankLeads];
    const ToolRun intact = RunTool(MODULE_CASE_PATH, {caseFolder, "vcg"});
    ASSERT_EQ(intact.status, 0);
    ASSERT_EQ(Lines(intact.out).at("beat_samples"), "1000");
    std::string whole;
    ASSERT_EQ(ReadWholeFile(diagnosis, whole), FileReadResult::Ok);
    const struct {
        const char* what;
        std::string bytes; // none: a folder in its place
        bool folder;
    } damages[] = {
        {"empty", "", false},
        {"cut inside the beat", whole.substr(0, 3000), false},
        {"cut before the global measures", whole.substr(0, 12 + 6000 + 200), false},
        {"a folder", "", true},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        fs::remove_all(diagnosis);
        if (d.folder)
            fs::create_directories(diagnosis + "/inside");
        else
            ASSERT_TRUE(WriteFileAtomically(diagnosis, d.bytes));
        const ToolRun run = RunTool(MODULE_CASE_PATH, {caseFolder, "vcg"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, intact.out);
        if (d.folder) {
            EXPECT_TRUE(fs::is_directory(diagnosis + "/inside"));
        } else {
            std::string after;
            ASSERT_EQ(ReadWholeFile(diagnosis, after), FileReadResult::Ok);
            EXPECT_EQ(after, d.bytes);
        }
    }
}
