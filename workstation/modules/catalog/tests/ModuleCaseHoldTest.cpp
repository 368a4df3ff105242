// The module pages and exports of a case read while another analysis is
// put in place: report_case's module page, aecg_case's export and quick
// print's module pages each hold the case folder for the whole read, so
// they wait for the exchange and judge and read the new analysis alone.

#include "platform/AtomicFile.h"
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/tests/support/CaseExchangeProbe.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/catalog/tests/support/ToolRun.h"
#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/report/CRasterSurface.h"
#include "workstation/reportpages/PrintContext.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

class ModuleCaseHold : public ::testing::Test {
protected:
    void SetUp() override
    {
        caseFolder = MakeAnalysedCase(folder, "0000001", 12);
        ASSERT_FALSE(caseFolder.empty());
    }

    // The next analysis, in the copy: its copy of the recording cut off
    // after two seconds, as a re-analysis killed part-way leaves it.
    static void CutTheCopy(const std::string& work)
    {
        const std::string copy = MakeCasePaths(work).filtered[kWilsonLeads];
        std::string whole;
        ASSERT_EQ(ReadWholeFile(copy, whole), FileReadResult::Ok);
        fs::remove(copy);
        ASSERT_TRUE(WriteFileAtomically(copy, whole.substr(0, 2 * 24000)));
    }

    TempFolder folder;
    std::string caseFolder;
};

} // namespace

// report_case judged the case whole, then drew its page from the copy an
// analysis put in place meanwhile.
TEST_F(ModuleCaseHold, ReportCaseJudgesAndDrawsTheAnalysisItWaitedFor)
{
    const std::string out = folder.Path() + "/page.pdf";
    ToolRun run;
    const CaseExchangeProbe probe = ReadDuringExchange(caseFolder, CutTheCopy, [&] {
        run = RunTool(REPORT_CASE_PATH, {caseFolder, "pmecg", out}, true);
    });
    EXPECT_TRUE(probe.Ok()) << "report_case read the case without holding its folder";
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.out.find("incomplete (tmpecg.kdx holds 48000 bytes"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(out));

    const ToolRun gone = RunTool(REPORT_CASE_PATH, {folder.Path() + "/0000002", "pmecg", out}, true);
    EXPECT_EQ(gone.status, 2);
    EXPECT_NE(gone.out.find("cannot open the case folder " + folder.Path() + "/0000002"), std::string::npos)
        << gone.out;
}

TEST_F(ModuleCaseHold, AecgCaseExportsTheAnalysisItWaitedFor)
{
    const std::string xml = folder.Path() + "/export.xml";
    ToolRun run;
    const CaseExchangeProbe probe = ReadDuringExchange(caseFolder, CutTheCopy, [&] {
        run = RunTool(AECG_CASE_PATH, {"export", caseFolder, xml}, true);
    });
    EXPECT_TRUE(probe.Ok()) << "aecg_case read the case without holding its folder";
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("incomplete (tmpecg.kdx holds 48000 bytes"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(xml));

    const ToolRun gone = RunTool(AECG_CASE_PATH, {"export", folder.Path() + "/0000002", xml}, true);
    EXPECT_EQ(gone.status, 1);
    EXPECT_NE(gone.out.find("cannot open the case folder " + folder.Path() + "/0000002"), std::string::npos)
        << gone.out;
}

// Quick print's module page asked its drawer for the page count and then
// for the page, each reading the case as it then was.
TEST_F(ModuleCaseHold, QuickPrintsModulePageCountsAndDrawsOneState)
{
    const std::string state = "state.txt";
    ASSERT_TRUE(WriteFileAtomically(caseFolder + "/" + state, "old"));
    auto registry = std::make_shared<CModuleRegistry>();
    RegisterModuleEntries(*registry);
    std::string kind;
    int slot = -1;
    for (const ModuleDescriptor& module : registry->Modules())
        for (const ModuleReportPart& part : module.parts)
            if (slot < 0 && part.quickPrintSlot >= 0 && !part.pageKind.empty() && registry->PageDrawer(part.pageKind)) {
                kind = part.pageKind;
                slot = part.quickPrintSlot;
            }
    ASSERT_GE(slot, 0);
    // A drawer that reads the case's file for the count and for the page.
    std::vector<std::string> seen;
    const auto read = [&](const ModuleCaseSource& source) {
        std::string text;
        ReadWholeFile(source.caseFolder + "/" + state, text);
        seen.push_back(text);
    };
    ASSERT_TRUE(registry->SetPageDrawer(kind, {[&](const ModuleCaseSource& source) {
                                                   read(source);
                                                   return 1;
                                               },
                                               [&](CReportDC&, const ReportRect&, const ModuleCaseSource& source, int) {
                                                   read(source);
                                                   return true;
                                               }}));
    const QuickPrintModulePages pages = ModuleQuickPrintPages(registry);
    PrintContext context = PrintContextFromStore();
    context.caseFolder = caseFolder;
    bool drawn = false;
    const CaseExchangeProbe probe = ReadDuringExchange(
        caseFolder,
        [&](const std::string& work) {
            fs::remove(work + "/" + state);
            ASSERT_TRUE(WriteFileAtomically(work + "/" + state, "new"));
        },
        [&] {
            CRasterSurface dc;
            ASSERT_TRUE(dc.Create(100, 140));
            drawn = pages.draw(dc, ReportRect {0, 0, 4950, 7008}, slot, context, 12);
        });
    EXPECT_TRUE(probe.Ok()) << "quick print drew a module page without holding the case folder";
    EXPECT_TRUE(drawn);
    EXPECT_EQ(seen, (std::vector<std::string> {"new", "new"}));

    context.caseFolder = folder.Path() + "/0000002";
    seen.clear();
    CRasterSurface dc;
    ASSERT_TRUE(dc.Create(100, 140));
    EXPECT_FALSE(pages.draw(dc, ReportRect {0, 0, 4950, 7008}, slot, context, 12));
    EXPECT_TRUE(seen.empty());
}
