#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

// Program-wide spectral routines: the complex FFT used by the FCG and
// SAECG analyses and the autoregressive (Burg) power spectrum used by HRV.
// Both are pure: they keep no state and allocate only their own work
// arrays.

constexpr int kFftForward = -1;
constexpr int kFftInverse = +1;

// In-place complex FFT of `n` points held as separate real and imaginary
// arrays (split-radix, decimation in frequency). Forward (-1):
// X[k] = sum x[j] e^(-2 pi i j k / n), unscaled. Inverse (+1): the
// e^(+2 pi i j k / n) sum divided by n, so forward then inverse gives the
// input back. Sums are formed in double precision; every butterfly result
// is stored back as float.
// Results: true when transformed; false (arrays untouched) for null arrays,
// `n` not a power of two of at least 2, or a direction other than -1/+1.
bool Fft(float* re, float* im, int n, int direction);

// Fft of one size and direction whose twiddle factors are computed once,
// for callers that transform many series of one length (the FCG's leads
// and blocks). Transform gives bit for bit what Fft gives.
class CFftPlan {
public:
    // An invalid size or direction makes a plan whose Transform fails.
    CFftPlan(int n, int direction);

    bool IsValid() const { return m_n != 0; }
    // Results: as Fft's for the plan's size and direction.
    bool Transform(float* re, float* im) const;

private:
    int m_n;
    int m_direction;
    int m_stages = 0;
    std::vector<std::array<double, 4>> m_twiddles; // cos a, sin a, cos 3a, sin 3a by stage and j
};

// The outcome of Burg's recursion on a series.
struct BurgModel {
    std::vector<std::complex<double>> coefficients; // a[0] = 1, a[1..p-1]
    double errorPower = 0.0;                        // E, in squared series units
};

// Fits an autoregressive model with `order` coefficients a[0..order-1]
// (a[0] = 1) to the mean-removed series by Burg's method (complex form).
// At most min(count, order) coefficients are fitted; the rest stay 0.
// Results: true and `model` filled on success; false when the series is too
// short or carries no power (the recursion's denominator vanishes) or the
// arguments are out of range (`order` < 2, `count` < 1, null series).
bool FitBurgModel(const int16_t* series, int count, int order, BurgModel& model);

// Autoregressive power spectrum of a 16-bit series: `order` coefficients
// (2 .. points) fitted with FitBurgModel, then
// out[k] = scale x E / |A(e^(-2 pi i k / points))|^2 for k = 0 .. points-1,
// where A is the coefficient polynomial evaluated by a forward Fft over
// `points` (a power of two) values.
// Results: true with the spectrum in `out`; false with `points` zeros in
// `out` when the fit fails; false with `out` untouched when `out` is null
// or `points`/`order` are out of range.
bool ComputeArSpectrum(const int16_t* series, int count, float* out, int points, double scale, int order);
