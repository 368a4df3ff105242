// The stages of the cart's built-in touch chain, in loading order after
// the raw module: pressure threshold ("pthres pmin=1"), noise filter
// ("variance delta=30"), jitter smoothing ("dejitter delta=100") and the
// linear calibration ("linear", from the calibration file). Each stage
// takes a batch of samples and gives the samples it lets through.
#pragma once

#include <tslib.h>

#include <deque>
#include <string>
#include <vector>

using TouchSamples = std::vector<struct ts_sample>;

// Drops samples below pmin; the first release after a press passes once
// (pressure 0).
class CPressureThreshold {
public:
    explicit CPressureThreshold(unsigned pmin) : m_pmin(pmin) {}
    TouchSamples Process(const TouchSamples& in);

private:
    unsigned m_pmin;
    bool m_pressed = false;
};

// Holds back a sample that jumps farther than delta from the last one; it
// passes only when the next sample confirms the jump, so single spikes
// vanish. A release passes at once and starts afresh.
class CVarianceFilter {
public:
    explicit CVarianceFilter(int delta) : m_delta(delta) {}
    TouchSamples Process(const TouchSamples& in);

private:
    int m_delta;
    bool m_haveLast = false;
    struct ts_sample m_last {};
    bool m_haveNoise = false;
    struct ts_sample m_noise {};
};

// Averages the last samples (newest weighted most); a move farther than
// delta starts the average afresh, so fast strokes are not smeared.
class CDejitterFilter {
public:
    explicit CDejitterFilter(int delta) : m_delta(delta) {}
    TouchSamples Process(const TouchSamples& in);

private:
    int m_delta;
    std::deque<struct ts_sample> m_history;
};

// x' = (a2 + a0 x + a1 y) / a6, y' = (a5 + a3 x + a4 y) / a6 with the seven
// numbers of the calibration file ("a0 a1 a2 a3 a4 a5 a6 [xres yres]").
class CLinearCalibration {
public:
    // Results: true when the file held a usable calibration; otherwise the
    // mapping stays the identity.
    bool Load(const std::string& path);
    TouchSamples Process(const TouchSamples& in) const;
    const long long* Coefficients() const { return m_a; }

private:
    long long m_a[7] = {1, 0, 0, 0, 1, 0, 1};
};
