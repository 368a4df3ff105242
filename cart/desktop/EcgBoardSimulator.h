// A simulated acquisition board on a pseudo-terminal. As the legacy board
// (the default) it does not answer the version query, starts streaming on
// the start command and stops on the stop command, and sends 16-byte frames
// at 400 a second by an absolute clock. As the 1298 board it answers the
// version query with its firmware version, acknowledges the drift-filter
// command, and streams typed packets at 1000 data frames a second: data,
// lead status and overload when they change, and a pace report after the
// data frame it marks. The signal is a synthetic 12-lead ECG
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

    // Before Start: speak the 1298 protocol with this firmware version.
    void Use1298(int major, int minor, int patch, bool ads131 = false);
    void Start();
    void Stop();

    void SetSource(Source source);
    void SetPaced(bool paced) { m_ecg.paced = paced; }
    // Lead status bytes A and B sent in every frame.
    void SetLeadOff(uint8_t a, uint8_t b) { m_status = uint16_t(a | b << 8); }
    // 1298 board: the raw status and overload frame bytes b1, b2.
    void Set1298Status(uint8_t b1, uint8_t b2) { m_status1298 = uint16_t(b1 | b2 << 8); }
    void Set1298Overload(uint8_t b1, uint8_t b2) { m_over1298 = uint16_t(b1 | b2 << 8); }
    // While cut, nothing reaches the line.
    void SetCut(bool cut) { m_cut = cut; }
    void InjectGarbage(const std::vector<uint8_t>& bytes);

    bool Streaming() const { return m_streaming.load(); }
    int64_t FramesSent() const { return m_sent.load(); }
    // Every command byte the cart wrote.
    std::vector<uint8_t> Commands();

private:
    void Run();
    void Command(uint8_t byte, std::vector<uint8_t>& reply);
    void AppendFrames(int64_t due, std::vector<uint8_t>& out);

    CPtyDevice m_own;
    CPtyDevice* m_device;
    SyntheticEcg m_ecg;
    Source m_source;
    std::mutex m_lock;
    std::vector<uint8_t> m_garbage;
    std::vector<uint8_t> m_commands;
    std::atomic<uint16_t> m_status {0};
    std::atomic<uint16_t> m_status1298 {0};
    std::atomic<uint16_t> m_over1298 {0};
    uint16_t m_sentStatus1298 = 0xFFFF;
    uint16_t m_sentOver1298 = 0xFFFF;
    bool m_is1298 = false;
    bool m_ads131 = false;
    int m_version[3] = {0, 0, 0};
    int m_pendingCommand = -1;
    int64_t m_nextFrame = 0;
    std::atomic<bool> m_cut {false};
    std::atomic<bool> m_streaming {false};
    std::atomic<bool> m_stop {false};
    std::atomic<int64_t> m_sent {0};
    std::thread m_thread;
};
