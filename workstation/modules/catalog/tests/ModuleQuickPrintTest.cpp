// Quick print's module rows: each module draws its own slot from the case
// folder, a report of two pages fills the slot after its own, and the slots
// quick print draws itself stay its own.
#include "platform/tests/TempFolder.h"
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/reportpages/PrintContext.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

QuickPrintModulePages Pages()
{
    auto registry = std::make_shared<CModuleRegistry>();
    RegisterModuleEntries(*registry);
    return ModuleQuickPrintPages(registry);
}

// Pixels darker than the paper.
size_t Ink(const RgbImage& image)
{
    return static_cast<size_t>(
        std::count_if(image.pixels.begin(), image.pixels.end(), [](uint8_t v) { return v < 200; }));
}

} // namespace

TEST(ModuleQuickPrint, EachModuleSlotIsItsOwnAndHfecgPageBFollowsPageA)
{
    const QuickPrintModulePages pages = Pages();
    // FCG A and B, HFECG A and B, QT, HRV, ST level, HRT, SAECG, VCG.
    for (int slot : {1, 2, 3, 4, 5, 6, 7, 8, 10, 11})
        EXPECT_TRUE(pages.draws(slot)) << slot;
    for (int slot : {0, 9, 12, 13, -1, kQuickPrintSlots})
        EXPECT_FALSE(pages.draws(slot)) << slot;
}

TEST(ModuleQuickPrint, ModulePagesAreDrawnInThePreviewAndNoneIsSkipped)
{
    TempFolder folder;
    const std::string caseFolder = MakeAnalysedCase(folder, "0000001", 12);
    ASSERT_FALSE(caseFolder.empty());
    QuickPrintCase qcase;
    qcase.caseFolder = caseFolder;
    qcase.info.CaseID = "0000001";
    qcase.info.SampleFasion = "10"; // 12 leads
    qcase.pages = PrintContextFromStore();
    qcase.modules = Pages();
    QuickPrintRequest request;
    for (int slot : {1, 5, 7})
        request.copies[slot] = 2;
    QuickPrintOutcome outcome;
    std::string error;
    ASSERT_TRUE(RunQuickPrint(request, kQuickPreview, qcase, {}, outcome, error)) << error;
    EXPECT_TRUE(outcome.skippedSlots.empty());
    EXPECT_TRUE(outcome.missingSlots.empty());
    ASSERT_EQ(outcome.previewPages.size(), 3u); // one preview per report
    for (const RgbImage& page : outcome.previewPages)
        EXPECT_GT(Ink(page), 5000u);

    // Without the modules' pages those reports are not available.
    qcase.modules = {};
    ASSERT_TRUE(RunQuickPrint(request, kQuickPreview, qcase, {}, outcome, error)) << error;
    EXPECT_EQ(outcome.skippedSlots, (std::vector<int> {1, 5, 7}));
    EXPECT_TRUE(outcome.previewPages.empty());
}

TEST(ModuleQuickPrint, APageItsModuleCannotDrawIsNamedAndLeavesNoFile)
{
    TempFolder folder;
    const std::string caseFolder = MakeAnalysedCase(folder, "0000001", 12);
    ASSERT_FALSE(caseFolder.empty());
    QuickPrintCase qcase;
    qcase.caseFolder = caseFolder;
    qcase.info.CaseID = "0000001";
    qcase.info.SampleFasion = "10"; // 12 leads
    qcase.pages = PrintContextFromStore();
    qcase.modules.draws = [](int slot) { return slot == 5; };
    qcase.modules.draw = [](CReportDC&, const ReportRect&, int, const PrintContext&, int) { return false; };
    QuickPrintRequest request;
    request.copies[0] = 1;
    request.copies[5] = 1;
    QuickPrintSettings settings;
    settings.saveFolder = folder.Path() + "/out";
    for (int route : {kQuickPdf, kQuickPng}) {
        SCOPED_TRACE(route);
        std::filesystem::remove_all(settings.saveFolder);
        QuickPrintOutcome outcome;
        std::string error;
        ASSERT_TRUE(RunQuickPrint(request, route, qcase, settings, outcome, error)) << error;
        EXPECT_EQ(outcome.missingSlots, (std::vector<int> {5}));
        EXPECT_TRUE(outcome.failed.empty());
        ASSERT_EQ(outcome.files.size(), 1u); // the 12-lead page only
        size_t written = 0;
        for (const auto& entry : std::filesystem::directory_iterator(settings.saveFolder)) {
            EXPECT_EQ(entry.path().string(), outcome.files[0]);
            ++written;
        }
        EXPECT_EQ(written, 1u);
    }
}
