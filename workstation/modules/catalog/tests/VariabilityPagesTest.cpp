// The HRV and HRT pages drawn from a case folder (report_case hrv, hrt):
// a stale hrv.kdx is made again with its conclusion kept, pages of two
// cases drawn one after the other each show their own case; a damaged or
// foreign hrt.kdx is never drawn from (its results are worked out again
// from the case's events), and no page writes into the case it reads.
#include "platform/AtomicFile.h"
#include "platform/tests/TempFolder.h"
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/common/ModuleReportOutput.h"
#include "workstation/modules/variability/HrtResultFile.h"
#include "workstation/modules/variability/HrvResultFile.h"
#include "workstation/modules/variability/tests/support/BeatFiles.h"
#include "workstation/reportpages/EcgPageData.h"
#include "workstation/reportpages/CPrintPages.h"
#include "workstation/reportpages/PrintContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The module page of kind as report_case draws it, as a picture; drawn
// receives the page drawer's answer.
RgbImage DrawPage(const std::string& kind, const std::string& folder, bool* drawn = nullptr)
{
    CModuleRegistry registry;
    RegisterModuleEntries(registry);
    int part = 0;
    const ModuleDescriptor* module = registry.FindPageKind(kind, &part);
    const ModulePageDrawer* drawer = registry.PageDrawer(kind);
    EXPECT_NE(drawer, nullptr) << kind;
    if (module == nullptr || drawer == nullptr)
        return {};
    ModuleCaseSource source;
    source.caseFolder = folder;
    source.leadCount = 12;
    source.context = PrintContextFromStore();
    source.context.currentCase = ReadFolderCaseInfo(folder);
    // The test cases carry no recording time, which the page would take
    // from the clock: one fixed time keeps two drawings of a case equal.
    source.context.currentCase.CheckTime = SYSTEMTIME {2026, 3, 4, 5, 14, 30, 15, 0};
    source.context.caseFolder = folder;
    ModuleReportJob job;
    job.module = module;
    job.part = part;
    job.drawPage = [&](CReportDC& dc, const ReportRect& page, int index) {
        const bool done = drawer->draw(dc, page, source, index);
        if (drawn != nullptr)
            *drawn = done;
        return done;
    };
    std::string error;
    std::vector<RgbImage> pages = DrawModuleReportPreview(job, 10, error);
    EXPECT_EQ(pages.size(), 1u) << error;
    return pages.empty() ? RgbImage {} : pages[0];
}

} // namespace

// The page reads the case only: it draws its own calculation with the
// conclusion a stale hrv.kdx still holds, and leaves the file as it was.
TEST(HrvPage, AStaleResultFileIsLeftAsItWasAndItsConclusionDrawn)
{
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

    // The text the stale file still holds (its tail taken with it).
    const std::string kept = ReadHrvConclusion(c.paths.hrv);
    ASSERT_EQ(kept.rfind("Conclusion of the physician.", 0), 0u) << kept;

    const RgbImage stale = DrawPage("hrv", c.folder.Path());
    EXPECT_EQ(beatfiles::ReadBytes(c.paths.hrv), bytes) << "the page wrote hrv.kdx";
    // The same page from a current file of that conclusion.
    ASSERT_TRUE(WriteHrvFile(calc, c.paths.hrv, kept));
    const RgbImage fresh = DrawPage("hrv", c.folder.Path());
    ASSERT_FALSE(stale.pixels.empty());
    EXPECT_TRUE(stale.pixels == fresh.pixels) << "the page of a stale hrv.kdx lost its conclusion";
}

TEST(HrvPage, EachCaseIsDrawnFromItsOwnResults)
{
    beatfiles::Case slow, fast;
    slow.Write(beatfiles::ModulatedBeats(1000, 40, 0.1, 400));
    fast.Write(beatfiles::ModulatedBeats(600, 10, 0.3, 400));
    const RgbImage fastAlone = DrawPage("hrv", fast.folder.Path());
    const RgbImage slowFirst = DrawPage("hrv", slow.folder.Path());
    const RgbImage fastAfter = DrawPage("hrv", fast.folder.Path());
    ASSERT_FALSE(fastAlone.pixels.empty());
    EXPECT_NE(slowFirst.pixels, fastAfter.pixels);
    EXPECT_TRUE(fastAlone.pixels == fastAfter.pixels)
        << "a case drawn after another differs from the same case drawn alone";
}

TEST(HrtPage, ADamagedResultFileIsWorkedOutAgainFromTheCasesEventsAndLeftAsItWas)
{
    beatfiles::Case c;
    c.Write(beatfiles::RecordingWithPrematureBeats(600));
    CCalcHRT calc(12, c.paths);
    ASSERT_GT(calc.GetEventCount(), 0);
    ASSERT_EQ(MakeHrtFile(12, std::string(), c.paths), HrtFileOutcome::Written);
    const RgbImage fromItsFile = DrawPage("hrt", c.folder.Path());
    ASSERT_FALSE(fromItsFile.pixels.empty());

    // Short of its 456 bytes, and then one of another case's event count.
    HrtFileContents foreign;
    ASSERT_TRUE(ReadHrtFile(c.paths.hrt, foreign));
    foreign.eventCount = calc.GetEventCount() + 7;
    foreign.eventIndex = calc.GetEventCount() + 3;
    std::vector<uint8_t> foreignBytes(HrtFileContents::kSize);
    foreign.Encode(foreignBytes.data());
    for (const std::vector<uint8_t>& damaged : {std::vector<uint8_t>(100, 0xFF), foreignBytes}) {
        beatfiles::WriteBytes(c.paths.hrt, damaged);
        bool drawn = false;
        const RgbImage page = DrawPage("hrt", c.folder.Path(), &drawn);
        ASSERT_TRUE(drawn);
        EXPECT_TRUE(page.pixels == fromItsFile.pixels);
        // A page writes nothing into the case it reads.
        std::string kept;
        ASSERT_EQ(ReadWholeFile(c.paths.hrt, kept), FileReadResult::Ok);
        EXPECT_TRUE(kept == std::string(damaged.begin(), damaged.end()));
    }
}

TEST(HrtPage, ACaseWithoutEventsDrawsItsPageAndWritesNothing)
{
    beatfiles::Case c;
    c.Write(beatfiles::BeatsFromIntervals(std::vector<int>(300, 800)));
    beatfiles::WriteBytes(c.paths.hrt, std::vector<uint8_t>(456, 0));
    bool drawn = false;
    DrawPage("hrt", c.folder.Path(), &drawn);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(std::filesystem::file_size(c.paths.hrt), 456u);
}

TEST(HrtPage, ATemplateBoxGetsTheShownEventAndTheAverageWhole)
{
    HrtFileContents c;
    c.eventIndex = 4;
    c.eventCount = 9;
    c.event = {7, 71, 12.5, -0.031, 640.0, 33.25};
    c.average = {9, 68, 6.75, -0.012, 700.5, 28.0};
    for (size_t k = 0; k < c.eventRR.size(); ++k) {
        c.eventRR[k] = static_cast<uint32_t>(800 + k);
        c.meanRR[k] = static_cast<uint32_t>(810 + k);
        c.maxRR[k] = static_cast<uint32_t>(900 + k);
        c.minRR[k] = static_cast<uint32_t>(700 + k);
    }
    const HrtFileContents back = HrtContentsOf(HrtPrintParamsOf(c));
    uint8_t a[HrtFileContents::kSize];
    uint8_t b[HrtFileContents::kSize];
    c.Encode(a);
    back.Encode(b);
    EXPECT_TRUE(std::equal(std::begin(a), std::end(a), std::begin(b)));
}
