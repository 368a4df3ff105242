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

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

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

namespace {

// What a case folder holds, down to each file's identity and time: a file
// written, replaced or made shows.
std::map<std::string, std::tuple<uintmax_t, uintmax_t, long long>> FolderState(const std::string& folder)
{
    std::map<std::string, std::tuple<uintmax_t, uintmax_t, long long>> state;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) == 0)
            state[entry.path().filename().string()] = {st.st_ino, static_cast<uintmax_t>(st.st_size),
                                                       static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL +
                                                           st.st_mtim.tv_nsec};
    }
    return state;
}

} // namespace

// report_case saecg and hfcg on an analysed Frank case whose vlp.kdx and
// hfe.kdx were removed wrote both files back into the case, and quick
// print did the same: a print changed the case it was asked only to show
// (once by holding the folder, later through a stage before the page).
// Every module page, through every road that prints it, reads the case and
// writes nothing into it, whatever the module's own files are; what the
// module would make first (the default beat selection, the empty or
// recovered HFECG result) is computed for the page and stays in memory.
TEST_F(ModuleCaseHold, PrintingAModulePageReadsAndWritesNothingIntoTheCase)
{
    fs::remove_all(caseFolder);
    caseFolder = MakeAnalysedCase(folder, "0000001", 12, true);
    ASSERT_FALSE(caseFolder.empty());
    const std::string pristine = folder.Path() + "/pristine";
    fs::copy(caseFolder, pristine);
    auto registry = std::make_shared<CModuleRegistry>();
    RegisterModuleEntries(*registry);
    PrintContext context = PrintContextFromStore();
    context.caseFolder = caseFolder;
    context.currentCase.CaseID = "0000001";
    context.currentCase.SampleFasion = "11"; // 12 Wilson leads and the Frank leads

    const struct Moment {
        const char* name;
        std::function<void()> make;
    } moments[] = {
        {"as analysed", [] {}},
        {"the module files removed",
         [&] {
             for (const char* name : {"vlp.kdx", "hfe.kdx"})
                 fs::remove(caseFolder + "/" + name);
         }},
        {"a stale HFECG result",
         [&] { ASSERT_TRUE(WriteFileAtomically(caseFolder + "/hfe.kdx", std::string(100, '\x07'))); }},
    };
    const struct Road {
        const char* name;
        // Prints the page of `kind` (a module's part); results: whether it was drawn.
        std::function<bool(const std::string& kind, const ModuleDescriptor& module, int part)> print;
    } roads[] = {
        {"the page's drawer, as a window's report draws it",
         [&](const std::string& kind, const ModuleDescriptor& module, int) {
             const ModulePageDrawer* drawer = registry->PageDrawer(kind);
             ModuleCaseSource source;
             source.caseFolder = caseFolder;
             source.leadCount = module.Frank() ? 3 : 12;
             source.context = context;
             CRasterSurface dc;
             EXPECT_TRUE(dc.Create(100, 140));
             bool drawn = true;
             const int count = drawer->pages ? drawer->pages(source) : 1;
             for (int index = 0; index < count; ++index)
                 drawn = drawer->draw(dc, ReportRect {0, 0, 4950, 7008}, source, index) && drawn;
             return drawn;
         }},
        {"report_case",
         [&](const std::string& kind, const ModuleDescriptor&, int) {
             const std::string out = folder.Path() + "/page.png";
             const ToolRun run = RunTool(REPORT_CASE_PATH, {caseFolder, kind, out, "Dpi=50"}, true);
             fs::remove(out);
             return run.status == 0;
         }},
        {"Quick Print",
         [&](const std::string&, const ModuleDescriptor& module, int part) {
             const int slot = module.parts[static_cast<size_t>(part)].quickPrintSlot;
             if (slot < 0)
                 return true; // quick print has no row of it
             QuickPrintCase qcase;
             qcase.caseFolder = caseFolder;
             qcase.info = context.currentCase;
             qcase.pages = context;
             qcase.modules = ModuleQuickPrintPages(registry);
             QuickPrintRequest request;
             request.copies[slot] = 1;
             QuickPrintOutcome outcome;
             std::string error;
             return RunQuickPrint(request, kQuickPreview, qcase, {}, outcome, error) && outcome.missingSlots.empty();
         }},
    };
    int printed = 0;
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        for (const std::string& kind : registry->PageKinds()) {
            SCOPED_TRACE(kind);
            int part = 0;
            const ModuleDescriptor* module = registry->FindPageKind(kind, &part);
            ASSERT_NE(module, nullptr);
            if (registry->PageDrawer(kind) == nullptr)
                continue;
            for (const Road& road : roads) {
                SCOPED_TRACE(road.name);
                fs::remove_all(caseFolder);
                fs::copy(pristine, caseFolder);
                moment.make();
                const auto before = FolderState(caseFolder);
                const bool drawn = road.print(kind, *module, part);
                EXPECT_EQ(FolderState(caseFolder), before) << "the print wrote into the case";
                // The modules that make their files first still print.
                if (kind == "saecg" || kind == "hfcg") {
                    EXPECT_TRUE(drawn);
                    ++printed;
                }
            }
        }
    }
    EXPECT_EQ(printed, 3 * 2 * 3);
}
