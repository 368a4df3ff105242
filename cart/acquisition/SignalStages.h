// The per-frame signal stages of the sampling thread: up-sampling of the
// legacy board's 400 frames a second to 1000, the 1298 board's pace-mark
// check, the mains filters, the low-pass filter, the amplitude grades, and
// the stages the thread computes itself (legacy mains comb, 480-to-400
// merge, drift and EMG triangular averages). Each stage is an object owned
// by the sampling thread; nothing here allocates per frame.
#pragma once

#include <cstdint>

inline constexpr int kLeads = 12;

// Twelve samples in the order I, II, III, aVR, aVL, aVF, V1..V6; 400 counts
// a millivolt.
struct LiveFrame {
    int16_t samples[kLeads] = {};
};

// Brings 400 frames a second to 1000: five outputs for every two inputs.
class CUpsample400 {
public:
    // u: input frames fully consumed. Results: 0 when the caller takes a new
    // input before the next call (and increments u); 1 when it calls again
    // with the same input.
    int Step(LiveFrame& frame, int u);

private:
    LiveFrame m_prev;
    LiveFrame m_cur;
    int m_phase = 0;
    bool m_held = false;
};

// Keeps a board pace mark only where the leads show no large deflection;
// delays the stream by 10 frames.
class CPaceMarkCheck {
public:
    // Results: 0 while filling; 1 when frame and pace hold the frame of 10
    // calls earlier with its checked mark.
    int Step(LiveFrame& frame, uint8_t& pace);
    void Reset() { m_count = 0; }

private:
    LiveFrame m_frames[20];
    uint8_t m_pace[20] = {};
    uint64_t m_count = 0;
};

// Mains 50 Hz at 1000 frames a second: four cascaded 20-frame averages.
// Delay 40 frames.
class CAcFilter50 {
public:
    // count 0 resets; otherwise the caller's running frame count.
    void Apply(const LiveFrame& in, LiveFrame& out, int count);

private:
    int16_t m_x[100][kLeads] = {};
    int16_t m_m[4][100][kLeads] = {};
    int16_t m_r[3][100][kLeads] = {};
    int m_n = 0;
};

// Mains 60 Hz: a 33-tap symmetric FIR on every second frame, the frames
// between are the mean of the two newest outputs. Delay 32 frames.
class CAcFilter60 {
public:
    void Apply(const LiveFrame& in, LiveFrame& out, int count);
    static const double kTaps[17]; // h0..h15, then the centre h16

private:
    int16_t m_x[33][kLeads] = {};
    int16_t m_yNew[kLeads] = {};
    int16_t m_yPrev[kLeads] = {};
    int m_count = -1;
    bool m_alternate = true;
};

// First-order low-pass at 75, 100 or 150 Hz.
class CLowPassFilter {
public:
    void Init(int mode);
    void Apply(LiveFrame& frame);
    double A() const { return m_a; }
    double B() const { return m_b; }

private:
    float m_y[32][kLeads] = {};
    int m_t = 0;
    int m_delay = 0;
    double m_a = 0;
    double m_b = 0;
};

// Per-lead running range and grade 0..4 for the detector's energy divisor.
class CLeadGrades {
public:
    CLeadGrades() { ResetRange(); }
    void Track(const LiveFrame& frame);
    // mode 0 grades and resets; any other mode only resets.
    void Grade(int mode, uint8_t grades[kLeads]);
    void ResetRange();
    int16_t Min(int lead) const { return m_range[lead][0]; }
    int16_t Max(int lead) const { return m_range[lead][1]; }

private:
    int16_t m_range[kLeads][2];
};

// y[k] = x[k] - 2x[k-n] + x[k-2n] + 2y[k-1] - y[k-2]: the triangular sum of
// 2n-1 frames centred on k-(n-1), weight n at the centre. Sums run in 64
// bits: at n = 900 a full-scale signal passes 2^31.
class CTriangularSum {
public:
    void Reset();
    void Step(const int16_t x[kLeads], const int16_t xn[kLeads], const int16_t x2n[kLeads], int64_t y[kLeads]);

private:
    int64_t m_y1[kLeads] = {};
    int64_t m_y2[kLeads] = {};
};

// Baseline removal: subtracts the triangular average over 2N-1 frames.
class CDriftStage {
public:
    // n: 300 (legacy) or 900 (1298 board); warmUp: 800 or 2000.
    void Reset(int n, int warmUp);
    // Results: true when frame and pace hold an output.
    bool Step(LiveFrame& frame, uint8_t& pace, bool on);
    int Count() const { return m_count; }

private:
    static constexpr int kRing = 2048;
    LiveFrame m_x[kRing];
    uint8_t m_pace[kRing] = {};
    CTriangularSum m_sum;
    int m_n = 300;
    int m_warmUp = 800;
    int m_count = 0;
};

// Muscle-noise smoothing: triangular average of 2n-1 frames; on the 1298
// board the 20 frames from a pace spike on pass unsmoothed.
class CEmgStage {
public:
    // window n and output delay by board and the ecgemg setting.
    static void Parameters(bool is1298, int ecgemg, int& n, int& delay);
    void Reset(bool is1298, int ecgemg);
    bool Step(LiveFrame& frame, uint8_t& pace, bool on);

private:
    LiveFrame m_x[32];
    uint8_t m_pace[32] = {};
    LiveFrame m_save[20];
    int m_saveCount = -1;
    int m_bypass = -1;
    CTriangularSum m_sum;
    bool m_is1298 = false;
    int m_n = 5;
    int m_delay = 4;
    int m_count = 0;
};

// The legacy board's mains comb (1+z^-196)^2/(1+z^-4)^2 at 400 or 480
// frames a second, with the board's pace byte carried along.
class CLegacyMainsComb {
public:
    void Reset();
    // Stores raw frame n; the filtered frame for position n-192 is
    // returned in detectorFrame.
    void Input(const LiveFrame& frame, uint8_t pace, int n, LiveFrame& detectorFrame);
    // Puts the interference estimate of earlier mains periods back at the
    // peaks of one beat's QRS, where the comb blunts them.
    void RestoreQrs(int onset, int end);
    // Selection at c = n: filtered (1024 frames late) or raw.
    void Select(int c, bool on, LiveFrame& frame, uint8_t& pace) const;

private:
    LiveFrame m_x[1024];
    LiveFrame m_f[1024];
    uint8_t m_pace[2048] = {}; // twice the frame ring: the filtered path reads 1024 frames back
    int32_t m_y[16][kLeads] = {};
};

// The 1298 board's mains stage: the AC filter with the 20 frames around a
// board pace mark held flat while they run through the filter and spliced
// back unfiltered afterwards, so pacemaker spikes are not smeared.
class CMainsBypass {
public:
    void Reset(int acIndex);
    // Results: true when frame and pace hold an output (after 20 inputs).
    bool Step(LiveFrame& frame, uint8_t& pace, bool on);
    int Delay() const { return m_delay; }

private:
    struct Entry {
        LiveFrame frame;
        uint8_t pace = 0;
    };
    Entry& R(int i) { return m_r[((i % 1024) + 1024) % 1024]; }
    LiveFrame& F(int i) { return m_f[((i % 1024) + 1024) % 1024]; }

    Entry m_r[1024];
    LiveFrame m_f[1024];
    LiveFrame m_save[20];
    CAcFilter50 m_ac50;
    CAcFilter60 m_ac60;
    int m_acIndex = 0;
    int m_delay = 40;
    int m_spike = -100000;
    int m_w = 0;
    int m_read = 0;
    int m_c = 0;
    int m_filtered = 0;
};

// 480 to 400 frames a second: of every six frames, frames 4 and 5 merge
// keeping the larger magnitude per lead.
class CMerge480 {
public:
    bool Step(LiveFrame& frame, int c);

private:
    LiveFrame m_held;
};
