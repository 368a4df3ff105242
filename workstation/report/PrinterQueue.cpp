/*
 * Talks to the CUPS print system: lists queues, submits a PDF and waits for its job, or runs a
 * queue's filter chain into a file without making a job. Each public function begins with Client,
 * which loads the library on first use; when that gives null, they report no printers or a
 * failure. PaperOptions serves both SubmitPrintFile and RunPrinterDriver, so a job and a driver
 * run ask for the same paper. Arrays that CUPS allocates are freed in the function that asked for
 * them, after the needed text is copied out.
 */
#include "workstation/report/PrinterQueue.h"

#include "platform/AtomicFile.h"
#include "platform/ChildProcess.h"
#include "platform/ScratchFolder.h"

#include <chrono>
#include <cstdlib>
#include <cups/cups.h>
#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef CORVELLA_CUPS_LIBRARY
#error "CORVELLA_CUPS_LIBRARY names the print client library the build found"
#endif

namespace {

// The print client's functions, taken from the library the build linked
// against, once, on the first call that needs one.
struct CupsClient {
    // decltype takes the type from the CUPS header without calling or linking the function, so the
    // pointer keeps the declared signature.
    decltype(&cupsGetDests2) getDests = nullptr;
    decltype(&cupsFreeDests) freeDests = nullptr;
    decltype(&cupsGetDest) getDest = nullptr;
    decltype(&cupsAddOption) addOption = nullptr;
    decltype(&cupsFreeOptions) freeOptions = nullptr;
    decltype(&cupsPrintFile2) printFile = nullptr;
    decltype(&cupsLastErrorString) lastErrorString = nullptr;
    decltype(&cupsGetJobs2) getJobs = nullptr;
    decltype(&cupsFreeJobs) freeJobs = nullptr;
    // cupsGetPPD3, spelt out: its declaration carries a deprecation mark.
    // A print system without it still prints; only driver runs fail.
    http_status_t (*getPpd)(http_t*, const char*, time_t*, char*, size_t) = nullptr;
    // Covers the nine required functions; getPpd is not among them and is tested by
    // RunPrinterDriver.
    bool loaded = false;
};

template <class F>
bool Take(void* library, const char* name, F& function)
{
    // dlsym gives a bare address, so nothing checks that name fits the member's type: the pairs in
    // Load must be matched by hand.
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

CupsClient Load()
{
    CupsClient client;
    // The library stays for the life of the process: its threads and
    // connections outlive any one call.
    void* library = ::dlopen(CORVELLA_CUPS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return client;
    // The chain stops at the first function not found and leaves the later pointers null, which is
    // why Client hands out nothing unless loaded is true.
    client.loaded =
        Take(library, "cupsGetDests2", client.getDests) && Take(library, "cupsFreeDests", client.freeDests) &&
        Take(library, "cupsGetDest", client.getDest) && Take(library, "cupsAddOption", client.addOption) &&
        Take(library, "cupsFreeOptions", client.freeOptions) && Take(library, "cupsPrintFile2", client.printFile) &&
        Take(library, "cupsLastErrorString", client.lastErrorString) && Take(library, "cupsGetJobs2", client.getJobs) &&
        Take(library, "cupsFreeJobs", client.freeJobs);
    // The result does not enter loaded, so a library without this function still lists and prints.
    Take(library, "cupsGetPPD3", client.getPpd);
    return client;
}

// Results: the client, or null when the library or one of its functions
// is missing.
const CupsClient* Client()
{
    // Initialised once, even when several threads call together. A failed load is remembered too:
    // a library installed later is seen only after the program restarts.
    static const CupsClient client = Load();
    return client.loaded ? &client : nullptr;
}

constexpr const char* kNoPrintSystem = "no print system (" CORVELLA_CUPS_LIBRARY " cannot be loaded)";

// The job options of the paper (PrintJobOptions::paperType).
std::vector<std::pair<std::string, std::string>> PaperOptions(const PrintJobOptions& options)
{
    const bool b5 = options.paperType == 2 || options.paperType == 3;
    const bool landscape = options.paperType == 1 || options.paperType == 3;
    // IPP numbers portrait 3 and landscape 4. paperType 3 thus gives jis_b5_182x257mm with "4"; a
    // value outside 0 to 3 gives A4 portrait.
    return {{"media", b5 ? "jis_b5_182x257mm" : "iso_a4_210x297mm"}, {"orientation-requested", landscape ? "4" : "3"}};
}

// The print system's own program that runs a queue's filter chain on a file.
constexpr const char* kFilterProgram = "/usr/sbin/cupsfilter";

// Whether an error line is the filter runner's own note that a program of
// the chain ended badly ("ERROR: <program> (PID <n>) stopped with status
// <s>"): the words around the process number follow the locale.
bool IsRunnerNote(const std::string& line)
{
    // For "(PID 123)" at moves to the 1 and digits stops at the bracket, which gives true. "(PID
    // )" fails because digits equals at, and a line that ends within the number fails on npos.
    size_t at = line.find("(PID ");
    if (at == std::string::npos)
        return false;
    at += 5;
    const size_t digits = line.find_first_not_of("0123456789", at);
    return digits != std::string::npos && digits > at && line[digits] == ')';
}

// The error line of the filter chain's messages for the user: the last one
// a driver wrote of its own; without any, the runner's last.
std::string LastErrorLine(const std::string& logPath)
{
    std::string log;
    // The outcome is not tested: with no text to scan the answer is an empty string, which
    // RunPrinterDriver leaves out of its message.
    ReadWholeFile(logPath, log);
    std::string driver, runner;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        // Later lines overwrite earlier ones of the same kind. A driver's own ERROR: line wins
        // even when the runner's note follows it, since the note tells only that a program
        // stopped, not why.
        if (line.rfind("cupsfilter:", 0) == 0 && line.find(" OK ") == std::string::npos)
            runner = line;
        else if (line.rfind("ERROR:", 0) == 0)
            (IsRunnerNote(line) ? runner : driver) = line;
        start = end + 1;
    }
    return driver.empty() ? runner : driver;
}

} // namespace

std::vector<std::string> ListPrinters()
{
    std::vector<std::string> names;
    const CupsClient* cups = Client();
    if (cups == nullptr)
        return names;
    cups_dest_t* dests = nullptr;
    const int count = cups->getDests(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
        // An instance is a saved set of options for the same queue; listing it would repeat the
        // queue's name.
        if (!dests[i].instance) {
            names.emplace_back(dests[i].name);
        }
    }
    cups->freeDests(count, dests);
    return names;
}

bool DefaultPrinterName(std::string& name)
{
    const CupsClient* cups = Client();
    if (cups == nullptr)
        return false;
    cups_dest_t* dests = nullptr;
    const int count = cups->getDests(CUPS_HTTP_DEFAULT, &dests);
    // Two nulls ask for the default destination; without one, name stays untouched. chosen points
    // into dests, so its name must be copied before the array is freed.
    const cups_dest_t* chosen = cups->getDest(nullptr, nullptr, count, dests);
    const bool found = chosen != nullptr;
    if (found) {
        name = chosen->name;
    }
    cups->freeDests(count, dests);
    return found;
}

int SubmitPrintFile(const std::string& printer, const std::string& pdfPath, const PrintJobOptions& options,
                    std::string* error)
{
    const CupsClient* cups = Client();
    if (cups == nullptr) {
        if (error)
            *error = kNoPrintSystem;
        return 0;
    }
    cups_option_t* cupsOptions = nullptr;
    int optionCount = 0;
    // addOption may move the array and returns the new count, so both must be carried from call to
    // call.
    for (const auto& [name, value] : PaperOptions(options))
        optionCount = cups->addOption(name.c_str(), value.c_str(), optionCount, &cupsOptions);
    optionCount = cups->addOption("document-format", "application/pdf", optionCount, &cupsOptions);
    if (options.copies > 1) {
        optionCount = cups->addOption("copies", std::to_string(options.copies).c_str(), optionCount, &cupsOptions);
    }
    const int job = cups->printFile(CUPS_HTTP_DEFAULT, printer.c_str(), pdfPath.c_str(),
                                    options.title.empty() ? "Report" : options.title.c_str(), optionCount, cupsOptions);
    cups->freeOptions(optionCount, cupsOptions);
    if (job <= 0 && error) {
        const char* text = cups->lastErrorString();
        *error = text ? text : "print job refused";
    }
    // 0 is the one failure value a caller has to test; a positive number is the job id that
    // WaitForPrintJob takes.
    return job > 0 ? job : 0;
}

PrintJobEnd WaitForPrintJob(const std::string& printer, int jobId, int timeoutMs, std::string* error)
{
    const CupsClient* cups = Client();
    if (cups == nullptr) {
        if (error)
            *error = kNoPrintSystem;
        return PrintJobEnd::Failed;
    }
    // The steady clock keeps a change of the system time from stretching or cutting the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        cups_job_t* jobs = nullptr;
        // The 0 asks for the jobs of all users. Finished jobs must be included, or a completed job
        // would drop out of the list and never be seen as completed.
        const int count = cups->getJobs(CUPS_HTTP_DEFAULT, &jobs, printer.c_str(), 0, CUPS_WHICHJOBS_ALL);
        // -1 marks a job that the answer did not list. If the list itself was obtained, polling
        // goes on until the time limit; only a negative count is a failure.
        int state = -1;
        for (int i = 0; i < count; ++i) {
            if (jobs[i].id == jobId)
                state = jobs[i].state;
        }
        cups->freeJobs(count, jobs);
        if (state == IPP_JSTATE_COMPLETED)
            return PrintJobEnd::Completed;
        if (state == IPP_JSTATE_STOPPED || state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED) {
            if (error)
                *error = "the queue " + printer + " stopped job " + std::to_string(jobId);
            return PrintJobEnd::Failed;
        }
        if (state < 0 && count < 0) {
            if (error) {
                const char* text = cups->lastErrorString();
                *error = text ? text : "the queue cannot be asked";
            }
            return PrintJobEnd::Failed;
        }
        // Tested after the query, so the queue is asked at least once, even with timeoutMs 0.
        if (std::chrono::steady_clock::now() >= end) {
            if (error)
                *error = "job " + std::to_string(jobId) + " of " + printer + " did not end in time";
            return PrintJobEnd::TimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

PrinterDriverRun RunPrinterDriver(const std::string& printer, const std::string& pdfPath,
                                  const PrintJobOptions& options, const std::string& outputPath, int timeoutMs,
                                  std::string* error)
{
    const auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return PrinterDriverRun::Failed;
    };
    const CupsClient* cups = Client();
    if (cups == nullptr)
        return fail(kNoPrintSystem);
    if (cups->getPpd == nullptr)
        return fail("the print system (" CORVELLA_CUPS_LIBRARY ") cannot give a queue's driver");
    const ScratchFolder work("corvella-driver-");
    if (work.Path().empty())
        return fail("cannot make a temporary folder");
    // The driver is the queue's PPD as the scheduler holds it: what it
    // names (its filters, their options) is what a job would go through.
    const std::string ppd = work.Path() + "/driver.ppd";
    // cupsGetPPD3 takes the file name in a writable buffer. Zero filling supplies the terminator
    // that copy does not write, and the test with >= keeps room for it: 4095 characters fit, 4096
    // do not.
    char ppdName[4096] = {};
    if (ppd.size() >= sizeof ppdName)
        return fail("the temporary folder's name is too long");
    ppd.copy(ppdName, ppd.size());
    // Zero means that no earlier copy is held, so the PPD is fetched rather than reported as
    // unchanged.
    time_t modified = 0;
    const http_status_t fetched = cups->getPpd(CUPS_HTTP_DEFAULT, printer.c_str(), &modified, ppdName, sizeof ppdName);
    // Kept apart from other failures because MakePdfThroughReportPrinter writes the caller's log
    // line for NoDriver.
    if (fetched == HTTP_STATUS_NOT_FOUND) {
        if (error)
            *error = "the printer " + printer + " has no driver of its own (a raw queue) or is not installed";
        return PrinterDriverRun::NoDriver;
    }
    if (fetched != HTTP_STATUS_OK) {
        const char* text = cups->lastErrorString();
        return fail("the driver of " + printer + " cannot be read: " + (text ? text : "no answer"));
    }
    // -e: the PPD's own filters, up to what the printer takes (printer/...).
    std::vector<std::string> argv = {kFilterProgram, "-p", ppdName, "-e", "-d", printer, "-i", "application/pdf"};
    argv.insert(argv.end(), {"-m", "printer/" + printer, "-t", options.title.empty() ? "Report" : options.title});
    for (const auto& [name, value] : PaperOptions(options)) {
        argv.push_back("-o");
        argv.push_back(name + "=" + value);
    }
    // Ends the options, so a path that begins with '-' is still taken as the file.
    argv.push_back("--");
    argv.push_back(pdfPath);
    // The chain writes into the temporary folder, and outputPath is filled only after exit code 0,
    // so a stopped or failed driver leaves no partial file there.
    const std::string output = work.Path() + "/output";
    const std::string log = work.Path() + "/log";
    CChildProcess filters;
    std::string why;
    if (!filters.Start(argv, &why, {output, log}))
        return fail("the driver of " + printer + " cannot be run: " + why);
    int exitCode = -1;
    // A chain still running at the limit is stopped before the function returns. The message
    // rounds down: 1500 ms reads as 1 s.
    if (!filters.Wait(timeoutMs, &exitCode)) {
        filters.Stop(3000);
        return fail("the driver of " + printer + " did not end within " + std::to_string(timeoutMs / 1000) + " s");
    }
    if (exitCode != 0) {
        const std::string line = LastErrorLine(log);
        return fail("the driver of " + printer + " failed (exit " + std::to_string(exitCode) + ")" +
                    (line.empty() ? std::string() : ": " + line));
    }
    if (!CopyFileAtomically(output, outputPath, false, &why))
        return fail("cannot write " + outputPath + ": " + why);
    return PrinterDriverRun::Written;
}
