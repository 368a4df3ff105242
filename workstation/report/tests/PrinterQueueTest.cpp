// Printing through a real print scheduler: the test runs its own cupsd on a
// private configuration folder and port of 127.0.0.1, with one raw queue
// whose device writes to a file. It skips, saying why, when cupsd is not
// installed or does not come up in the sandbox.

#include "CupsTestQueue.h"
#include "ReportTestTools.h"

#include "platform/AtomicFile.h"
#include "platform/ChildProcess.h"
#include "workstation/report/CPrinterDC.h"
#include "workstation/report/CReportGenerator.h"
#include "workstation/report/PrinterChoice.h"
#include "workstation/report/PrinterQueue.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <cups/cups.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr const char* kQueue = CCupsTestQueue::kQueue;

} // namespace

class PrinterQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string whyNot;
        if (!queue.Start(folder.Path(), whyNot)) {
            GTEST_SKIP() << whyNot;
        }
        output = queue.Output();
    }
    void TearDown() override { queue.Stop(); }

    int PrintedPages() { return queue.PrintedPages(); }

    TempFolder folder {"cups"};
    CCupsTestQueue queue;
    std::string output;
};

TEST_F(PrinterQueueTest, ListsTheQueueAsDefault)
{
    const std::vector<std::string> printers = ListPrinters();
    EXPECT_NE(std::find(printers.begin(), printers.end(), kQueue), printers.end());
    std::string name;
    ASSERT_TRUE(DefaultPrinterName(name));
    EXPECT_EQ(name, kQueue);
}

TEST_F(PrinterQueueTest, TwoPageReportComesOutAsTwoPages)
{
    CReportGenerator engine;
    std::vector<std::string> rows;
    for (int i = 0; i < 30; ++i) {
        rows.push_back("row " + std::to_string(i) + "|value");
    }
    engine.SetTitle("Two-page report");
    ASSERT_EQ(engine.LoadContainerLines({"report_label:0.5,0.4,7.5,0.8,Page [%page%],p,0,Arial,140,1,0,0,0,0,0,0",
                                         "report_grid:0.5,1,7.5,3,,g,0,1,0.01,0,0,0,0,0,0,0,0,0,0,10,1#Arial#100|"
                                         "0#Arial#100"},
                                        kTemplateBody),
              1);
    ASSERT_EQ(engine.FillGridRows("g", rows), 1);
    ASSERT_EQ(engine.Paginate(), 2);
    CPrinterDC printer(kQueue);
    printer.SetPaper(0);
    ASSERT_EQ(engine.Print(printer), 1) << printer.LastError();
    EXPECT_GT(printer.JobId(), 0);
    EXPECT_EQ(PrintedPages(), 2);

    // The printed page is the PDF device's page.
    const std::string pdf = folder.File("same.pdf");
    ASSERT_EQ(engine.DrawPage(nullptr, 1, kOutputPdf, pdf), 1);
    RgbImage printed, direct;
    ASSERT_TRUE(RenderPdfPage(output, 40, printed));
    ASSERT_TRUE(RenderPdfPage(pdf, 40, direct));
    EXPECT_LT(DifferentShare(printed, direct, 32), 0.001);
}

TEST_F(PrinterQueueTest, DefaultPrinterAndRefusedQueue)
{
    CReportGenerator engine;
    ASSERT_EQ(engine.LoadContainerLines({"report_line:0.5,1,7.5,1,,,0,0.01,0,0"}, kTemplateBody), 1);
    EXPECT_EQ(engine.PrintToDefaultPrinter(), 1);
    EXPECT_EQ(PrintedPages(), 1);

    CPrinterDC missing("no-such-queue");
    EXPECT_EQ(engine.Print(missing), 0);
    EXPECT_FALSE(missing.LastError().empty());
}

TEST_F(PrinterQueueTest, ReportPrinterFromPrintersIni)
{
    const std::string programDir = folder.Path() + "/program/";
    std::filesystem::create_directories(programDir);
    EXPECT_TRUE(HasInstalledPrinter());
    EXPECT_TRUE(PrinterExists("CORVELLA-TEST"));
    EXPECT_FALSE(PrinterExists(""));
    // No file: the default printer, as an installation without a printer
    // list prints.
    auto fallback = CreateReportPrinterDC(programDir, kOrientationPortrait, kPaperA4);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->PrinterName(), kQueue);
    // Both flags off: no printer.
    ASSERT_TRUE(WriteFileAtomically(programDir + "Printers.ini", "[PRINTER_SET]\nUseSpecifyPrinter=0\n"));
    EXPECT_FALSE(CreateReportPrinterDC(programDir, kOrientationPortrait, kPaperA4));
    ASSERT_TRUE(WriteFileAtomically(programDir + "Printers.ini",
                                    "[PRINTER_SET]\nUseSpecifyPrinter=1\nUseDefaultPrinter=0\n"
                                    "[SPECIFYPRINTERS]\nPrinter00=not-installed\nPrinter01=Corvella-Test\n"));
    auto printer = CreateReportPrinterDC(programDir, kOrientationLandscape, kPaperB5);
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->PrinterName(), kQueue);
    EXPECT_EQ(printer->PageWidth(), 729);
    ASSERT_TRUE(
        WriteFileAtomically(programDir + "Printers.ini", "[PRINTER_SET]\nUseSpecifyPrinter=0\nUseDefaultPrinter=1\n"));
    printer = CreateReportPrinterDC(programDir, kOrientationPortrait, kPaperA4);
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->PrinterName(), kQueue);
}

// Started as a program of its own by the test below: brings its scheduler
// up, says which process it is and dies without a word, as an aborted
// test does.
TEST(PrinterQueueAbort, DISABLED_StartsTheSchedulerAndAborts)
{
    const char* folder = std::getenv("CORVELLA_ABORT_FOLDER");
    ASSERT_NE(folder, nullptr);
    CCupsTestQueue queue;
    std::string whyNot;
    if (!queue.Start(folder, whyNot))
        GTEST_SKIP() << whyNot;
    ASSERT_TRUE(WriteFileAtomically(std::string(folder) + "/scheduler.pid", std::to_string(queue.SchedulerPid())));
    std::abort();
}

TEST(PrinterQueueAbort, SchedulerEndsWithTheTestThatStartedIt)
{
    TempFolder folder("cupsabort");
    setenv("CORVELLA_ABORT_FOLDER", folder.Path().c_str(), 1);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    RunTool({self, "--gtest_filter=PrinterQueueAbort.DISABLED_StartsTheSchedulerAndAborts",
             "--gtest_also_run_disabled_tests"},
            60000);
    unsetenv("CORVELLA_ABORT_FOLDER");
    std::string text;
    if (ReadWholeFile(folder.File("scheduler.pid"), text) != FileReadResult::Ok)
        GTEST_SKIP() << "the scheduler did not come up in this sandbox";
    const pid_t pid = static_cast<pid_t>(std::stol(text));
    ASSERT_GT(pid, 0);
    // Gone within seconds, not running on for minutes holding the runner's
    // output open (the scheduler is a child of the aborted test, which init
    // reaps once it has ended).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool gone = false;
    while (!gone && std::chrono::steady_clock::now() < end) {
        std::string stat;
        gone = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", stat) != FileReadResult::Ok ||
               stat.find(") Z ") != std::string::npos;
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(gone) << "cupsd " << pid << " outlived its test";
    if (!gone)
        kill(pid, SIGKILL);
}
