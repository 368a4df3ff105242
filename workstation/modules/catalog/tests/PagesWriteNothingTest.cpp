// Module pages that find a derived file of the case missing (the summary
// commonW.kdx, hrv.kdx) work it out for the page and leave the folder as it
// was. The HRV, QT-dispersion and ST-level pages once wrote a summary of
// 0 s into the case under their read hold (the lead count came from a case
// record the tool does not have), and the HRV page wrote hrv.kdx; three
// pages at once left 0 s, the right length or nothing, by who came last.

#include "platform/AtomicFile.h"
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/tests/support/HoldKeptProbe.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/catalog/tests/support/ToolRun.h"
#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/report/CRasterSurface.h"
#include "workstation/modules/variability/HrvDisplay.h"
#include "workstation/modules/variability/HrvResultFile.h"
#include "workstation/report/ReportDC.h"
#include "workstation/reportpages/CPrintPages.h"
#include "workstation/reportpages/PrintContext.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every file of the folder with its identity, time and bytes.
using FolderBytes = std::map<std::string, std::tuple<uintmax_t, long long, std::string>>;

FolderBytes FolderState(const std::string& folder)
{
    FolderBytes state;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat st {};
        std::string bytes;
        if (::lstat(entry.path().c_str(), &st) != 0)
            continue;
        if (S_ISREG(st.st_mode))
            ReadWholeFile(entry.path().string(), bytes);
        state[entry.path().filename().string()] = {
            st.st_ino, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec, bytes};
    }
    return state;
}

// The recording's length in whole seconds, worked out by hand from the
// analysis copy of the 12 leads: 2 bytes a sample, 1000 frames a second.
int RecordingSeconds(const std::string& caseFolder)
{
    return static_cast<int>(fs::file_size(MakeCasePaths(caseFolder).filtered[kWilsonLeads]) / 2 / 12 / 1000);
}

class PagesWriteNothing : public ::testing::Test {
protected:
    void SetUp() override
    {
        caseFolder = MakeAnalysedCase(folder, "0000001", 12);
        ASSERT_FALSE(caseFolder.empty());
        const CasePaths paths = MakeCasePaths(caseFolder);
        fs::remove(paths.summary[kWilsonLeads]);
        fs::remove(paths.hrv);
        fs::remove(paths.hrt);
        seconds = RecordingSeconds(caseFolder);
        ASSERT_GT(seconds, 0);
    }

    // What module_case says the recording lasts.
    int ModuleCaseSeconds() const
    {
        const ToolRun run = RunTool(MODULE_CASE_PATH, {caseFolder, "hrv"});
        const size_t at = run.out.find("case_recording_s=");
        EXPECT_NE(at, std::string::npos) << run.out;
        return at == std::string::npos ? -1 : std::stoi(run.out.substr(at + 17));
    }

    TempFolder folder;
    std::string caseFolder;
    int seconds = 0;
};

} // namespace

TEST_F(PagesWriteNothing, APageOfACaseWithoutItsSummaryLeavesTheFolderAsItWas)
{
    for (const char* kind : {"hrv", "qtd", "stle", "hrt"}) {
        SCOPED_TRACE(kind);
        const FolderBytes before = FolderState(caseFolder);
        const ToolRun run = RunTool(REPORT_CASE_PATH, {caseFolder, kind, folder.Path() + "/page.png", "Dpi=50"}, true);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_TRUE(FolderState(caseFolder) == before) << "the " << kind << " page wrote into the case folder";
    }
    EXPECT_EQ(ModuleCaseSeconds(), seconds);
}

TEST_F(PagesWriteNothing, ThreePagesAtOnceLeaveTheFolderAsItWas)
{
    const FolderBytes before = FolderState(caseFolder);
    std::vector<ToolRun> runs(3);
    std::vector<std::thread> pages;
    const char* kinds[3] = {"hrv", "qtd", "stle"};
    for (int i = 0; i < 3; ++i)
        pages.emplace_back([&, i] {
            runs[static_cast<size_t>(i)] =
                RunTool(REPORT_CASE_PATH,
                        {caseFolder, kinds[i], folder.Path() + "/page" + std::to_string(i) + ".png", "Dpi=50"}, true);
        });
    for (std::thread& t : pages)
        t.join();
    for (const ToolRun& run : runs)
        EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(FolderState(caseFolder) == before) << "a page wrote into the case folder";
    EXPECT_EQ(ModuleCaseSeconds(), seconds);
}

// The summary the page headers show, worked out for the page when the case
// has none: the length of the recording, also for a case record that does
// not say its lead system (12 leads, as the header says).
TEST_F(PagesWriteNothing, TheRendererWorksOutAMissingSummary)
{
    PrintContext context = PrintContextFromStore();
    context.caseFolder = caseFolder;
    const FolderBytes before = FolderState(caseFolder);
    const CPrint<CReportDC> renderer(context);
    EXPECT_EQ(renderer.WilsonSummary().m_nSeconds, seconds);
    EXPECT_GT(renderer.WilsonSummary().m_nBeats, 0);
    EXPECT_TRUE(FolderState(caseFolder) == before);

    HrvDisplay display;
    LoadHrvDisplay(12, MakeCasePaths(caseFolder), display);
    EXPECT_EQ(display.summary.m_nSeconds, seconds);
    EXPECT_TRUE(FolderState(caseFolder) == before);
}

// Each page holds the case folder until its last file is open.
TEST_F(PagesWriteNothing, EachPageKeepsItsHoldWhileItReads)
{
    CModuleRegistry registry;
    RegisterModuleEntries(registry);
    for (const char* kind : {"hrv", "qtd", "stle"}) {
        SCOPED_TRACE(kind);
        const ModulePageDrawer* drawer = registry.PageDrawer(kind);
        ASSERT_NE(drawer, nullptr);
        ModuleCaseSource source;
        source.caseFolder = caseFolder;
        source.context = PrintContextFromStore();
        source.context.caseFolder = caseFolder;
        bool drawn = false;
        const HoldKeptProbe probe = ProbeHoldWhileReading(caseFolder, [&] {
            CRasterSurface dc;
            ASSERT_TRUE(dc.Create(100, 140));
            drawn = drawer->draw(dc, ReportRect {0, 0, 4950, 7008}, source, 0);
        });
        EXPECT_TRUE(drawn);
        EXPECT_FALSE(probe.opened.empty());
        EXPECT_TRUE(probe.unheld.empty()) << "the page read " << probe.unheld.front() << " unheld";
    }
}
