// Printing through a real print scheduler: the test runs its own cupsd on a
// private configuration folder and port of 127.0.0.1, with one raw queue
// whose device writes to a file. It skips, saying why, when cupsd is not
// installed or does not come up in the sandbox.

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
#include <unistd.h>

namespace {

constexpr const char* kQueue = "corvella-test";

int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

} // namespace

class PrinterQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access("/usr/sbin/cupsd", X_OK) != 0) {
            GTEST_SKIP() << "cupsd is not installed (cups-daemon); the print queue tests are skipped";
        }
        const std::string root = folder.Path();
        ASSERT_FALSE(root.empty());
        for (const char* sub : {"spool", "tmp", "cache", "state", "out", "ppd"}) {
            std::filesystem::create_directories(root + "/" + sub);
        }
        std::filesystem::permissions(root + "/spool", std::filesystem::perms::owner_all);
        // The scheduler writes the queue's file as its own user.
        std::filesystem::permissions(root, std::filesystem::perms::all);
        std::filesystem::permissions(root + "/out", std::filesystem::perms::all);
        output = root + "/out/printed.pdf";
        // The queue's device is a backend of the test's own that copies
        // each job into the output file; the scheduler's other programs
        // are the system's.
        const std::string bin = root + "/bin";
        std::filesystem::create_directories(bin + "/backend");
        for (const char* sub : {"filter", "daemon", "cgi-bin", "monitor", "notifier", "driver"}) {
            std::error_code ec;
            std::filesystem::create_directory_symlink(std::string("/usr/lib/cups/") + sub, bin + "/" + sub, ec);
        }
        const std::string backend = bin + "/backend/testfile";
        ASSERT_TRUE(WriteFileAtomically(
            backend, "#!/bin/sh\n"
                     "if [ $# -eq 0 ]; then echo 'file testfile \"Unknown\" \"Test file\"'; exit 0; fi\n"
                     "out=\"${DEVICE_URI#testfile:}\"\n"
                     "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi\n"
                     "mv \"$out.part\" \"$out\"\n"));
        std::filesystem::permissions(backend, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                  std::filesystem::perms::group_exec |
                                                  std::filesystem::perms::others_read |
                                                  std::filesystem::perms::others_exec);
        const int port = FreePort();
        ASSERT_GT(port, 0);
        server = "127.0.0.1:" + std::to_string(port);
        ASSERT_TRUE(WriteFileAtomically(root + "/cupsd.conf",
                                        "Listen " + server +
                                            "\nServerName 127.0.0.1\nLogLevel warn\nWebInterface No\nBrowsing Off\n"
                                            "DefaultAuthType None\n<Location />\nOrder allow,deny\nAllow all\n"
                                            "</Location>\n<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n"
                                            "</Policy>\n"));
        ASSERT_TRUE(WriteFileAtomically(
            root + "/cups-files.conf", "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nTempDir " + root +
                                           "/tmp\nCacheDir " + root + "/cache\nStateDir " + root + "/state\nErrorLog " +
                                           root + "/error_log\nAccessLog " + root + "/access_log\nPageLog " + root +
                                           "/page_log\nUser lp\nGroup lp\n"
                                           "ServerBin " +
                                           root + "/bin\nDataDir /usr/share/cups\nSandboxing Relaxed\n"));
        ASSERT_TRUE(WriteFileAtomically(root + "/printers.conf",
                                        std::string("<DefaultPrinter ") + kQueue +
                                            ">\nInfo Corvella test queue\nDeviceURI testfile:" + output +
                                            "\nState Idle\nAccepting Yes\nShared No\nJobSheets none none\n"
                                            "OpPolicy default\nErrorPolicy abort-job\n</DefaultPrinter>\n"));
        if (!scheduler.Start({"/usr/sbin/cupsd", "-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"})) {
            GTEST_SKIP() << "cupsd could not be started in this sandbox";
        }
        cupsSetServer(server.c_str());
        const bool up = WaitFor([] { return !ListPrinters().empty(); }, 15000);
        if (!up) {
            std::string log;
            ReadWholeFile(root + "/error_log", log);
            GTEST_SKIP() << "cupsd did not come up on " << server << " within 15 s: " << log;
        }
    }
    void TearDown() override
    {
        scheduler.Stop(3000);
        cupsSetServer(nullptr);
    }

    // Results: the page count of the printed file once the job is done.
    int PrintedPages()
    {
        const bool done = WaitFor(
            [&] {
                std::string data;
                return ReadWholeFile(output, data) == FileReadResult::Ok && data.find("%%EOF") != std::string::npos;
            },
            20000);
        if (!done) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return CheckedPdfPageCount(output);
    }

    TempFolder folder {"cups"};
    CChildProcess scheduler;
    std::string server;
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
    // Both flags off (or no file): no printer.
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
