#pragma once

// A print scheduler of the test's own: cupsd on a private configuration
// folder and port of 127.0.0.1 with one raw queue, the default, whose device
// writes each job into a file.

#include "platform/ChildProcess.h"

#include <string>

class CCupsTestQueue {
public:
    static constexpr const char* kQueue = "corvella-test";
    // With withOtherQueues: a queue whose device turns each job into
    // PostScript (as a PostScript printer's file would be), and one that
    // sends to a network printer and so writes no file.
    static constexpr const char* kPostScriptQueue = "corvella-test-ps";
    static constexpr const char* kNetworkQueue = "corvella-test-net";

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
    const std::string& PostScriptOutput() const { return m_postScriptOutput; }
    // The scheduler's error log, for a failure's message.
    std::string SchedulerLog() const;
    pid_t SchedulerPid() const { return m_scheduler.Pid(); }

private:
    CChildProcess m_scheduler;
    std::string m_root;
    std::string m_server;
    std::string m_output;
    std::string m_postScriptOutput;
    bool m_started = false;
};
