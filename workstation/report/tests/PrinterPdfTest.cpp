// A PDF made by the report printer (UsePrinterPDF) through a real print
// scheduler: the queue's device writes the job into a file, as PDF or as
// PostScript, and that file becomes the wanted PDF; a missing queue or one
// that prints on paper gives no file and no print.

#include "CupsTestQueue.h"
#include "ReportTestTools.h"

#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "workstation/report/CPrinterDC.h"
#include "workstation/report/PrinterChoice.h"
#include "workstation/report/PrinterQueue.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Two pages, each with its number, as one job on the printer.
bool PrintTwoPages(CPrinterDC& printer, std::string& error)
{
    if (!printer.StartDoc("Two pages")) {
        error = printer.LastError();
        return false;
    }
    for (int page = 1; page <= 2; ++page) {
        printer.StartPage();
        printer.Rectangle(600, 600, 4000, 6000);
        printer.TextOut(800, 800, "Page " + std::to_string(page));
        printer.EndPage();
    }
    if (!printer.EndDoc()) {
        error = printer.LastError();
        return false;
    }
    return true;
}

std::string LogText()
{
    std::string text;
    ReadWholeFile(ProgramPath("log/Log.txt"), text);
    return text;
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

class PrinterPdfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string whyNot;
        if (!ToolAvailable("gs") || !ToolAvailable("qpdf"))
            GTEST_SKIP() << "ghostscript and qpdf are needed (scripts/setup installs them)";
        if (!queue.Start(cupsFolder.Path(), whyNot, true))
            GTEST_SKIP() << whyNot;
        road.enabled = true;
        road.programDir = folder.Path() + "/program/";
        road.caseFolder = folder.Path() + "/cases/0000001";
        road.noPrinterLog = "TEST模块: 创建打印机HDC=NULL。";
        road.timeoutMs = 60000;
        std::filesystem::create_directories(road.programDir);
        std::filesystem::create_directories(road.caseFolder);
        std::filesystem::create_directories(reports);
    }
    void TearDown() override { queue.Stop(); }

    // Printers.ini naming one printer, the default printer not a candidate.
    void ChoosePrinter(const std::string& name)
    {
        ASSERT_TRUE(WriteFileAtomically(road.programDir + "Printers.ini",
                                        "[PRINTER_SET]\nUseSpecifyPrinter=1\nUseDefaultPrinter=0\n"
                                        "[SPECIFYPRINTERS]\nPrinter00=" +
                                            name + "\n"));
    }

    TempFolder folder {"printerpdf"};
    // The scheduler's own (its devices write there as their own user).
    TempFolder cupsFolder {"printerpdfcups"};
    CCupsTestQueue queue;
    ReportPrinterPdf road;
    const std::string reports = folder.Path() + "/reports";
};

TEST_F(PrinterPdfTest, TheQueuesPdfBecomesTheReport)
{
    const std::string pdf = reports + "/report.pdf";
    std::string error;
    // No Printers.ini: the default printer, the PDF-writing queue.
    ASSERT_EQ(MakePdfThroughReportPrinter(road, 0, PrintTwoPages, pdf, error), PrinterPdfResult::Made)
        << error << queue.SchedulerLog();
    EXPECT_EQ(FilesIn(reports), std::vector<std::string> {"report.pdf"});
    // The queue's own file is the same document.
    std::string printed, made;
    ASSERT_EQ(ReadWholeFile(queue.Output(), printed), FileReadResult::Ok);
    ASSERT_EQ(ReadWholeFile(pdf, made), FileReadResult::Ok);
    EXPECT_EQ(made, printed);
    EXPECT_EQ(CheckedPdfPageCount(pdf), 2);

    // A second report takes the queue's new file, not the one before.
    const std::string second = reports + "/second.pdf";
    const auto onePage = [](CPrinterDC& printer, std::string& why) {
        printer.StartDoc("One page");
        printer.StartPage();
        printer.TextOut(800, 800, "Only page");
        printer.EndPage();
        const bool ended = printer.EndDoc();
        why = printer.LastError();
        return ended;
    };
    ASSERT_EQ(MakePdfThroughReportPrinter(road, 0, onePage, second, error), PrinterPdfResult::Made) << error;
    EXPECT_EQ(CheckedPdfPageCount(second), 1);
}

TEST_F(PrinterPdfTest, AQueuesPostScriptIsConverted)
{
    ChoosePrinter(CCupsTestQueue::kPostScriptQueue);
    const std::string pdf = reports + "/report.pdf";
    std::string error;
    ASSERT_EQ(MakePdfThroughReportPrinter(road, 0, PrintTwoPages, pdf, error), PrinterPdfResult::Made)
        << error << queue.SchedulerLog();
    // The PostScript is kept as the case's tmp.ps; the report folder holds
    // the PDF alone.
    EXPECT_EQ(FilesIn(reports), std::vector<std::string> {"report.pdf"});
    std::string ps;
    ASSERT_EQ(ReadWholeFile(road.caseFolder + "/tmp.ps", ps), FileReadResult::Ok);
    EXPECT_EQ(ps.rfind("%!PS", 0), 0u);

    // Without a case folder the PostScript goes beside the PDF and is
    // removed after the conversion.
    road.caseFolder.clear();
    const std::string second = reports + "/second.pdf";
    ASSERT_EQ(MakePdfThroughReportPrinter(road, 0, PrintTwoPages, second, error), PrinterPdfResult::Made) << error;
    EXPECT_EQ(FilesIn(reports), (std::vector<std::string> {"report.pdf", "second.pdf"}));
    EXPECT_EQ(CheckedPdfPageCount(pdf), 2);
    EXPECT_EQ(CheckedPdfPageCount(second), 2);
}

TEST_F(PrinterPdfTest, AMissingQueueLogsItsLineAndMakesNoFile)
{
    ChoosePrinter("no-such-queue");
    const std::string pdf = reports + "/report.pdf";
    const size_t logged = LogText().size();
    bool printed = false;
    const auto print = [&](CPrinterDC& printer, std::string& why) {
        printed = true;
        return PrintTwoPages(printer, why);
    };
    std::string error;
    EXPECT_EQ(MakePdfThroughReportPrinter(road, 0, print, pdf, error), PrinterPdfResult::NoPrinter);
    EXPECT_FALSE(printed);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(FilesIn(reports).empty());
    const std::string log = LogText();
    ASSERT_GE(log.size(), logged);
    EXPECT_NE(log.find("TEST模块: 创建打印机HDC=NULL。", logged), std::string::npos);
}

TEST_F(PrinterPdfTest, AQueueThatPrintsOnPaperPrintsNothing)
{
    ChoosePrinter(CCupsTestQueue::kNetworkQueue);
    std::string output;
    EXPECT_FALSE(PrinterOutputFile(CCupsTestQueue::kNetworkQueue, output));
    bool printed = false;
    const auto print = [&](CPrinterDC& printer, std::string& why) {
        printed = true;
        return PrintTwoPages(printer, why);
    };
    // An older report of that name stays as it was.
    const std::string pdf = reports + "/report.pdf";
    ASSERT_TRUE(WriteFileAtomically(pdf, "older report"));
    std::string error;
    EXPECT_EQ(MakePdfThroughReportPrinter(road, 0, print, pdf, error), PrinterPdfResult::Failed);
    EXPECT_FALSE(printed);
    EXPECT_NE(error.find(CCupsTestQueue::kNetworkQueue), std::string::npos) << error;
    std::string kept;
    ASSERT_EQ(ReadWholeFile(pdf, kept), FileReadResult::Ok);
    EXPECT_EQ(kept, "older report");
}

TEST_F(PrinterPdfTest, AJobThatIsNotHandedOverMakesNoFile)
{
    const std::string pdf = reports + "/report.pdf";
    const auto refuse = [](CPrinterDC& printer, std::string& why) {
        printer.StartDoc("Dropped");
        printer.StartPage();
        printer.AbortDoc();
        why = "dropped";
        return false;
    };
    std::string error;
    EXPECT_EQ(MakePdfThroughReportPrinter(road, 0, refuse, pdf, error), PrinterPdfResult::Failed);
    EXPECT_EQ(error, "dropped");
    EXPECT_TRUE(FilesIn(reports).empty());
}

TEST_F(PrinterPdfTest, TheQueuesFileIsFoundFromItsDevice)
{
    std::string output;
    ASSERT_TRUE(PrinterOutputFile(CCupsTestQueue::kQueue, output));
    EXPECT_EQ(output, queue.Output());
    ASSERT_TRUE(PrinterOutputFile(CCupsTestQueue::kPostScriptQueue, output));
    EXPECT_EQ(output, queue.PostScriptOutput());
    EXPECT_FALSE(PrinterOutputFile("no-such-queue", output));
}
