// The once-a-second companion of a recording: it keeps the patient line's
// clock ticking, sounds the heart-rate alarm and counts the seconds the
// lead-off pop-up waits for. It never draws: each turn it posts to the
// acquisition screen, which draws the patient line in its paint handler
// and keeps the lead-off counter on the GUI thread.
#pragma once

#include "cart/archive/PatientDatabase.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// wParam: the colon toggle (1: the clock shows "hh:mm").
inline constexpr unsigned MSG_GATHER_PATIENTLINE = 0x2809;
// One second of the lead-off pop-up's wait has passed.
inline constexpr unsigned MSG_GATHER_LEADOFFSECOND = 0x280A;

struct AlarmOptions {
    bool patientLine = false; // showpatientinfo
    bool demo = false;
    bool heartSound = false; // the beat beep is on: no rate alarm
    int tachycardia = 100;
    int bradycardia = 60;
    std::function<void(int code)> boardCommand;
    // The turn's time base; a turn is 10 units, an alarm tone 8.
    int unitMs = 100;
};

// Whether a heart rate sounds the alarm: only a measured rate (30 or more)
// outside the limits.
bool HeartRateAlarms(int rate, int tachycardia, int bradycardia);

// The patient line at that local time: date and clock, then the case ID,
// name, sex and age that the record holds, each after its language label.
std::string BuildPatientLine(const std::tm& now, bool colon, const PatientInfo& patient);

class CAlarmThread {
public:
    using PostFunction = std::function<void(unsigned message, uintptr_t wParam, intptr_t lParam)>;

    ~CAlarmThread();

    void Start(const AlarmOptions& options, PostFunction post, std::function<int()> heartRate);
    void Stop();

    // Set while the review of a frozen recording covers the screen: the
    // thread pauses (no line, no alarm, no lead-off count).
    void SetReviewOpen(bool open);

private:
    void Run();
    // Sleeps that many units; false when the thread is to end.
    bool Sleep(int units);
    void Post(unsigned message, uintptr_t wParam);

    AlarmOptions m_options;
    PostFunction m_post;
    std::function<int()> m_heartRate;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_running = false;
    std::atomic<bool> m_reviewOpen {false};
};
