#include "CupsTestQueue.h"

#include "ReportTestTools.h"

#include "platform/AtomicFile.h"
#include "platform/tests/DyingWithTest.h"
#include "workstation/report/PrinterQueue.h"

#include <chrono>
#include <cups/cups.h>
#include <filesystem>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {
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

bool CCupsTestQueue::Start(const std::string& root, std::string& whyNot, bool withOtherQueues)
{
    if (access("/usr/sbin/cupsd", X_OK) != 0) {
        whyNot = "cupsd is not installed (cups-daemon); the print queue tests are skipped";
        return false;
    }
    m_root = root;
    for (const char* sub : {"spool", "tmp", "cache", "state", "out", "ppd"}) {
        std::filesystem::create_directories(root + "/" + sub);
    }
    std::filesystem::permissions(root + "/spool", std::filesystem::perms::owner_all);
    // The scheduler writes the queue's file as its own user.
    std::filesystem::permissions(root, std::filesystem::perms::all);
    std::filesystem::permissions(root + "/out", std::filesystem::perms::all);
    m_output = root + "/out/printed.pdf";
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
    if (!(WriteFileAtomically(backend,
                              "#!/bin/sh\n"
                              "if [ $# -eq 0 ]; then echo 'file testfile \"Unknown\" \"Test file\"'; exit 0; fi\n"
                              "out=\"${DEVICE_URI#testfile:}\"\n"
                              "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi\n"
                              "mv \"$out.part\" \"$out\"\n"))) {
        whyNot = "the scheduler files cannot be written";
        return false;
    }
    // The PostScript device converts the job (PDF) with Ghostscript.
    const std::string psBackend = bin + "/backend/testps";
    if (!(WriteFileAtomically(
            psBackend, "#!/bin/sh\n"
                       "if [ $# -eq 0 ]; then echo 'file testps \"Unknown\" \"Test PostScript\"'; exit 0; fi\n"
                       "out=\"${DEVICE_URI#testps:}\"\n"
                       // The scheduler's temporary folder is not the device user's.
                       "TMPDIR=\"$(dirname \"$out\")\"; export TMPDIR\n"
                       "in=\"$6\"\n"
                       "if [ -z \"$in\" ]; then in=\"$out.job\"; cat > \"$in\"; fi\n"
                       "/usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ps2write -sOutputFile=\"$out.part\" \"$in\" "
                       "|| exit 1\n"
                       "mv \"$out.part\" \"$out\"\n"))) {
        whyNot = "the scheduler files cannot be written";
        return false;
    }
    for (const std::string& program : {backend, psBackend}) {
        std::filesystem::permissions(program, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                  std::filesystem::perms::group_exec |
                                                  std::filesystem::perms::others_read |
                                                  std::filesystem::perms::others_exec);
    }
    const int port = FreePort();
    if (port <= 0) {
        whyNot = "no free port";
        return false;
    }
    m_server = "127.0.0.1:" + std::to_string(port);
    if (!(WriteFileAtomically(root + "/cupsd.conf",
                              "Listen " + m_server +
                                  "\nServerName 127.0.0.1\nLogLevel warn\nWebInterface No\nBrowsing Off\n"
                                  "DefaultAuthType None\n<Location />\nOrder allow,deny\nAllow all\n"
                                  "</Location>\n<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n"
                                  "</Policy>\n"))) {
        whyNot = "the scheduler files cannot be written";
        return false;
    }
    if (!(WriteFileAtomically(root + "/cups-files.conf",
                              "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nTempDir " + root +
                                  "/tmp\nCacheDir " + root + "/cache\nStateDir " + root + "/state\nErrorLog " + root +
                                  "/error_log\nAccessLog " + root + "/access_log\nPageLog " + root +
                                  "/page_log\nUser lp\nGroup lp\n"
                                  "ServerBin " +
                                  root + "/bin\nDataDir /usr/share/cups\nSandboxing Relaxed\n"))) {
        whyNot = "the scheduler files cannot be written";
        return false;
    }
    m_postScriptOutput = withOtherQueues ? root + "/out/printed.ps" : std::string();
    std::string otherQueues;
    if (withOtherQueues) {
        for (const auto& [name, device] :
             {std::pair<std::string, std::string> {kPostScriptQueue, "testps:" + m_postScriptOutput},
              std::pair<std::string, std::string> {kNetworkQueue, "socket://127.0.0.1:9"}}) {
            otherQueues += "<Printer " + name + ">\nInfo Corvella test queue\nDeviceURI " + device +
                           "\nState Idle\nAccepting Yes\nShared No\nJobSheets none none\n"
                           "OpPolicy default\nErrorPolicy abort-job\n</Printer>\n";
        }
    }
    if (!(WriteFileAtomically(root + "/printers.conf",
                              std::string("<DefaultPrinter ") + kQueue +
                                  ">\nInfo Corvella test queue\nDeviceURI testfile:" + m_output +
                                  "\nState Idle\nAccepting Yes\nShared No\nJobSheets none none\n"
                                  "OpPolicy default\nErrorPolicy abort-job\n</DefaultPrinter>\n" +
                                  otherQueues))) {
        whyNot = "the scheduler files cannot be written";
        return false;
    }
    if (!m_scheduler.Start(
            DyingWithTest({"/usr/sbin/cupsd", "-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"}))) {
        whyNot = "cupsd could not be started in this sandbox";
        return false;
    }
    cupsSetServer(m_server.c_str());
    // The print client's server choice is per thread; worker threads take
    // it from the environment.
    setenv("CUPS_SERVER", m_server.c_str(), 1);
    const bool up = WaitFor([] { return !ListPrinters().empty(); }, 15000);
    if (!up) {
        std::string log;
        ReadWholeFile(root + "/error_log", log);
        m_scheduler.Stop(3000);
        cupsSetServer(nullptr);
        unsetenv("CUPS_SERVER");
        whyNot = "cupsd did not come up within 15 s: " + log;
        return false;
    }
    m_started = true;
    return true;
}

void CCupsTestQueue::Stop()
{
    if (m_started) {
        m_scheduler.Stop(3000);
        cupsSetServer(nullptr);
        unsetenv("CUPS_SERVER");
        m_started = false;
    }
}

std::string CCupsTestQueue::SchedulerLog() const
{
    std::string log;
    ReadWholeFile(m_root + "/error_log", log);
    return log;
}

int CCupsTestQueue::PrintedPages()
{
    const bool done = WaitFor(
        [&] {
            std::string data;
            return ReadWholeFile(m_output, data) == FileReadResult::Ok && data.find("%%EOF") != std::string::npos;
        },
        20000);
    if (!done) {
        return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return CheckedPdfPageCount(m_output);
}
