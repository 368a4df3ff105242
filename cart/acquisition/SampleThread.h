// The sampling thread: takes the board's raw frames, forms the twelve
// leads, blanks leads whose electrodes are off, filters, runs the live beat
// detector and the arrhythmia watch, and hands every 1 ms output frame to
// the outputs: the display queue, the review ring, the live sample ring.
// It never draws; it tells the screen through the post function.
//
// Rules:
// 1. Every wait has a time-out, so a stop is seen within 100 ms even when
//    the board is silent; a second without frames is reported to the
//    screen (the board watchdog), and again when frames flow once more.
// 2. The display queue is the only thing the screen reads, under its lock;
//    a full queue drops its oldest entry rather than stall the thread.
#pragma once

#include "cart/acquisition/AlarmThread.h"
#include "cart/acquisition/BoardLink.h"
#include "cart/acquisition/CaseFiles.h"
#include "cart/acquisition/LiveBeats.h"
#include "cart/acquisition/SignalStages.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

inline constexpr unsigned MSG_GATHER_FRAME = 0x2801;
inline constexpr unsigned MSG_GATHER_LEADSTATE = 0x2802;
inline constexpr unsigned MSG_GATHER_WAIT = 0x2803;
// Board watchdog: wParam 5 when no frame came for a second, 0 when frames
// flow again; 8 when the review files could not be written: the recording
// has stopped and what the files hold stays for a save.
inline constexpr unsigned MSG_GATHER_STATUS = 0x2806;
// lParam of the watchdog's notice when it stopped a print: the lead-off
// pop-up's wait starts again.
inline constexpr intptr_t kStatusPrintStopped = 1;

struct DisplayEntry {
    int16_t samples[kLeads] = {};
    uint8_t pace = 0;
    uint16_t leadoff = 0;
    uint16_t over = 0;
};

inline constexpr int kDisplayQueue = 128;

class CDisplayQueue {
public:
    void Reset();
    void Push(const DisplayEntry& entry);
    bool Pop(DisplayEntry& entry);

private:
    std::mutex m_lock;
    DisplayEntry m_entries[kDisplayQueue];
    int m_write = 0;
    int m_read = 0;
};

// Output frames per display entry by speed index 0..6.
int DisplayGroupSize(int speedIndex);

struct AcquisitionOptions {
    int boardKind = 0;        // 0 legacy, 1 1298 board, 2 demo file
    std::string source;       // board device or demo file
    std::string reviewFolder; // with the trailing '/'
    int ecgac = 0;
    int ecgemg = 0;
    int lowpassfilter = 0;
    int paceOn = 0;
    bool arrhythmiaWatch = false;
    int blinAds1298 = 0;
    // The heart beep: a key-board command per detected beat.
    bool heartSound = false;
    std::function<void(int code)> boardCommand;
    // The heart-rate alarm (sounded only while the beat sound is off).
    int tachycardia = 100;
    int bradycardia = 60;
    // The patient line above the waves (showpatientinfo).
    bool patientLine = false;
};

class CSampleThread {
public:
    using PostFunction = std::function<void(unsigned message, uintptr_t wParam, intptr_t lParam)>;

    CSampleThread();
    ~CSampleThread();

    bool Start(const AcquisitionOptions& options, PostFunction post);
    void Stop();
    bool Running() const { return m_thread.joinable() && !m_ended.load(); }

    CDisplayQueue& Display() { return m_display; }
    CReviewRing& Review() { return *m_review; }
    std::atomic<int> speedIndex {4};
    std::atomic<int> freezeHold {0};
    std::atomic<int> freezeReset {0};
    std::atomic<int> arrhythmiaSaves {0};
    int HeartRate() const { return m_heartRate.load(); }
    int64_t OutputFrames() const { return m_outputs.load(); }
    int ReviewFailures() const { return m_reviewFailures.load(); }
    bool ProducerFailed() const { return m_producer.Failed() != 0; }
    void SetReviewOpen(bool open) { m_alarms.SetReviewOpen(open); }

    // One raw frame through the whole pipeline (the thread's loop body;
    // public for the benchmark and tests).
    void ProcessRaw(const RawFrame& raw, uint16_t leadStatus, uint16_t overStatus);
    void Reset(const AcquisitionOptions& options);

private:
    void Run();
    void Legacy(const RawFrame& raw, uint8_t a, uint8_t b);
    void Board1298(const RawFrame& raw, uint8_t a, uint8_t b, uint8_t overA);
    void Output(LiveFrame frame, uint8_t pace, uint16_t leadoff, uint16_t over, bool sendLive);
    int Blank(LiveFrame& frame, uint8_t a, uint8_t b, uint8_t overA, bool divisor) const;
    void Post(unsigned message, uintptr_t w, intptr_t l);

    AcquisitionOptions m_options;
    PostFunction m_post;
    std::thread m_thread;
    CAlarmThread m_alarms;
    std::atomic<int> m_continue {0};
    std::atomic<bool> m_ended {false};
    bool m_writeFailed = false;
    CRawFrameRing m_ring;
    CBoardProducer m_producer;
    CDisplayQueue m_display;
    std::unique_ptr<CReviewRing> m_review;

    // Pipeline state, touched by the sampling thread only.
    struct Stages;
    std::unique_ptr<Stages> m_stages;
    std::atomic<int> m_heartRate {-100};
    std::atomic<int64_t> m_outputs {0};
    std::atomic<int> m_reviewFailures {0};
};
