// A page or result whose case data cannot be read, or whose case summary
// counts beats the beat file does not hold, fails and names the file: the
// tools exit non-zero, quick print names the page it left out, and nothing
// sizes memory by a damaged count.
#include "platform/tests/TempFolder.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/catalog/tests/support/ToolRun.h"
#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/modules/spectral/HfeResult.h"
#include "workstation/reportpages/PrintContext.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

void WriteSummaryBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The case's own summary with another beat count.
void WriteSummaryBeats(const std::string& path, int32_t beats)
{
    CaseSummary summary;
    ASSERT_TRUE(ReadCaseSummary(path, summary));
    summary.m_nBeats = beats;
    uint8_t bytes[CaseSummary::kSize];
    summary.Encode(bytes);
    WriteSummaryBytes(path, std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

bool Names(const std::string& text, const std::string& what)
{
    return text.find(what) != std::string::npos;
}

} // namespace

// A summary claiming 2^31-1 beats ended both tools with std::bad_alloc; one
// claiming 5.4 million on a case of a few dozen beats took 1.5 GB and was
// printed as if whole.
TEST(UnreadablePageData, ASummaryCountingMoreBeatsThanTheBeatFileHoldsIsNamedAsDamaged)
{
    TempFolder folder;
    const std::string caseFolder = MakeAnalysedCase(folder, "0000001", 12);
    ASSERT_FALSE(caseFolder.empty());
    const CasePaths paths = MakeCasePaths(caseFolder);
    const int held = static_cast<int>(fs::file_size(paths.beats[kWilsonLeads]) / 504);
    ASSERT_GT(held, 5);
    for (const int32_t beats : {INT32_MAX, 5400000, held + 1, -1}) {
        SCOPED_TRACE(beats);
        WriteSummaryBeats(paths.summary[kWilsonLeads], beats);
        const ToolRun values = RunTool(MODULE_CASE_PATH, {caseFolder, "qt"}, true);
        EXPECT_EQ(values.status, 2) << values.out;
        EXPECT_TRUE(Names(values.out, caseFolder + "/commonW.kdx is damaged")) << values.out;
        EXPECT_FALSE(Names(values.out, "QTd_ms=")) << values.out;

        const std::string pdf = folder.Path() + "/qtd.pdf";
        const ToolRun page = RunTool(REPORT_CASE_PATH, {caseFolder, "qtd", pdf}, true);
        EXPECT_EQ(page.status, 2) << page.out;
        EXPECT_TRUE(Names(page.out, "commonW.kdx is damaged")) << page.out;
        EXPECT_FALSE(fs::exists(pdf));
        WriteSummaryBeats(paths.summary[kWilsonLeads], held);
    }
    // The count the beat file holds measures as before.
    const ToolRun values = RunTool(MODULE_CASE_PATH, {caseFolder, "qt"});
    EXPECT_EQ(values.status, 0);
    EXPECT_TRUE(Names(values.out, "\nQTd_ms=")) << values.out;
}

// The HFECG page of a case whose summary is missing or cut short was a blank
// page reported printed.
TEST(UnreadablePageData, AnHfecgPageWithoutItsSummaryFailsNamingTheFile)
{
    TempFolder folder;
    const std::string caseFolder = MakeAnalysedCase(folder, "0000001", 12);
    ASSERT_FALSE(caseFolder.empty());
    const CasePaths paths = MakeCasePaths(caseFolder);
    ASSERT_EQ(CHfeResult(12, paths).Load(), 1); // a whole result, so nothing is made before the page
    std::string summary;
    {
        std::ifstream in(paths.summary[kWilsonLeads], std::ios::binary);
        summary.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_EQ(summary.size(), CaseSummary::kSize);
    struct Damage {
        const char* name;
        bool remove;
        size_t keep;
        const char* why;
    };
    const Damage damages[] = {
        {"missing", true, 0, "commonW.kdx is missing"},
        {"cut short", false, 5, "commonW.kdx holds 5 bytes, not 12"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        if (d.remove)
            fs::remove(paths.summary[kWilsonLeads]);
        else
            WriteSummaryBytes(paths.summary[kWilsonLeads], summary.substr(0, d.keep));
        const std::string png = folder.Path() + "/h.png";
        const ToolRun page = RunTool(REPORT_CASE_PATH, {caseFolder, "hfcg", png, "Dpi=50"}, true);
        EXPECT_NE(page.status, 0) << page.out;
        EXPECT_TRUE(Names(page.out, d.why)) << page.out;
        EXPECT_FALSE(Names(page.out, "Pages=")) << page.out;
        EXPECT_FALSE(fs::exists(png));

        // Quick print leaves the page out and names it.
        auto registry = std::make_shared<CModuleRegistry>();
        RegisterModuleEntries(*registry);
        QuickPrintCase qcase;
        qcase.caseFolder = caseFolder;
        qcase.info.CaseID = "0000001";
        qcase.info.SampleFasion = "10"; // 12 leads
        qcase.pages = PrintContextFromStore();
        qcase.modules = ModuleQuickPrintPages(registry);
        QuickPrintRequest request;
        request.copies[3] = 1; // HFECG
        QuickPrintOutcome outcome;
        std::string error;
        RunQuickPrint(request, kQuickPreview, qcase, {}, outcome, error);
        EXPECT_EQ(outcome.missingSlots, (std::vector<int> {3}));
        WriteSummaryBytes(paths.summary[kWilsonLeads], summary);
    }
    const std::string png = folder.Path() + "/whole.png";
    EXPECT_EQ(RunTool(REPORT_CASE_PATH, {caseFolder, "hfcg", png, "Dpi=50"}).status, 0);
    EXPECT_TRUE(fs::exists(png));
}

// The ST-level page of a case without beats or samples failed with "page 1
// cannot be drawn", naming no file.
TEST(UnreadablePageData, AnStLevelPageWithoutBeatsNamesTheFiles)
{
    TempFolder folder;
    const std::string caseFolder = MakeAnalysedCase(folder, "0000001", 12);
    ASSERT_FALSE(caseFolder.empty());
    const CasePaths paths = MakeCasePaths(caseFolder);
    fs::remove(paths.beats[kWilsonLeads]);
    fs::remove(paths.filtered[kWilsonLeads]);
    const std::string png = folder.Path() + "/s.png";
    const ToolRun page = RunTool(REPORT_CASE_PATH, {caseFolder, "stle", png, "Dpi=50"}, true);
    EXPECT_EQ(page.status, 2) << page.out;
    EXPECT_TRUE(Names(page.out, "no beat records in " + paths.beats[kWilsonLeads])) << page.out;
    EXPECT_FALSE(fs::exists(png));
}

// The VCG and TVCG pages of a case recorded without the Frank leads were a
// page of zeros and an empty grid, reported printed.
TEST(UnreadablePageData, FrankLeadPagesOfACaseWithoutThemNameTheMissingFile)
{
    TempFolder folder;
    const std::string caseFolder = MakeAnalysedCase(folder, "0000001", 12);
    ASSERT_FALSE(caseFolder.empty());
    const CasePaths paths = MakeCasePaths(caseFolder);
    ASSERT_FALSE(fs::exists(paths.raw[kFrankLeads]));
    struct Page {
        const char* kind;
        std::string why;
    };
    const Page pages[] = {
        {"vcg", "the averaged Frank-lead beat " + paths.diagnose[kFrankLeads] + " is missing"},
        {"tvcg", "cannot read the Frank leads' samples " + paths.filtered[kFrankLeads] + ": it is missing"},
    };
    for (const Page& p : pages) {
        SCOPED_TRACE(p.kind);
        const std::string png = folder.Path() + "/" + p.kind + ".png";
        const ToolRun page = RunTool(REPORT_CASE_PATH, {caseFolder, p.kind, png, "Dpi=50"}, true);
        EXPECT_EQ(page.status, 2) << page.out;
        EXPECT_TRUE(Names(page.out, p.why)) << page.out;
        EXPECT_FALSE(fs::exists(png));
    }
}
