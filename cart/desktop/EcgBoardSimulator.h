// A simulated acquisition board on a pseudo-terminal: it answers like the
// legacy board (no reply to the version query), starts streaming on the
// start command and stops on the stop command, and sends 16-byte frames at
// 400 a second by an absolute clock. The signal is a synthetic 12-lead ECG
// (or one set by the caller); lead-off, pace pulses, a cut line and bursts
// of garbage are available on request from any thread.
#pragma once

#include "cart/acquisition/BoardFrames.h"
#include "cart/desktop/PtyDevice.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Synthetic ECG at 400 frames a second: leads I, II and V1..V6 in counts of
// 400 a millivolt; a pace spike before each QRS when paced.
struct SyntheticEcg {
    int heartRate = 72;
    bool paced = false;
    // Frame n: lead values in order I, II, V1..V6 and whether a pace pulse
    // is in it.
    void Frame(int64_t n, int leads[8], bool& pace) const;
};

// The board frame of lead values as the legacy board sends it.
RawFrame LegacyRecordOf(const int leads[8], bool pace);

class CEcgBoardSimulator {
public:
    using Source = std::function<void(int64_t n, int leads[8], bool& pace)>;

    // device: a pseudo-terminal of its own when null.
    explicit CEcgBoardSimulator(CPtyDevice* device = nullptr);
    ~CEcgBoardSimulator();
    CEcgBoardSimulator(const CEcgBoardSimulator&) = delete;
    CEcgBoardSimulator& operator=(const CEcgBoardSimulator&) = delete;

    bool IsOpen() const { return m_device->IsOpen(); }
    const std::string& SlavePath() const { return m_device->SlavePath(); }

    void Start();
    void Stop();

    void SetSource(Source source);
    void SetPaced(bool paced) { m_ecg.paced = paced; }
    // Lead status bytes A and B sent in every frame.
    void SetLeadOff(uint8_t a, uint8_t b) { m_status = uint16_t(a | b << 8); }
    // While cut, nothing reaches the line.
    void SetCut(bool cut) { m_cut = cut; }
    void InjectGarbage(const std::vector<uint8_t>& bytes);

    bool Streaming() const { return m_streaming.load(); }
    int64_t FramesSent() const { return m_sent.load(); }
    // Every command byte the cart wrote.
    std::vector<uint8_t> Commands();

private:
    void Run();

    CPtyDevice m_own;
    CPtyDevice* m_device;
    SyntheticEcg m_ecg;
    Source m_source;
    std::mutex m_lock;
    std::vector<uint8_t> m_garbage;
    std::vector<uint8_t> m_commands;
    std::atomic<uint16_t> m_status {0};
    std::atomic<bool> m_cut {false};
    std::atomic<bool> m_streaming {false};
    std::atomic<bool> m_stop {false};
    std::atomic<int64_t> m_sent {0};
    std::thread m_thread;
};
