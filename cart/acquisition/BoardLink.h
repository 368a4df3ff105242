// The acquisition board on its serial device: the port, the board
// identification, the ring of raw frames and the producer threads (board
// read threads and the demo playback).
//
// Rules:
// 1. One producer per acquisition; it runs while the continue flag is set
//    and ends by itself: every read waits at most 100 ms, so a quiet or
//    dead board never holds a stop.
// 2. The board is always told to stop and the port always closed when a
//    producer ends.
// 3. The demo playback runs by an absolute clock at 400 frames a second, so
//    its pace does not drift with the scheduler.
#pragma once

#include "cart/acquisition/BoardFrames.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// 1: a 1298-protocol board answered the version query.
extern std::atomic<int> g_bIsAds1298;
extern std::atomic<int> g_blinAds1298;
extern std::atomic<int> g_blIsNew1298;
extern std::atomic<int> g_blIsAds131;
extern char g_szBoardVersion[16];
// Lead status bytes A and B; overload byte and a zero byte.
extern std::atomic<uint16_t> g_LeadStatus; // A | B << 8
extern std::atomic<uint16_t> g_OverStatus; // O | 0 << 8
extern std::atomic<int> g_nFilterSwitch;   // bit 0 AC, bit 1 EMG, bit 2 drift
extern std::atomic<int> g_bFilterSwitchChanged;

inline constexpr int kRawRingFrames = 1024;

class CRawFrameRing {
public:
    void Reset();
    // Waits for room while running is set. Results: false when stopped.
    bool Push(const RawFrame& frame, const std::atomic<int>& running);
    // Waits up to timeoutMs for a frame. Results: false when none came.
    bool Pop(RawFrame& frame, int timeoutMs);
    // Wakes both sides (a stop).
    void WakeAll();
    int ReadIndex() const { return m_read.load(); }

private:
    std::mutex m_lock;
    std::condition_variable m_frameAvailable;
    std::condition_variable m_hasRoom;
    RawFrame m_frames[kRawRingFrames];
    int m_write = 0;
    std::atomic<int> m_read {0};
};

// Opens and configures the board port: raw 8N1 at baud. Results: the
// descriptor; -1 after logging.
int OpenEcgPort(const std::string& device, int baud, int flag);

// Identifies the board: the version query at 230400 baud. Results: 0.
int CheckEcgVersion();
// Forgets the identified board and the last lead status, as at power-on, so
// the next CheckEcgVersion asks the board again (tests).
void ResetBoardDetection();

// Producer of one acquisition.
class CBoardProducer {
public:
    ~CBoardProducer() { Stop(); }
    // kind: 0 legacy board, 1 1298 board, 2 demo file at path. mode: legacy
    // 60 Hz start. Results: false when the port or file cannot be opened.
    bool Start(int kind, const std::string& path, int mode, int paceOn, CRawFrameRing& ring);
    void Stop();
    // Asks the legacy board for its lead-state sequence again.
    void LeadStateChanged() { m_leadStateChanged = 1; }
    bool Running() const { return m_thread.joinable(); }
    int Failed() const { return m_failed.load(); }

private:
    void RunLegacy(int fd, int mode);
    void Run1298(int fd, int paceOn);
    void RunDemo(int fd);

    std::thread m_thread;
    std::atomic<int> m_continue {0};
    std::atomic<int> m_leadStateChanged {0};
    std::atomic<int> m_failed {0};
    CRawFrameRing* m_ring = nullptr;
};
