// The cart's input engine: turns the key and power board, the touch screen,
// USB keyboards and mice, and idle time into toolkit input, and drives the
// board outputs (switch-off, key click, signal lamps) and the backlight.
//
// Rules:
// 1. The toolkit's event thread calls WaitInputEvent, then UpdateKeyboard or
//    the pointer calls for what it reported; a board key is reported down at
//    one keyboard update and up at the next.
// 2. Status reports and the power key become key-up messages through the
//    sink, never pointer or keyboard state. Idle time is not reset by status
//    reports.
// 3. A key or touch while the backlight is dimmed only restores it (touch
//    samples still move the pointer).
// 4. The timer thread counts idle seconds and raises the screen-saver and
//    auto-off requests, which the next wait turns into key-ups; it dims the
//    backlight itself. Each fires once per idle period.
// 5. Writes to a board are whole packets under one lock, so commands of the
//    acquisition, print and sync threads never interleave.
#pragma once

#include "cart/base/InputCodes.h"
#include "cart/shell/BoardPort.h"
#include "cart/shell/Gesture.h"
#include "cart/shell/InputSink.h"
#include "cart/shell/TouchSource.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <sys/select.h>
#include <thread>

struct InputEngineConfig {
    CInputSink* sink = nullptr;
    // Used when set; otherwise the touch screen is found in the input device
    // list and opened through tslib (when openTslib is set).
    std::unique_ptr<CTouchSource> touch;
    bool openTslib = true;
    bool startTimerThread = true;
    int screenWidth = 1024;
    int screenHeight = 600;
};

class CInputEngine {
public:
    CInputEngine() = default;
    ~CInputEngine();
    CInputEngine(const CInputEngine&) = delete;
    CInputEngine& operator=(const CInputEngine&) = delete;

    // Start-up: platform, board ports, backlight device, touch, event
    // devices, timer thread. Result: 1 (a missing device is left out).
    int Init(InputEngineConfig config);

    // Shut-down: stops the timer thread and closes every device.
    void Term();

    // The toolkit's wait. Results: -1 on a wait error; 0 on time-out or when
    // nothing was reported; else kInputPointerEvent | kInputKeyboardEvent.
    int WaitInputEvent(int which, fd_set* in, fd_set* out, fd_set* except, timeval* timeout);

    // Pointer state (the update always reports a change).
    int UpdatePointer() const { return 1; }
    void GetPointerXY(int& x, int& y) const;
    int GetPointerButton() const { return m_button; }

    // Fills the key state from the pending key. Results: 128 when something
    // was reported; 0 otherwise.
    int UpdateKeyboard();
    const uint8_t* GetKeyboardState() const { return m_keyState; }

    // Board commands (BoardCommand codes).
    void SendToKeyBoard(int code);
    // Backlight level 0..9, kBacklightDim or kBacklightRestore.
    void SetBacklight(int level);
    // A board status that reached the printer port: 0..6 and 10 as status
    // reports, 11 as the power key, others nothing.
    void PostPrinterStatus(int code);

    int GetIalFlag() const { return m_gestureFlag.load(); }
    void CloseTouchDevice();
    bool HasTouchDevice();
    // Opens the tslib touch device again, which reads its calibration file
    // anew. Results: false when the touch input is not a tslib device or
    // cannot be opened.
    bool ReopenTouchDevice();

    void EnableScreenSaverTimer(uint8_t enable) { m_screenSaverEnabled = enable; }
    void EnableBacklightTimer(uint8_t enable) { m_backlightEnabled = enable; }
    void EnableAutoPowerOff(uint8_t enable) { m_autoOffEnabled = enable; }
    void SetScreenSaverSeconds(int seconds) { m_screenSaverSeconds = seconds; }
    void SetBacklightSeconds(int seconds) { m_backlightSeconds = seconds; }
    void SetAutoPowerOffSeconds(int seconds) { m_autoOffSeconds = seconds; }
    int SetKeySound(int on)
    {
        m_keySound = on;
        return 0;
    }
    void SetKeyTargetWindow(InputWindow window) { m_keyTarget = window; }
    InputWindow KeyTargetWindow() const { return m_keyTarget; }

    // One second of the timer thread.
    void TimerTick();

    // Where key-up messages go (null before Init).
    CInputSink* Sink() const { return m_sink; }

    // State for the shell and for tests.
    int Platform() const { return m_platform; }
    void SetPlatform(int platform) { m_platform = platform; }
    bool IsDimmed() const { return m_dimmed.load(); }
    int IdleSeconds() const { return m_idleSeconds.load(); }
    int LastBacklightValue() const { return m_lastBacklightValue.load(); }
    int ScreenSaverSeconds() const { return m_screenSaverSeconds.load(); }
    int BacklightSeconds() const { return m_backlightSeconds.load(); }
    int AutoPowerOffSeconds() const { return m_autoOffSeconds.load(); }
    int KeySound() const { return m_keySound.load(); }

private:
    static constexpr int kEventSlots = 3;

    void HandleBoardPacket(const BoardPacket& packet, bool fromPowerBoard, int& events);
    void PostStatus(int value);
    void PowerKey();
    void RestoreBacklight();
    void ResetIdle() { m_idleSeconds = 0; }
    int HandleTouch();
    int HandleEventDevice(int slot);
    void ReopenEventDevices();
    void CloseEventDevices();
    void CloseQuietFyDevice();
    void ReadBoardPort(std::atomic<int>& fd, CBoardPacketReader& reader, bool powerBoard, int& events);
    void WriteBoard(int fd, const uint8_t* bytes, size_t count);
    void TimerThread();

    CInputSink* m_sink = nullptr;
    std::unique_ptr<CTouchSource> m_touch;
    std::string m_touchDevicePath; // set when tslib opened the touch device
    std::mutex m_touchLock;
    int m_screenWidth = 1024;
    int m_screenHeight = 600;

    std::atomic<int> m_platform {0};
    std::atomic<int> m_powerFd {-1};
    std::atomic<int> m_keyFd {-1};
    std::atomic<int> m_printerFd {-1};
    std::atomic<int> m_backlightFd {-1};
    std::mutex m_writeLock;
    CBoardPacketReader m_powerReader;
    CBoardPacketReader m_keyReader;

    int m_firstEvent = 1;
    int m_eventFds[kEventSlots] = {-1, -1, -1};

    uint16_t m_pointerX = 0;
    uint16_t m_pointerY = 0;
    uint16_t m_button = kButtonNone;
    uint8_t m_keyState[kScanCodeCount] = {};
    uint8_t m_pendingKey = 0;
    uint8_t m_keyPhase = 0;

    std::atomic<int> m_keySound {0};
    std::atomic<InputWindow> m_keyTarget {0};
    std::atomic<int> m_idleSeconds {0};
    std::atomic<bool> m_dimmed {false};
    std::atomic<bool> m_screenSaverRequest {false};
    std::atomic<bool> m_autoOffRequest {false};
    int m_quietWaits = 0;

    bool m_tracking = false;
    StrokePoint m_strokeStart;
    StrokePoint m_strokeEnd;
    uint16_t m_lastPressX = 0;
    uint16_t m_lastPressY = 0;
    std::atomic<int> m_gestureFlag {0};

    std::atomic<uint8_t> m_screenSaverEnabled {1};
    std::atomic<int> m_screenSaverSeconds {0};
    std::atomic<uint8_t> m_backlightEnabled {1};
    std::atomic<int> m_backlightSeconds {0};
    std::atomic<uint8_t> m_autoOffEnabled {0};
    std::atomic<int> m_autoOffSeconds {0};
    std::atomic<int> m_lastBacklightValue {-1};

    std::thread m_timer;
    std::mutex m_timerLock;
    std::condition_variable m_timerWake;
    bool m_timerRunning = false;
};

// The process's engine, which the toolkit and the shell drive.
CInputEngine& TheInputEngine();

// Engine entry points of the toolkit and the board commands the other
// subsystems call; each acts on TheInputEngine().
int InitMPC823Input(CInputSink* sink);
void TermMPC823Input();
int WaitInputEvent(int which, fd_set* in, fd_set* out, fd_set* except, timeval* timeout);
int UpdateKeyboard();
void SendToKeyBoard(int code);
void SetBacklight(int level);
void PostPrinterStatus(int code);
int GetIalFlag();
void CloseTouchDevice();
bool HasTouchDevice();
bool ReopenTouchDevice();
void EnableScreenSaverTimer(uint8_t enable);
void EnableBacklightTimer(uint8_t enable);
void EnableAutoPowerOff(uint8_t enable);
void SetScreenSaverSeconds(int seconds);
void SetBacklightSeconds(int seconds);
void SetAutoPowerOffSeconds(int seconds);
int SetKeySound(int on);
void SetKeyTargetWindow(InputWindow window);
// Whether a key-up's code is one a person presses on the key board (or its
// USB keypad), unlike the codes threads post for states and reports.
bool IsKeyBoardKey(int scanCode);
// The window the board keys go to: the main screen while it is open, else 0.
InputWindow KeyTargetWindow();

// The board platform from the cpuinfo file: kPlatformSmartArm3250,
// kPlatformRk3308, 0 when no line names the hardware, -1 when the file
// cannot be read.
int Checkcpuinfo();

// The event number of an input device from the input device list: after
// the device name (its last occurrence when last is non-zero) the first
// key, followed by the number up to the line end. Results: the number; -1
// when the list, the name, the key or a number is missing.
int FindInputEventNumber(const char* key, const char* name, int last);
