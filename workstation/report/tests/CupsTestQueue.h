#pragma once

// A print scheduler of the test's own: cupsd on a private configuration
// folder and port of 127.0.0.1 with one raw queue, the default, whose device
// writes each job into a file.

#include "platform/ChildProcess.h"

#include <string>

class CCupsTestQueue {
public:
    static constexpr const char* kQueue = "corvella-test";

    ~CCupsTestQueue() { Stop(); }
    // Starts the scheduler in `root` and points this process's print
    // client at it. Results: false with the reason when cupsd is missing or
    // does not come up (tests then skip).
    bool Start(const std::string& root, std::string& whyNot);
    void Stop();
    // Results: the page count of the printed file once the job is done; -1
    // when none arrives in time.
    int PrintedPages();
    const std::string& Output() const { return m_output; }
    pid_t SchedulerPid() const { return m_scheduler.Pid(); }

private:
    CChildProcess m_scheduler;
    std::string m_server;
    std::string m_output;
    bool m_started = false;
};
