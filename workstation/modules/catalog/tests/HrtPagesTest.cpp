// The HRT page drawn from a case folder (report_case hrt): a damaged or
// foreign hrt.kdx is never drawn from; the page's results are made again
// from the case's events, and a case without events draws its page with
// no file left behind.
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/common/ModuleReportOutput.h"
#include "workstation/modules/variability/HrtResultFile.h"
#include "workstation/modules/variability/tests/support/BeatFiles.h"
#include "workstation/reportpages/EcgPageData.h"
#include "workstation/reportpages/PrintContext.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Draws the case's page as report_case does. Results: the drawer's answer.
bool DrawHrtPage(const std::string& folder)
{
    CModuleRegistry registry;
    RegisterModuleEntries(registry);
    const ModulePageDrawer* drawer = registry.PageDrawer("hrt");
    EXPECT_NE(drawer, nullptr);
    if (drawer == nullptr)
        return false;
    ModuleCaseSource source;
    source.caseFolder = folder;
    source.leadCount = 12;
    source.context = PrintContextFromStore();
    source.context.currentCase = ReadFolderCaseInfo(folder);
    source.context.caseFolder = folder;
    bool drawn = false;
    ModuleReportJob job;
    job.module = registry.FindById("hrt");
    job.caseFolder = folder;
    job.drawPage = [&](CReportDC& dc, const ReportRect& page, int index) {
        drawn = drawer->draw(dc, page, source, index);
        return drawn;
    };
    std::string error;
    EXPECT_EQ(DrawModuleReportPreview(job, 10, error).size(), 1u) << error;
    return drawn;
}

} // namespace

TEST(HrtPage, ADamagedResultFileIsMadeAgainFromTheCasesEvents)
{
    beatfiles::Case c;
    c.Write(beatfiles::RecordingWithPrematureBeats(600));
    CCalcHRT calc(12, c.paths);
    ASSERT_GT(calc.GetEventCount(), 0);
    // Short of its 456 bytes, and then one of another case's event count.
    beatfiles::WriteBytes(c.paths.hrt, std::vector<uint8_t>(100, 0xFF));
    ASSERT_TRUE(DrawHrtPage(c.folder.Path()));
    HrtFileContents stored;
    ASSERT_TRUE(ReadHrtFile(c.paths.hrt, stored));
    EXPECT_EQ(stored.eventCount, calc.GetEventCount());

    stored.eventCount = calc.GetEventCount() + 7;
    stored.eventIndex = calc.GetEventCount() + 3;
    ASSERT_TRUE(WriteHrtFile(c.paths.hrt, stored));
    ASSERT_TRUE(DrawHrtPage(c.folder.Path()));
    ASSERT_TRUE(ReadHrtFile(c.paths.hrt, stored));
    EXPECT_EQ(stored.eventCount, calc.GetEventCount());
    EXPECT_EQ(stored.eventIndex, 0);
}

TEST(HrtPage, ACaseWithoutEventsDrawsItsPageAndKeepsNoFile)
{
    beatfiles::Case c;
    c.Write(beatfiles::BeatsFromIntervals(std::vector<int>(300, 800)));
    beatfiles::WriteBytes(c.paths.hrt, std::vector<uint8_t>(456, 0));
    EXPECT_TRUE(DrawHrtPage(c.folder.Path()));
    EXPECT_FALSE(std::filesystem::exists(c.paths.hrt));
}
