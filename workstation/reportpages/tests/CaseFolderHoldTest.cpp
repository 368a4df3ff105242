// The report's readers of a case folder while another analysis is put in
// place: each holds the folder for its whole read, so it waits for the
// exchange and takes every file from the new state; one that cannot hold
// the folder says why and reads nothing. A page loaded while a re-analysis
// was put in place once showed the samples of one analysis beside the
// diagnosis of the other.

#include "platform/AtomicFile.h"
#include "workstation/casestore/tests/support/CaseExchangeProbe.h"
#include "workstation/casestore/tests/support/HoldKeptProbe.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/report/tests/ReportTestTools.h"
#include "workstation/reportpages/EcgPageData.h"
#include "workstation/reportpages/QuickPrint.h"
#include "workstation/reportpages/ReportFiles.h"
#include "workstation/reportpages/tests/TwelveLeadCase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The Wilson copy's samples of the next analysis: every frame at 2100,
// 52 counts (117 uV) over the zero line.
constexpr int16_t kNextSample = 2100;

// The next analysis, made in the copy `work`: a flat copy and another
// conclusion. Files of the copy are the case's own until replaced, so
// each is removed before it is written anew.
void WriteNextAnalysis(const std::string& work, const std::string& conclusion)
{
    const CasePaths paths = MakeCasePaths(work);
    fs::remove(paths.filtered[kWilsonLeads]);
    fs::remove(paths.diagnose[kWilsonLeads]);
    WriteTwelveLeadCase(work, conclusion);
    std::string flat(10000 * 12 * 2, '\0');
    for (size_t i = 0; i < flat.size(); i += 2) {
        flat[i] = static_cast<char>(kNextSample & 0xFF);
        flat[i + 1] = static_cast<char>(kNextSample >> 8);
    }
    fs::remove(paths.filtered[kWilsonLeads]);
    ASSERT_TRUE(WriteFileAtomically(paths.filtered[kWilsonLeads], flat));
}

// A recording of 20 s beside the copy of 10 s: the copy of an analysis
// cut off part-way.
void CutTheCopyShort(const std::string& folder)
{
    const std::string raw = MakeCasePaths(folder).raw[kWilsonLeads];
    fs::remove(raw);
    ASSERT_TRUE(WriteFileAtomically(raw, std::string(20000 * 24, '\0')));
}

ReportCompanionRequest AecgRequest(const std::string& out, const std::string& caseFolder)
{
    ReportCompanionRequest request;
    request.folder = out;
    request.stamp = "20261213101010123";
    request.namePart = "0000042";
    request.xmlId = "0000042";
    request.info.CaseID = "0000042";
    request.writeAecg = true;
    request.caseFolder = caseFolder;
    request.channels = 12;
    return request;
}

} // namespace

TEST(CaseFolderHold, AReportPageWaitsForAnExchangeAndReadsTheNewAnalysisWhole)
{
    TempFolder folder("holdpage");
    const std::string caseFolder = folder.File("0000042");
    WriteTwelveLeadCase(caseFolder, "Old conclusion");
    EcgPageData data;
    std::string error;
    bool loaded = false;
    const CaseExchangeProbe probe = ReadDuringExchange(
        caseFolder, [](const std::string& work) { WriteNextAnalysis(work, "New conclusion"); },
        [&] { loaded = LoadEcgPageData(caseFolder, 12, data, error); });
    EXPECT_TRUE(probe.Ok()) << "the page was read without holding the case folder";
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(data.conclusion, "New conclusion");
    EXPECT_EQ(data.Sample(0, 0), kNextSample);
    EXPECT_EQ(data.Sample(data.frames - 1, 11), kNextSample);
}

TEST(CaseFolderHold, AReaderThatCannotHoldTheFolderSaysWhyAndReadsNothing)
{
    TempFolder folder("holdnone");
    const std::string missing = folder.File("0000043");
    EcgPageData data;
    std::string error;
    EXPECT_FALSE(LoadEcgPageData(missing, 12, data, error));
    EXPECT_NE(error.find("cannot open the case folder " + missing), std::string::npos) << error;
    EXPECT_EQ(data.frames, 0);

    const ReportCompanions companions = WriteReportCompanions(AecgRequest(folder.File("out"), missing));
    EXPECT_TRUE(companions.dataXml.empty());
    EXPECT_NE(companions.dataRefused.find("cannot open the case folder " + missing), std::string::npos)
        << companions.dataRefused;
}

// The aECG file beside a report took the samples by their path when the
// report was written, unheld, and took an analysis copy cut short as the
// whole recording.
TEST(CaseFolderHold, TheAecgFileBesideAReportTakesOneStateAndRefusesACopyCutShort)
{
    TempFolder folder("holdaecg");
    const std::string caseFolder = folder.File("0000042");
    WriteTwelveLeadCase(caseFolder, "Old conclusion");
    fs::create_directories(folder.File("out"));
    ReportCompanions companions;
    const CaseExchangeProbe probe = ReadDuringExchange(
        caseFolder, [](const std::string& work) { WriteNextAnalysis(work, "New conclusion"); },
        [&] { companions = WriteReportCompanions(AecgRequest(folder.File("out"), caseFolder)); });
    EXPECT_TRUE(probe.Ok()) << "the aECG file was read without holding the case folder";
    ASSERT_FALSE(companions.dataXml.empty()) << companions.dataRefused;
    std::string document;
    ASSERT_EQ(ReadWholeFile(companions.dataXml, document), FileReadResult::Ok);
    // 52 counts of 2.25 uV: the new analysis's flat copy.
    EXPECT_NE(document.find("<digits>117 117 117"), std::string::npos);

    CutTheCopyShort(caseFolder);
    ReportCompanionRequest request = AecgRequest(folder.File("out"), caseFolder);
    request.stamp = "20261213101010124";
    companions = WriteReportCompanions(request);
    EXPECT_TRUE(companions.dataXml.empty());
    EXPECT_NE(companions.dataRefused.find("the analysis of the case is incomplete (tmpecg.kdx"), std::string::npos)
        << companions.dataRefused;
    EXPECT_FALSE(fs::exists(folder.File("out/20261213101010124_0000042_0000042_data.xml")));
}

// Quick print decided from one state which pages it could print and drew
// them from another.
TEST(CaseFolderHold, QuickPrintTakesEveryPageFromTheStateItChecked)
{
    TempFolder folder("holdquick");
    const std::string caseFolder = folder.File("0000042");
    WriteTwelveLeadCase(caseFolder, "Old conclusion");
    CutTheCopyShort(caseFolder);
    QuickPrintCase qcase;
    qcase.caseFolder = caseFolder;
    qcase.info.CaseID = "0000042";
    qcase.info.SampleFasion = "10";
    qcase.xmlId = "0000042";
    int drawn = 0;
    qcase.modules.draws = [](int slot) { return slot == 6; };
    qcase.modules.draw = [&](CReportDC&, const ReportRect&, int, const PrintContext&, int) {
        ++drawn;
        return true;
    };
    QuickPrintSettings settings;
    settings.saveFolder = folder.File("out");
    settings.stamp = "20261213101010123";
    QuickPrintRequest request;
    request.copies[6] = 1;
    QuickPrintOutcome outcome;
    std::string error;
    bool printed = false;
    // The next analysis is whole: its recording is as long as its copy.
    const CaseExchangeProbe probe = ReadDuringExchange(
        caseFolder,
        [](const std::string& work) {
            WriteNextAnalysis(work, "New conclusion");
            const std::string raw = MakeCasePaths(work).raw[kWilsonLeads];
            fs::remove(raw);
            ASSERT_TRUE(WriteFileAtomically(raw, std::string(10000 * 24, '\0')));
        },
        [&] { printed = RunQuickPrint(request, kQuickPdf, qcase, settings, outcome, error); });
    EXPECT_TRUE(probe.Ok()) << "quick print checked the case without holding its folder";
    EXPECT_TRUE(printed) << error;
    EXPECT_TRUE(outcome.missingSlots.empty());
    EXPECT_EQ(drawn, 1);

    qcase.caseFolder = folder.File("0000044");
    EXPECT_FALSE(RunQuickPrint(request, kQuickPdf, qcase, settings, outcome, error));
    EXPECT_NE(error.find("cannot open the case folder " + qcase.caseFolder), std::string::npos) << error;
}

// A reader asked for the hold and let it go before it read (the paths
// taken, the hold closed, then the reads): every test above stayed green,
// since the files were read by name. Each reader keeps its hold until its
// last file is open.
TEST(CaseFolderHold, EachReaderKeepsItsHoldUntilItsFilesAreOpen)
{
    TempFolder folder("holdkept");
    const std::string caseFolder = folder.File("0000042");
    WriteTwelveLeadCase(caseFolder, "Old conclusion");
    fs::create_directories(folder.File("out"));
    const std::vector<std::pair<const char*, std::function<void()>>> readers = {
        {"the 12-lead page",
         [&] {
             EcgPageData data;
             std::string error;
             EXPECT_TRUE(LoadEcgPageData(caseFolder, 12, data, error)) << error;
         }},
        {"the aECG file beside a report",
         [&] {
             const ReportCompanions companions = WriteReportCompanions(AecgRequest(folder.File("out"), caseFolder));
             EXPECT_FALSE(companions.dataXml.empty()) << companions.dataRefused;
         }},
    };
    for (const auto& [name, read] : readers) {
        const HoldKeptProbe probe = ProbeHoldWhileReading(caseFolder, read);
        EXPECT_FALSE(probe.opened.empty()) << name;
        EXPECT_TRUE(probe.unheld.empty())
            << name << " read " << probe.unheld.front() << " after it let the case folder go";
    }
}
