#pragma once
// What an acquisition thread tells its window. The thread calls these on its
// own thread; the window posts them to its user-interface thread (the
// WM_SAMPLE_NOTIFY and WM_SAMPLE_FULL messages) and never blocks the thread.

#include <cstdint>
#include <string>

// Kinds of WM_SAMPLE_NOTIFY posted by the acquisition threads.
enum SampleNotifyKind : int {
    kNotifyHeartRate = 0xA, // low word: heart rate; lParam: m_bRecording | (beat index << 16)
    kNotifySeconds = 0xB,   // lParam: seconds recorded so far
    kNotifyLeadOff = 0xC,   // lParam: lead-off state
    kNotifyBeats = 0xD,     // lParam: beats detected << 16
    kNotifyPower = 0x13,    // lParam: the cart's power index
    kNotifyOverload = 0x16, // lParam: overload word, 0 when none
    kNotifyCommLost = 0x1A, // lParam: 1 communication lost, 0 back
};

class ISampleSink {
public:
    virtual ~ISampleSink() = default;
    // WM_SAMPLE_NOTIFY: kind in the high word of wParam, `low` in its low word.
    virtual void PostSampleNotify(int kind, uint16_t low, int32_t lParam) = 0;
    // WM_SAMPLE_FULL with lParam (1: enough for a current-strip print).
    virtual void PostSampleFull(int32_t lParam) = 0;
    // The thread ends on a failure; the window shows the key's text in a
    // warning box.
    virtual void PostSampleFailure(const std::string& languageKey) = 0;
    // The analysis warms up: the window shows its waiting text.
    virtual void OnWarmingUp() = 0;
    // The first filtered frame: the waiting text goes and the view is repainted.
    virtual void OnFirstOutput() = 0;
    // One drawing step of the live painter: the display ring (1000 frames of
    // `channels` samples), the frames displayed so far, the beat mark and the
    // marker ring (1000 ints, 1 for test-signal frames).
    virtual void DrawBlock(const int16_t* displayRing, int channels, int64_t displayed, int beatMark,
                           const int* markerRing) = 0;
};
