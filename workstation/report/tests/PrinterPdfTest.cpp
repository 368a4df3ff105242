// A PDF made by the report printer (UsePrinterPDF) through a real print
// scheduler: the printer's own driver writes the report into the case's
// tmp.ps, as PostScript or as PDF, and that becomes the wanted PDF; no job
// ever reaches the queue. A missing printer, one without a driver of its
// own and a driver whose output is not whole give no PDF.

#include "CupsTestQueue.h"
#include "ReportTestTools.h"

#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "workstation/report/CPrinterDC.h"
#include "workstation/report/PrinterChoice.h"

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

// The report printer is a PostScript printer whose device is no file: a
// network printer where nothing listens, and one on a serial port whose
// driver wraps its PostScript in a job language envelope.
TEST_F(PrinterPdfTest, APostScriptPrinterGivesThePdfAndPrintsNothing)
{
    for (const char* printer : {CCupsTestQueue::kPostScriptQueue, CCupsTestQueue::kJclPostScriptQueue}) {
        SCOPED_TRACE(printer);
        ChoosePrinter(printer);
        const std::string folder = reports + "/" + printer;
        std::filesystem::create_directories(folder);
        const std::string pdf = folder + "/report.pdf";
        std::string error;
        ASSERT_EQ(MakePdfThroughReportPrinter(road, 0, PrintTwoPages, pdf, error), PrinterPdfResult::Made)
            << error << queue.SchedulerLog();
        EXPECT_EQ(FilesIn(folder), std::vector<std::string> {"report.pdf"});
        EXPECT_EQ(CheckedPdfPageCount(pdf), 2);
        // The driver's PostScript is kept as the case's tmp.ps.
        std::string ps;
        ASSERT_EQ(ReadWholeFile(road.caseFolder + "/tmp.ps", ps), FileReadResult::Ok);
        EXPECT_NE(ps.find("%!PS"), std::string::npos);
        EXPECT_NE(ps.find("%%Pages: 2"), std::string::npos);
        EXPECT_EQ(queue.JobCount(), 0) << "a job reached the scheduler";
    }
}

TEST_F(PrinterPdfTest, APdfPrintersPdfIsTheReport)
{
    ChoosePrinter(CCupsTestQueue::kPdfQueue);
    const std::string pdf = reports + "/report.pdf";
    std::string error;
    ASSERT_EQ(MakePdfThroughReportPrinter(road, 0, PrintTwoPages, pdf, error), PrinterPdfResult::Made)
        << error << queue.SchedulerLog();
    EXPECT_EQ(FilesIn(reports), std::vector<std::string> {"report.pdf"});
    EXPECT_EQ(CheckedPdfPageCount(pdf), 2);
    // The driver's output itself, whatever its name in the case folder.
    std::string driven, made;
    ASSERT_EQ(ReadWholeFile(road.caseFolder + "/tmp.ps", driven), FileReadResult::Ok);
    ASSERT_EQ(ReadWholeFile(pdf, made), FileReadResult::Ok);
    EXPECT_EQ(made, driven);

    // A second report is the driver's new output, not the one before.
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
    EXPECT_EQ(queue.JobCount(), 0) << "a job reached the scheduler";
}

TEST_F(PrinterPdfTest, WithoutACaseFolderThePostScriptGoesBesideThePdfAndIsRemoved)
{
    ChoosePrinter(CCupsTestQueue::kPostScriptQueue);
    road.caseFolder.clear();
    const std::string pdf = reports + "/report.pdf";
    std::string error;
    ASSERT_EQ(MakePdfThroughReportPrinter(road, 0, PrintTwoPages, pdf, error), PrinterPdfResult::Made) << error;
    EXPECT_EQ(FilesIn(reports), std::vector<std::string> {"report.pdf"});
    EXPECT_EQ(CheckedPdfPageCount(pdf), 2);
}

// A raw queue has no driver of its own; a raster printer's driver gives
// its own language. Neither gives a PDF: the caller's log line, no PDF, an
// older report of that name as it was, and nothing printed.
TEST_F(PrinterPdfTest, APrinterWithoutAPostScriptDriverFailsWithTheLogLine)
{
    const std::string pdf = reports + "/report.pdf";
    ASSERT_TRUE(WriteFileAtomically(pdf, "older report"));
    for (const char* printer : {CCupsTestQueue::kQueue, CCupsTestQueue::kRasterQueue}) {
        SCOPED_TRACE(printer);
        ChoosePrinter(printer);
        const size_t logged = LogText().size();
        std::string error;
        EXPECT_EQ(MakePdfThroughReportPrinter(road, 0, PrintTwoPages, pdf, error), PrinterPdfResult::Failed);
        EXPECT_NE(error.find(printer), std::string::npos) << error;
        const std::string log = LogText();
        ASSERT_GE(log.size(), logged);
        EXPECT_NE(log.find("TEST模块: 创建打印机HDC=NULL。", logged), std::string::npos);
        std::string kept;
        ASSERT_EQ(ReadWholeFile(pdf, kept), FileReadResult::Ok);
        EXPECT_EQ(kept, "older report");
        EXPECT_EQ(FilesIn(reports), std::vector<std::string> {"report.pdf"});
        EXPECT_EQ(queue.JobCount(), 0) << "a job reached the scheduler";
    }
}

// Only this report's driver output, and only whole, becomes the PDF: a
// driver that stops after the first page without a word, and one that
// writes everything and then fails, give no PDF, and the tmp.ps of an
// earlier report never passes for theirs.
TEST_F(PrinterPdfTest, OnlyANewAndWholeDriverOutputBecomesThePdf)
{
    const std::string earlier = "%!PS\n/Helvetica findfont 24 scalefont setfont\n"
                                "72 720 moveto (Earlier) show showpage\n72 720 moveto (Earlier) show showpage\n%%EOF\n";
    for (const char* printer : {CCupsTestQueue::kCutQueue, CCupsTestQueue::kFailingQueue}) {
        SCOPED_TRACE(printer);
        ChoosePrinter(printer);
        ASSERT_TRUE(WriteFileAtomically(road.caseFolder + "/tmp.ps", earlier));
        const std::string pdf = reports + "/" + printer + ".pdf";
        std::string error;
        EXPECT_EQ(MakePdfThroughReportPrinter(road, 0, PrintTwoPages, pdf, error), PrinterPdfResult::Failed);
        EXPECT_NE(error.find(printer), std::string::npos) << error;
        EXPECT_TRUE(FilesIn(reports).empty());
        std::string ps;
        if (ReadWholeFile(road.caseFolder + "/tmp.ps", ps) == FileReadResult::Ok) {
            EXPECT_NE(ps, earlier);
        }
        EXPECT_EQ(queue.JobCount(), 0) << "a job reached the scheduler";
    }
}

// A driver that writes its reason before it fails: that line, not the
// filter runner's closing "... stopped with status 3", is told and logged.
TEST_F(PrinterPdfTest, ADriversOwnReasonIsToldAndLogged)
{
    ChoosePrinter(CCupsTestQueue::kReasonedFailQueue);
    const std::string pdf = reports + "/report.pdf";
    const size_t logged = LogText().size();
    std::string error;
    EXPECT_EQ(MakePdfThroughReportPrinter(road, 0, PrintTwoPages, pdf, error), PrinterPdfResult::Failed);
    EXPECT_NE(error.find(CCupsTestQueue::kReasonedFailQueue), std::string::npos) << error;
    EXPECT_NE(error.find(CCupsTestQueue::kReasonedFailReason), std::string::npos) << error;
    const std::string log = LogText();
    ASSERT_GE(log.size(), logged);
    EXPECT_NE(log.find(CCupsTestQueue::kReasonedFailReason, logged), std::string::npos) << log.substr(logged);
    EXPECT_TRUE(FilesIn(reports).empty());
    EXPECT_EQ(queue.JobCount(), 0) << "a job reached the scheduler";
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

TEST_F(PrinterPdfTest, AJobThatIsNotHandedOverMakesNoFile)
{
    ChoosePrinter(CCupsTestQueue::kPostScriptQueue);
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
    // Nor does a document that was never ended.
    const auto unended = [](CPrinterDC& printer, std::string&) {
        printer.StartDoc("Unended");
        printer.StartPage();
        return true;
    };
    EXPECT_EQ(MakePdfThroughReportPrinter(road, 0, unended, pdf, error), PrinterPdfResult::Failed);
    EXPECT_TRUE(FilesIn(reports).empty());
}
