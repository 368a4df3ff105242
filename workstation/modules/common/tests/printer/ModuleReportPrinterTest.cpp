// A module report whose PDF is made by the report printer (UsePrinterPDF):
// the PostScript printer's own driver of a real print scheduler makes the
// electronic report in the report folder and the sent PDF in the case
// folder, and nothing reaches its queue; without the report printer
// nothing is written at all.

#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "workstation/modules/common/ModuleReportOutput.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/modules/common/ModuleSend.h"
#include "workstation/report/tests/CupsTestQueue.h"
#include "workstation/report/tests/ReportTestTools.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <utility>

namespace {

class NoPrograms : public IProgramStarter {
public:
    bool Start(const std::vector<std::string>&, std::string& error) override
    {
        error = "not here";
        return false;
    }
};

std::string LogText()
{
    std::string text;
    ReadWholeFile(ProgramPath("log/Log.txt"), text);
    return text;
}

} // namespace

class ModuleReportPrinter : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string whyNot;
        if (!ToolAvailable("gs") || !ToolAvailable("qpdf"))
            GTEST_SKIP() << "ghostscript and qpdf are needed (scripts/setup installs them)";
        if (!queue.Start(cupsFolder.Path(), whyNot, true))
            GTEST_SKIP() << whyNot;
        caseFolder = folder.Path() + "/cases/0000001";
        std::filesystem::create_directories(caseFolder);
        std::filesystem::create_directories(folder.Path() + "/program");
        job.module = registry.FindById("fcg");
        job.info.CaseID = "0000001";
        job.info.CaseName = "Alice Smith";
        job.caseState = std::make_shared<CCaseReadState>();
        ASSERT_TRUE(job.caseState->Open(caseFolder));
        job.conclusion = "Normal FCG";
        job.drawPage = [](CReportDC& dc, const ReportRect& page, int index) {
            dc.Rectangle(page.left + 200, page.top + 200, page.right - 200, page.bottom - 200);
            dc.TextOut(400, 400, "FCG page " + std::to_string(index + 1));
            return true;
        };
        job.printerPdf.enabled = true;
        job.printerPdf.programDir = folder.Path() + "/program/";
        job.printerPdf.timeoutMs = 60000;
        ChoosePrinter(CCupsTestQueue::kPostScriptQueue);
        settings.saveFolder = folder.Path() + "/reports";
        settings.stamp = "20240309100507042";
    }
    void TearDown() override { queue.Stop(); }

    // Printers.ini naming one printer, the default printer not a candidate.
    void ChoosePrinter(const std::string& name)
    {
        ASSERT_TRUE(WriteFileAtomically(job.printerPdf.programDir + "Printers.ini",
                                        "[PRINTER_SET]\nUseSpecifyPrinter=1\nUseDefaultPrinter=0\n"
                                        "[SPECIFYPRINTERS]\nPrinter00=" +
                                            name + "\n"));
    }

    TempFolder folder {"modprinter"};
    // The scheduler's own (its devices write there as their own user).
    TempFolder cupsFolder {"modprintercups"};
    CCupsTestQueue queue;
    std::string caseFolder;
    CModuleRegistry registry;
    ModuleReportJob job;
    ModuleFileSettings settings;
};

TEST_F(ModuleReportPrinter, TheElectronicReportIsThePrintersPostScript)
{
    NoPrograms programs;
    ModuleFileOutcome outcome;
    std::string error;
    ASSERT_TRUE(WriteModuleReportFile(job, settings, programs, outcome, error)) << error;
    ASSERT_EQ(outcome.reports.size(), 1u);
    EXPECT_EQ(outcome.reports[0], settings.saveFolder + "/20240309100507042_0000001__FCGA.pdf");
    EXPECT_EQ(CheckedPdfPageCount(outcome.reports[0]), 1);
    // The driver writes into the window's own copy of the case, never
    // into the case.
    std::string ps;
    ASSERT_EQ(ReadWholeFile(CCaseReadStateDoor::Folder(*job.caseState) + "/tmp.ps", ps), FileReadResult::Ok);
    EXPECT_EQ(ps.rfind("%!PS", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(caseFolder + "/tmp.ps"));
    EXPECT_EQ(queue.JobCount(), 0) << "a job reached the scheduler";
    EXPECT_FALSE(outcome.infoXml.empty());
    EXPECT_TRUE(std::filesystem::exists(outcome.infoXml));
}

TEST_F(ModuleReportPrinter, SendHandsOnThePrintersPdf)
{
    std::vector<std::string> files, kinds;
    std::string handed;
    const ReportHandOver handOver = [&](const std::string& pdf, const std::string&, const std::string&) {
        handed = pdf;
        return true;
    };
    ModuleSendOutcome outcome;
    std::string error;
    ASSERT_TRUE(SendModuleReport(job, "Normal FCG", false, handOver, files, kinds, outcome, error)) << error;
    EXPECT_EQ(handed, outcome.pdf);
    EXPECT_EQ(std::filesystem::path(outcome.pdf).parent_path(), std::filesystem::path(caseFolder));
    EXPECT_EQ(CheckedPdfPageCount(outcome.pdf), 1);
    EXPECT_EQ(outcome.count, 1);
}

TEST_F(ModuleReportPrinter, WithoutTheReportPrinterNothingIsWritten)
{
    ChoosePrinter("no-such-queue");
    const size_t logged = LogText().size();
    NoPrograms programs;
    ModuleFileOutcome outcome;
    std::string error;
    EXPECT_FALSE(WriteModuleReportFile(job, settings, programs, outcome, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(outcome.reports.empty());
    EXPECT_TRUE(outcome.infoXml.empty());
    // The report folder was made, and holds nothing.
    EXPECT_TRUE(std::filesystem::is_empty(settings.saveFolder));
    EXPECT_NE(LogText().find("FCG模块: 创建打印机HDC=NULL。", logged), std::string::npos);

    // Send: no PDF and no count.
    std::vector<std::string> files, kinds;
    ModuleSendOutcome sent;
    EXPECT_FALSE(SendModuleReport(
        job, "Normal FCG", false, [](const std::string&, const std::string&, const std::string&) { return true; },
        files, kinds, sent, error));
    EXPECT_FALSE(std::filesystem::exists(caseFolder + "/Rptlog.ini"));
    for (const auto& entry : std::filesystem::directory_iterator(caseFolder))
        EXPECT_NE(entry.path().extension(), ".pdf") << entry.path();
}

// The log line without a report printer names the report: the VCG whole
// report its own word, the plane pages the module's.
TEST_F(ModuleReportPrinter, TheLogLineWithoutTheReportPrinterNamesTheReport)
{
    ChoosePrinter("no-such-queue");
    job.module = registry.FindById("vcg");
    ASSERT_NE(job.module, nullptr);
    for (const auto& [part, line] : {std::pair<int, std::string> {0, "VCGAll模块: 创建打印机HDC=NULL。"},
                                     std::pair<int, std::string> {1, "VCG模块: 创建打印机HDC=NULL。"}}) {
        job.part = part;
        const size_t logged = LogText().size();
        std::string error;
        EXPECT_FALSE(WriteModuleReportPdf(job, folder.Path() + "/vcg.pdf", error));
        const std::string log = LogText();
        ASSERT_GE(log.size(), logged);
        EXPECT_NE(log.find(line, logged), std::string::npos) << part;
    }
}
