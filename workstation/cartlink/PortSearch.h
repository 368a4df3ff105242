#pragma once
// The port search: lists the serial ports, probes every port on a thread of
// its own and fills the device list.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class CCartLinkHost;

class CPortSearch {
public:
    explicit CPortSearch(CCartLinkHost& host) : m_host(host) {}
    // Waits for a running search: its probes are bounded in time.
    ~CPortSearch();
    CPortSearch(const CPortSearch&) = delete;
    CPortSearch& operator=(const CPortSearch&) = delete;

    // Results: true when a search was started, false when one still runs.
    bool Start();
    // Results: true when no search runs (any more), false when the time ran out.
    bool Wait(int timeout_ms);
    bool Running() const;

private:
    CCartLinkHost& m_host;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_running = false;
};

// The search itself: clears the device list, probes every port for a packet
// cart or a legacy recorder, all ports at once, and, when none was found,
// probes every port for a sync-stream cart.
void PortSearchThreadProc(CCartLinkHost& host);
// One port's probe for a packet cart or a legacy recorder.
void PortProbeThreadProc(CCartLinkHost& host, const std::string& portName);
