#pragma once

// A print scheduler of the test's own: cupsd on a private configuration
// folder and port of 127.0.0.1 with one raw queue, the default, whose device
// writes each job into a file. The scheduler's configuration folder is also
// the print system's own for this process (CUPS_SERVERROOT), so the print
// system's programs find the test's drivers.

#include "platform/ChildProcess.h"

#include <string>

class CCupsTestQueue {
public:
    static constexpr const char* kQueue = "corvella-test";
    // With withOtherQueues, printers with drivers of their own, on devices
    // that write no file (a network printer where nothing listens, a
    // serial port): a PostScript printer, one whose PostScript comes in a
    // printer job language envelope, a PDF printer, a raster printer (its
    // driver gives PCL), a PostScript driver that stops after the first
    // page and says nothing of it, one that writes all of the PostScript
    // and then fails, and one that fails with its reason on its error output.
    static constexpr const char* kPostScriptQueue = "corvella-test-ps";
    static constexpr const char* kJclPostScriptQueue = "corvella-test-ps-jcl";
    static constexpr const char* kPdfQueue = "corvella-test-pdf";
    static constexpr const char* kRasterQueue = "corvella-test-raster";
    static constexpr const char* kCutQueue = "corvella-test-cut";
    static constexpr const char* kFailingQueue = "corvella-test-failing";
    static constexpr const char* kReasonedFailQueue = "corvella-test-failing-reason";
    static constexpr const char* kReasonedFailReason = "ERROR: The paper tray is empty";

    ~CCupsTestQueue() { Stop(); }
    // Starts the scheduler in `root` and points this process's print
    // client at it. Results: false with the reason when cupsd is missing or
    // does not come up (tests then skip).
    bool Start(const std::string& root, std::string& whyNot, bool withOtherQueues = false);
    void Stop();
    // Results: the page count of the printed file once the job is done; -1
    // when none arrives in time.
    int PrintedPages();
    const std::string& Output() const { return m_output; }
    // Results: the jobs the scheduler holds or held, whatever their state;
    // -1 when it cannot be asked.
    int JobCount() const;
    // The scheduler's error log, for a failure's message.
    std::string SchedulerLog() const;
    pid_t SchedulerPid() const { return m_scheduler.Pid(); }

private:
    CChildProcess m_scheduler;
    std::string m_root;
    std::string m_server;
    std::string m_output;
    bool m_started = false;
};
