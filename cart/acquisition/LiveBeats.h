// The live beat detector with its heart rate, and the arrhythmia watch that
// classifies the detector's newest beats and screens them for wide-beat
// runs. Both run on the sampling thread, one frame at a time.
#pragma once

#include "cart/acquisition/SignalStages.h"

#include <cstdint>

struct BeatRecord {
    int32_t onset = 0;
    int32_t fiducial = 0;
    int32_t end = 0;
    int32_t interval = 0;
    int32_t intervalRatio = 0;
    int32_t width = 0;
    int32_t beatClass = 0;
    uint8_t noise = 0;
};

inline constexpr int kBeatRing = 40;

// Parameter set by frame rate: 1000, 480 or 400 frames a second.
struct DetectorRate {
    int lag;
    int energyBack;
    int smoothBack; // the window is newest - smoothBack - 29 .. newest - smoothBack
    int smoothAllow;
    int stepGap;
    int decay;
    int walkBack;
    int distance;
    int widthMax;
    int widthMin;
    int rateOffset;
    int ratePeriod;
    int rrLimit;
    double msFactor;
    int unknownAfter;
    static const DetectorRate& For(int framesPerSecond);
};

class CLiveBeatDetector {
public:
    explicit CLiveBeatDetector(int framesPerSecond = 1000) { Reset(framesPerSecond); }
    void Reset(int framesPerSecond);

    // One frame: ring, energy (divisor s, never 0), detection step and rate.
    // llOff: the LL electrode is off (no rate).
    void Push(const LiveFrame& frame, int s, bool llOff);

    int HeartRate() const { return m_rate; }
    int BeatCount() const { return m_beats; }
    int Position() const { return m_p; }
    int FrameCount() const { return m_frames; }
    const BeatRecord& Beat(int i) const { return m_ring[((i % kBeatRing) + kBeatRing) % kBeatRing]; }
    const BeatRecord* Ring() const { return m_ring; }
    int Threshold() const { return m_threshold; }

private:
    void Energy(int s);
    void Step();
    void Finish();
    void Rate(bool llOff);
    int32_t M(int k) const { return m_smooth[((k % 1000) + 1000) % 1000]; }

    const DetectorRate* m_set = nullptr;
    LiveFrame m_frame[1000];
    int32_t m_energy[1000] = {};
    int32_t m_smooth[1000] = {};
    int m_frames = 0;
    int m_e = 0;
    int m_p = 0;
    int32_t m_peak[3] = {};
    int32_t m_threshold = 100;
    int32_t m_lastOnset = 0;
    bool m_open = false;
    int m_beats = 0;
    int m_slot = 0; // peak memory slot of the open candidate
    BeatRecord m_ring[kBeatRing];
    int m_rate = -100;
};

// Beat classes: 0 noisy, 1 normal, 2 wide, 3 premature narrow, 4 long
// interval, 5 pause, 6 early wide.
class CArrhythmiaWatch {
public:
    void Reset() { m_event = false; }

    // Classifies the newest beats of a copy of the beat ring (b beats so
    // far, heart rate h, mean RR m). Each beat's reference is the beat
    // before it, so the beats are visited oldest first and every reference
    // is classified before it is read.
    static void Classify(BeatRecord ring[kBeatRing], int b, int h, int m);
    // True when the classes of the newest beats end in a wide-beat run.
    static bool Screen(const BeatRecord ring[kBeatRing], int b);

    // Per frame of the 1298 pipeline. enabled: both arrhythmia settings;
    // printBusy: a print runs or collects frames; freezeDots: frames in the
    // freeze buffer since its reset.
    void Frame(const CLiveBeatDetector& detector, int meanRR, bool enabled, bool printBusy, int freezeDots);
    bool Event() const { return m_event; }

private:
    bool m_event = false;
};
