/*
 * Runs cupsd as a child process on configuration files written under the test's folder, with a
 * shell script as the print device. Start writes programs, folders and configuration first, then
 * launches the scheduler, then points this process's print client at it through cupsSetServer and
 * two environment variables. Jobs sent to the default queue end up in one output file, which
 * PrintedPages waits for and counts. Stop ends the child and clears the same client settings.
 * Those settings belong to the process, so two of these queues cannot serve one process side by
 * side.
 */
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
// Port 0 in the zeroed address lets the kernel choose a free port, and getsockname reads the
// choice back. The socket is closed before returning so that cupsd can bind the same number. The
// result is 0 when binding fails.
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

// Polls every 100 ms on the steady clock, which does not jump when the system time is changed. The
// last call after the deadline catches a condition that came true during the final sleep; done
// must therefore tolerate being called repeatedly.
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

// Mode 0755. The configuration names lp as the scheduler's user, so scripts written by the test's
// user must be readable and executable for others.
constexpr std::filesystem::perms kProgramMode =
    std::filesystem::perms::owner_all | std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
    std::filesystem::perms::others_read | std::filesystem::perms::others_exec;

// A PostScript printer's description: A4 and JIS B5, and the lines given.
std::string PostScriptPpd(const std::string& name, const std::string& more)
{
    // Sizes are in points: 595 x 842 is 210 x 297 mm, 516 x 729 is 182 x 257 mm. The imageable
    // areas equal the sheets, so these printers have no margins. The text in more comes last and
    // adds a queue's own keywords to the common part.
    return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n*PCFileName: \"CORVTEST.PPD\"\n*Manufacturer: \"Corvella\"\n"
           "*Product: \"(" +
           name + ")\"\n*ModelName: \"" + name + "\"\n*ShortNickName: \"" + name + "\"\n*NickName: \"" + name +
           "\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
           "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n"
           "*TTRasterizer: Type42\n"
           "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: A4\n"
           "*PageSize A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n"
           "*PageSize B5/JIS B5: \"<</PageSize[516 729]/ImagingBBox null>>setpagedevice\"\n*CloseUI: *PageSize\n"
           "*OpenUI *PageRegion: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n*DefaultPageRegion: A4\n"
           "*PageRegion A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n"
           "*PageRegion B5/JIS B5: \"<</PageSize[516 729]/ImagingBBox null>>setpagedevice\"\n*CloseUI: *PageRegion\n"
           "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 842\"\n"
           "*ImageableArea B5/JIS B5: \"0 0 516 729\"\n*DefaultPaperDimension: A4\n"
           "*PaperDimension A4/A4: \"595 842\"\n*PaperDimension B5/JIS B5: \"516 729\"\n" +
           more;
}

// The printers with drivers (see the header), their descriptions in the
// scheduler's ppd folder and their entries for printers.conf.
bool WriteOtherQueues(const std::string& root, std::string& entries)
{
    // Filters of the test's own, after the system's PostScript driver.
    const std::string filters = root + "/bin/corvella";
    // Creates root/bin as well when it is not there yet, so this may run before or after the
    // backend folder is made.
    std::filesystem::create_directories(filters);
    const std::string cut = filters + "/cutafterfirstpage";
    const std::string failing = filters + "/failafterwriting";
    const std::string reasoned = filters + "/failwithreason";
    // A CUPS filter gets the job as a file in its sixth argument, or on standard input without
    // one. The first script deletes from the second page's marker to the end and still exits 0.
    // The second copies the whole job and exits 1. The third reads the job away, prints the reason
    // and then a DEBUG line, so the reason is not the last line of its error output.
    if (!WriteFileAtomically(cut, "#!/bin/sh\nexec sed '/^%%Page: 2/,$d' \"${6:-/dev/stdin}\"\n") ||
        !WriteFileAtomically(failing, "#!/bin/sh\ncat \"${6:-/dev/stdin}\"\nexit 1\n") ||
        !WriteFileAtomically(reasoned, std::string("#!/bin/sh\ncat \"${6:-/dev/stdin}\" >/dev/null\necho '") +
                                           CCupsTestQueue::kReasonedFailReason +
                                           "' >&2\necho 'DEBUG: giving up' >&2\nexit 3\n"))
        return false;
    std::filesystem::permissions(cut, kProgramMode);
    std::filesystem::permissions(failing, kProgramMode);
    std::filesystem::permissions(reasoned, kProgramMode);
    // Nothing listens on this port: a job sent there would never print.
    const std::string network = "socket://127.0.0.1:" + std::to_string(FreePort());
    // driver holds the PPD lines that set a queue apart; an empty one leaves the plain PostScript
    // description.
    struct Queue {
        const char* name;
        std::string device;
        std::string driver;
    };
    // A cupsFilter2 line gives source type, destination type, cost and program; a program of "-"
    // means no filter is run, so the PDF queue takes the PDF as it is. The last three queues name
    // the scripts written above, each with a destination type of its own.
    const std::vector<Queue> queues = {
        {CCupsTestQueue::kPostScriptQueue, network, ""},
        {CCupsTestQueue::kJclPostScriptQueue, "serial:/dev/null",
         "*JCLBegin: \"<1B>%-12345X@PJL JOB<0A>\"\n*JCLToPSInterpreter: \"@PJL ENTER LANGUAGE = POSTSCRIPT <0A>\"\n"
         "*JCLEnd: \"<1B>%-12345X@PJL EOJ <0A><1B>%-12345X\"\n"},
        {CCupsTestQueue::kPdfQueue, network, "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"\n"},
        {CCupsTestQueue::kRasterQueue, network,
         "*cupsVersion: 2.4\n*cupsModelNumber: 1\n*cupsManualCopies: True\n"
         "*cupsFilter: \"application/vnd.cups-raster 50 rastertohp\"\n"},
        {CCupsTestQueue::kCutQueue, network,
         "*cupsFilter2: \"application/vnd.cups-postscript application/vnd.corvella-cut 0 " + cut + "\"\n"},
        {CCupsTestQueue::kFailingQueue, network,
         "*cupsFilter2: \"application/vnd.cups-postscript application/vnd.corvella-failing 0 " + failing + "\"\n"},
        {CCupsTestQueue::kReasonedFailQueue, network,
         "*cupsFilter2: \"application/vnd.cups-postscript application/vnd.corvella-reasoned 0 " + reasoned + "\"\n"},
    };
    for (const Queue& queue : queues) {
        // The scheduler finds a queue's driver by name, as ppd/<queue>.ppd in its configuration
        // folder, so the file name must match the Printer entry below.
        if (!WriteFileAtomically(root + "/ppd/" + queue.name + ".ppd", PostScriptPpd(queue.name, queue.driver)))
            return false;
        // Entries are appended, so the caller's string must start out with what should precede
        // them. The abort-job policy drops a failed job instead of retrying it or stopping the
        // queue, which keeps later jobs moving.
        entries += std::string("<Printer ") + queue.name + ">\nInfo Corvella test queue\nDeviceURI " + queue.device +
                   "\nState Idle\nAccepting Yes\nShared No\nJobSheets none none\n"
                   "OpPolicy default\nErrorPolicy abort-job\n</Printer>\n";
    }
    return true;
}

} // namespace

// The order matters: cupsd reads its configuration at launch, so the files must be complete before
// the child starts. Each early return before the launch leaves the client settings untouched.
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
        // The backend folder is not linked like the others because it is a real folder holding the
        // test's own script. The error code is dropped, so a link that already exists does not end
        // the start with an exception.
        std::filesystem::create_directory_symlink(std::string("/usr/lib/cups/") + sub, bin + "/" + sub, ec);
    }
    const std::string backend = bin + "/backend/testfile";
    // Without arguments a backend must describe its device, which is the first branch. For a job
    // it strips the scheme from DEVICE_URI: testfile:/x/out/printed.pdf becomes
    // /x/out/printed.pdf. The job is written to a .part file and then renamed, so a reader of the
    // final name does not see half a job.
    if (!(WriteFileAtomically(backend,
                              "#!/bin/sh\n"
                              "if [ $# -eq 0 ]; then echo 'file testfile \"Unknown\" \"Test file\"'; exit 0; fi\n"
                              "out=\"${DEVICE_URI#testfile:}\"\n"
                              "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi\n"
                              "mv \"$out.part\" \"$out\"\n"))) {
        whyNot = "the scheduler files cannot be written";
        return false;
    }
    std::filesystem::permissions(backend, kProgramMode);
    const int port = FreePort();
    if (port <= 0) {
        whyNot = "no free port";
        return false;
    }
    m_server = "127.0.0.1:" + std::to_string(port);
    // Listening on the loopback address alone keeps the scheduler private to this machine, and
    // with no authentication asked for, the tests can print and list jobs without signing in.
    if (!(WriteFileAtomically(root + "/cupsd.conf",
                              "Listen " + m_server +
                                  "\nServerName 127.0.0.1\nLogLevel warn\nWebInterface No\nBrowsing Off\n"
                                  "DefaultAuthType None\n<Location />\nOrder allow,deny\nAllow all\n"
                                  "</Location>\n<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n"
                                  "</Policy>\n"))) {
        whyNot = "the scheduler files cannot be written";
        return false;
    }
    // ServerRoot makes the scheduler look for printers.conf and ppd in the test's folder, and
    // ServerBin makes it run the backend and filters under root/bin. DataDir stays the system's,
    // since the type and conversion rules come from there.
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
    std::string otherQueues;
    // The PPD files and scripts are written here, before printers.conf names the queues that use
    // them.
    if (withOtherQueues && !WriteOtherQueues(root, otherQueues)) {
        whyNot = "the scheduler files cannot be written";
        return false;
    }
    // No PPD is written for the default queue, so jobs reach the backend without conversion and a
    // PDF sent to it comes out as a PDF.
    if (!(WriteFileAtomically(root + "/printers.conf",
                              std::string("<DefaultPrinter ") + kQueue +
                                  ">\nInfo Corvella test queue\nDeviceURI testfile:" + m_output +
                                  "\nState Idle\nAccepting Yes\nShared No\nJobSheets none none\n"
                                  "OpPolicy default\nErrorPolicy abort-job\n</DefaultPrinter>\n" +
                                  otherQueues))) {
        whyNot = "the scheduler files cannot be written";
        return false;
    }
    // With -f cupsd stays in the foreground. Otherwise it would detach, and the process held by
    // m_scheduler would no longer be the scheduler that Stop has to end.
    if (!m_scheduler.Start(
            DyingWithTest({"/usr/sbin/cupsd", "-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"}))) {
        whyNot = "cupsd could not be started in this sandbox";
        return false;
    }
    cupsSetServer(m_server.c_str());
    // The print client's server choice is per thread; worker threads take
    // it from the environment.
    setenv("CUPS_SERVER", m_server.c_str(), 1);
    setenv("CUPS_SERVERROOT", root.c_str(), 1);
    // A listed printer shows both that the scheduler answers and that it has read printers.conf; a
    // mere connection would show the first alone.
    const bool up = WaitFor([] { return !ListPrinters().empty(); }, 15000);
    if (!up) {
        // m_started is still false here, so Stop would do nothing; the child and the client
        // settings have to be undone on this path itself. The log is read for the message returned
        // to the test.
        std::string log;
        ReadWholeFile(root + "/error_log", log);
        m_scheduler.Stop(3000);
        cupsSetServer(nullptr);
        unsetenv("CUPS_SERVER");
        unsetenv("CUPS_SERVERROOT");
        whyNot = "cupsd did not come up within 15 s: " + log;
        return false;
    }
    m_started = true;
    return true;
}

void CCupsTestQueue::Stop()
{
    // The flag makes a second call harmless, such as the destructor's after an explicit Stop, and
    // keeps a queue that did not start from clearing settings it did not make.
    if (m_started) {
        m_scheduler.Stop(3000);
        cupsSetServer(nullptr);
        unsetenv("CUPS_SERVER");
        unsetenv("CUPS_SERVERROOT");
        m_started = false;
    }
}

int CCupsTestQueue::JobCount() const
{
    // The null user and the 0 ask for the jobs of all users, and CUPS_WHICHJOBS_ALL includes
    // finished ones. The list is allocated by the CUPS library and has to be given back through
    // cupsFreeJobs.
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(count, jobs);
    return count;
}

std::string CCupsTestQueue::SchedulerLog() const
{
    std::string log;
    // The read's result is not checked, because the text serves failure messages and a missing log
    // should not become a failure of its own.
    ReadWholeFile(m_root + "/error_log", log);
    return log;
}

int CCupsTestQueue::PrintedPages()
{
    // %%EOF is the marker that ends a PDF file, so the wait of up to 20 s covers both a file that
    // is not there yet and one without its end.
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
