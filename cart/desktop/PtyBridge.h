// Two pseudo-terminals joined back to back: what a program writes on the
// slave end of one arrives on the slave end of the other, both ways. The
// desktop cart joins its sync port to a second device that a workstation
// on the same machine opens as its serial port.
//
// Rules:
// 1. One thread moves the bytes; Stop() (or the destructor) ends and joins it.
// 2. Neither side can hold the other: a side that does not read for a while
//    loses what the other sends meanwhile, as an overrun serial line would.
#pragma once

#include <atomic>
#include <thread>

class CPtyBridge {
public:
    CPtyBridge() = default;
    ~CPtyBridge() { Stop(); }
    CPtyBridge(const CPtyBridge&) = delete;
    CPtyBridge& operator=(const CPtyBridge&) = delete;

    // Starts moving bytes between the two master descriptors (which stay
    // the caller's). Results: false when a descriptor is not open.
    bool Start(int masterA, int masterB);
    void Stop();

private:
    void Run(int masterA, int masterB);

    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};
