/*
 * Turns values at uneven times into a power spectrum in two steps. ResampleBySpline solves for the
 * spline's second derivatives and evaluates the curve on an even grid; WelchPowerSpectrum cuts an
 * even series into overlapping windowed segments, sums the squared magnitudes of their transforms
 * and scales the sum to a density. The output of the first can serve as the series of the second,
 * provided both get the same rate_Hz. Neither keeps state between calls, and input they refuse
 * leaves an empty result.
 */
#include "workstation/modules/variability/HrvSpectrum.h"

#include "workstation/core/Spectrum.h"

#include <algorithm>
#include <cmath>

std::vector<double> ResampleBySpline(const std::vector<double>& times_s, const std::vector<double>& values,
                                     double rate_Hz)
{
    const size_t n = times_s.size();
    if (n < 2 || values.size() != n || !(rate_Hz > 0.0))
        return {};
    std::vector<double> h(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
        h[i] = times_s[i + 1] - times_s[i];
        // Negated so that a NaN step is refused along with zero and negative ones; the divisions
        // by h below rely on it.
        if (!(h[i] > 0.0))
            return {};
    }

    // Second derivatives at the knots, zero at both ends (natural spline):
    // the tridiagonal system solved forward, then back.
    std::vector<double> second(n, 0.0);
    if (n > 2) {
        std::vector<double> diagonal(n, 0.0);
        std::vector<double> rhs(n, 0.0);
        for (size_t i = 1; i + 1 < n; ++i) {
            diagonal[i] = 2.0 * (h[i - 1] + h[i]);
            rhs[i] = 6.0 * ((values[i + 1] - values[i]) / h[i] - (values[i] - values[i - 1]) / h[i - 1]);
        }
        // Row i has h[i - 1] left of its diagonal, the same step that stands right of the diagonal
        // in row i - 1. Positive steps keep the diagonal dominant, so no pivoting is needed and no
        // divisor is zero.
        for (size_t i = 2; i + 1 < n; ++i) {
            const double factor = h[i - 1] / diagonal[i - 1];
            diagonal[i] -= factor * h[i - 1];
            rhs[i] -= factor * rhs[i - 1];
        }
        // second[n - 1] stays 0 and starts the recursion. Stopping at 1 leaves second[0] at 0 and
        // keeps the unsigned index from wrapping.
        for (size_t i = n - 2; i >= 1; --i)
            second[i] = (rhs[i] - h[i] * second[i + 1]) / diagonal[i];
    }

    const double step = 1.0 / rate_Hz;
    const double span = times_s.back() - times_s.front();
    // The 1e-9 keeps a last point that rounding would put just under a whole step: 2 s at 4 Hz
    // gives 8 steps and 9 values.
    const size_t count = static_cast<size_t>(std::floor(span / step + 1e-9)) + 1;
    std::vector<double> out(count);
    size_t k = 0;
    for (size_t j = 0; j < count; ++j) {
        const double t = std::min(times_s.front() + static_cast<double>(j) * step, times_s.back());
        // t never decreases, so k only moves forward; k + 2 < n keeps k + 1 a valid knot.
        while (k + 2 < n && t > times_s[k + 1])
            ++k;
        const double a = (times_s[k + 1] - t) / h[k];
        const double b = 1.0 - a;
        out[j] = a * values[k] + b * values[k + 1] +
                 ((a * a * a - a) * second[k] + (b * b * b - b) * second[k + 1]) * h[k] * h[k] / 6.0;
    }
    return out;
}

bool WelchPowerSpectrum(const std::vector<double>& series, double rate_Hz, int segmentSamples, int fftPoints,
                        std::vector<double>& psd)
{
    psd.clear();
    const int n = static_cast<int>(series.size());
    const bool powerOfTwo = fftPoints >= 2 && (fftPoints & (fftPoints - 1)) == 0;
    if (n < 4 || segmentSamples < 4 || segmentSamples > fftPoints || !powerOfTwo || !(rate_Hz > 0.0))
        return false;

    // With n = 1200 and length 256 the count below is (1888 + 255) / 256 + 1 = 9 segments, their
    // starts 118 apart, within the half length of 128.
    const int length = std::min(n, segmentSamples);
    // Segments overlap by at least half their length and reach both ends.
    const int segments = length == n ? 1 : (2 * (n - length) + length - 1) / length + 1;
    std::vector<double> window(static_cast<size_t>(length));
    double windowPower = 0.0;
    for (int m = 0; m < length; ++m) {
        // The window is 0 at both ends. Length 4 gives about 0, 0.75, 0.75, 0 and a power of
        // 1.125, so the divisor in scale stays above zero.
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * m / (length - 1));
        window[static_cast<size_t>(m)] = w;
        windowPower += w * w;
    }

    const int bins = fftPoints / 2 + 1;
    std::vector<double> sum(static_cast<size_t>(bins), 0.0);
    std::vector<float> re(static_cast<size_t>(fftPoints));
    std::vector<float> im(static_cast<size_t>(fftPoints));
    for (int s = 0; s < segments; ++s) {
        const int first = segments == 1 ? 0
                                        : static_cast<int>(std::lround(static_cast<double>(s) * (n - length) /
                                                                       static_cast<double>(segments - 1)));
        double mean = 0.0;
        for (int m = 0; m < length; ++m)
            mean += series[static_cast<size_t>(first + m)];
        mean /= length;
        // Fft leaves its result in these arrays, so the padding beyond length has to be cleared
        // again for each segment.
        std::fill(re.begin(), re.end(), 0.0f);
        std::fill(im.begin(), im.end(), 0.0f);
        for (int m = 0; m < length; ++m)
            re[static_cast<size_t>(m)] =
                static_cast<float>((series[static_cast<size_t>(first + m)] - mean) * window[static_cast<size_t>(m)]);
        if (!Fft(re.data(), im.data(), fftPoints, kFftForward))
            return false;
        for (int k = 0; k < bins; ++k) {
            const double x = re[static_cast<size_t>(k)];
            const double y = im[static_cast<size_t>(k)];
            sum[static_cast<size_t>(k)] += x * x + y * y;
        }
    }

    // One-sided density: the negative frequencies folded onto the positive
    // ones, DC and the Nyquist bin once.
    const double scale = 1.0 / (rate_Hz * windowPower * segments);
    psd.resize(static_cast<size_t>(bins));
    for (int k = 0; k < bins; ++k) {
        const double fold = (k == 0 || k == bins - 1) ? 1.0 : 2.0;
        psd[static_cast<size_t>(k)] = fold * scale * sum[static_cast<size_t>(k)];
    }
    return true;
}
