// The HRV page drawn from a case folder (report_case hrv): a stale hrv.kdx
// is made again with its conclusion kept, and pages of two cases drawn one
// after the other each show their own case.
#include "platform/tests/TempFolder.h"
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/common/ModuleReportOutput.h"
#include "workstation/modules/variability/HrvResultFile.h"
#include "workstation/modules/variability/tests/support/BeatFiles.h"
#include "workstation/reportpages/EcgPageData.h"
#include "workstation/reportpages/PrintContext.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The page of the case as report_case draws it, as a picture.
RgbImage DrawHrvPage(const CModuleRegistry& registry, const std::string& folder)
{
    const ModulePageDrawer* drawer = registry.PageDrawer("hrv");
    ModuleCaseSource source;
    source.caseFolder = folder;
    source.leadCount = 12;
    source.context = PrintContextFromStore();
    source.context.currentCase = ReadFolderCaseInfo(folder);
    source.context.caseFolder = folder;
    ModuleReportJob job;
    job.module = registry.FindById("hrv");
    job.caseFolder = folder;
    job.drawPage = [drawer, &source](CReportDC& dc, const ReportRect& page, int index) {
        return drawer->draw(dc, page, source, index);
    };
    std::string error;
    std::vector<RgbImage> pages = DrawModuleReportPreview(job, 10, error);
    EXPECT_EQ(pages.size(), 1u) << error;
    return pages.empty() ? RgbImage {} : pages[0];
}

} // namespace

TEST(HrvPage, AStaleResultFileIsMadeAgainWithItsConclusion)
{
    CModuleRegistry registry;
    RegisterModuleEntries(registry);
    ASSERT_NE(registry.PageDrawer("hrv"), nullptr);
    beatfiles::Case c;
    c.Write(beatfiles::ModulatedBeats(800, 30, 0.1, 400));
    CCalcHRV calc(12, c.paths);
    calc.Calculate();
    ASSERT_TRUE(WriteHrvFile(calc, c.paths.hrv, "Conclusion of the physician."));
    // One byte more than its length word says: stale.
    std::vector<uint8_t> bytes = beatfiles::ReadBytes(c.paths.hrv);
    bytes.push_back('x');
    beatfiles::WriteBytes(c.paths.hrv, bytes);
    HrvFileContents before;
    ASSERT_EQ(ReadHrvFile(c.paths.hrv, before), HrvFileState::Stale);

    DrawHrvPage(registry, c.folder.Path());
    HrvFileContents contents;
    ASSERT_EQ(ReadHrvFile(c.paths.hrv, contents), HrvFileState::Ok);
    EXPECT_EQ(contents.conclusion.rfind("Conclusion of the physician.", 0), 0u);
    EXPECT_EQ(contents.rr.size(), static_cast<size_t>(calc.GetRRCount()));
}

TEST(HrvPage, EachCaseIsDrawnFromItsOwnResults)
{
    CModuleRegistry registry;
    RegisterModuleEntries(registry);
    beatfiles::Case slow, fast;
    slow.Write(beatfiles::ModulatedBeats(1000, 40, 0.1, 400));
    fast.Write(beatfiles::ModulatedBeats(600, 10, 0.3, 400));
    const RgbImage fastAlone = DrawHrvPage(registry, fast.folder.Path());
    const RgbImage slowFirst = DrawHrvPage(registry, slow.folder.Path());
    const RgbImage fastAfter = DrawHrvPage(registry, fast.folder.Path());
    ASSERT_FALSE(fastAlone.pixels.empty());
    EXPECT_NE(slowFirst.pixels, fastAfter.pixels);
    // Only the header's time may differ between the two drawings of one case:
    // compare below the header (the top fifth).
    const size_t skip = fastAlone.pixels.size() / 5;
    ASSERT_EQ(fastAlone.pixels.size(), fastAfter.pixels.size());
    EXPECT_TRUE(std::equal(fastAlone.pixels.begin() + static_cast<std::ptrdiff_t>(skip), fastAlone.pixels.end(),
                           fastAfter.pixels.begin() + static_cast<std::ptrdiff_t>(skip)));
}
