// The FIR filter designer of the late-potential module: a linear-phase
// high pass by the window method (Blackman window) at 1000 samples per
// second.
//
// Two forms: DesignHighPassFir returns the taps and touches no global, and
// CFilterDlg::DesignFilter keeps the program-wide protocol of the report
// page: the caller fills g_FilterParam, designs, copies from g_pFilterCoef
// and releases the array with ReleaseFilterCoef. That protocol runs on the
// interface thread only; two designs must not interleave.
#pragma once

#include <cstdint>
#include <vector>

struct FilterParam {
    int32_t bOn = 0;
    int32_t nType = 0;     // 2 high pass
    int32_t nMethod = 0;   // 1 window method
    int32_t nWindow = 0;   // 6 Blackman
    int32_t nLength = 0;   // taps; the design makes it odd and writes it back
    int32_t nLowFreq = 0;  // cut-off, 1/100 Hz
    int32_t nHighFreq = 0; // second cut-off, 1/100 Hz (not read by the high pass)
};

// Callers copy the record whole, as 28 bytes.
static_assert(sizeof(FilterParam) == 28);

inline constexpr int kFirSampleRate_Hz = 1000;

extern FilterParam g_FilterParam;
// g_FilterParam.nLength doubles, owned by the design; null when none is held.
extern double* g_pFilterCoef;

// Frees g_pFilterCoef and sets it to null.
void ReleaseFilterCoef();

// The taps of a high pass with the given length (made odd: an even length
// gains one tap) and cut-off in 1/100 Hz. Results: the taps; all zero when
// the cut-off is below 0 or above the Nyquist frequency; empty for a length
// below 1.
std::vector<double> DesignHighPassFir(int length, int cutoff_cHz);

// Runs an odd-length linear-phase FIR over n samples of one channel (every
// stride-th value of in, written the same way into out) with its group
// delay of (N - 1) / 2 samples removed: out[k] = sum over m of h[m] x
// in[k + (N - 1) / 2 - m]. Samples beyond either end repeat the end sample,
// so a step at the edge does not ring. An even or empty tap list leaves out
// untouched.
void FilterLinearPhase(const double* in, double* out, int n, int stride, const std::vector<double>& taps);

class CFilterDlg {
public:
    explicit CFilterDlg(void* parent = nullptr);
    virtual ~CFilterDlg();

    // Designs the filter g_FilterParam describes into g_pFilterCoef (a
    // previous array is freed first). Only the Blackman-window high pass
    // is built; any other type, method or window yields zero taps.
    // Results: 1.
    int DesignFilter();
};
