/*
 * Transforms split real/imaginary float arrays between time and frequency, and fits autoregressive
 * models whose power spectrum is read off such a transform. The plan's constructor tabulates
 * twiddle factors in exactly the order Transform consumes them, so the two loops must change
 * together. ComputeArSpectrum chains the rest: fit with FitBurgModel, zero-pad the coefficients,
 * transform them forward, then divide the scaled error power by each squared magnitude.
 */
#include "workstation/core/Spectrum.h"

#include <cmath>
#include <numbers>

namespace {

bool IsPowerOfTwo(int n)
{
    // n & (n - 1) clears the lowest set bit, so only a power of two gives 0: 8 & 7 = 0, but 12 &
    // 11 = 8. Testing n >= 2 first rejects 0, 1 and negatives.
    return n >= 2 && (n & (n - 1)) == 0;
}

// Below this the Burg denominator is taken as vanished: the series has no
// power left to model.
constexpr double kBurgMinDenominator = 1e-40;

} // namespace

CFftPlan::CFftPlan(int n, int direction) : m_n(0), m_direction(direction)
{
    if (!IsPowerOfTwo(n) || (direction != kFftForward && direction != kFftInverse))
        return;
    // Set only once both arguments have passed; m_n == 0 is what marks a plan as invalid.
    m_n = n;
    int stages = 0;
    while ((1 << stages) < n)
        ++stages;
    m_stages = stages;
    const double sign = direction; // the sign of the twiddle exponent
    // The stages store n/4 + n/8 + ... + 1 = n/2 - 1 entries; n = 16 gives 4 + 2 + 1 = 7.
    m_twiddles.reserve(static_cast<size_t>(n / 2));
    // The factors of every L-shaped stage, block length n, n/2, ... down to
    // 4, computed as the transform uses them, in its order.
    int block = 2 * n;
    for (int stage = 1; stage < stages; ++stage) {
        block /= 2;
        const int quarter = block / 4;
        const double e = 2.0 * std::numbers::pi / block;
        for (int j = 0; j < quarter; ++j) {
            const double a = j * e;
            m_twiddles.push_back({std::cos(a), sign * std::sin(a), std::cos(3.0 * a), sign * std::sin(3.0 * a)});
        }
    }
}

bool CFftPlan::Transform(float* re, float* im) const
{
    if (re == nullptr || im == nullptr || m_n == 0)
        return false;
    const int n = m_n;
    const double sign = m_direction;

    // L-shaped butterflies, block length n, n/2, ... down to 4.
    int block = 2 * n;
    // Runs on across all stages and advances once per j, not per butterfly, matching the
    // constructor's push order.
    size_t factor = 0;
    for (int stage = 1; stage < m_stages; ++stage) {
        block /= 2;
        const int quarter = block / 4;
        for (int j = 0; j < quarter; ++j) {
            const auto& [c1, s1, c3, s3] = m_twiddles[factor++];
            // 64-bit steps: they grow past n before the loop ends.
            int64_t start = j;
            int64_t step = 2 * int64_t {block};
            // Split-radix leaves blocks of this length at irregular places, reached by several
            // start/step passes. For n = 16, block = 4: start 0, step 8 visits 0 and 8; then start
            // 12, step 32 visits 12; the next start, 60, ends the loop. Positions 4 to 7 already
            // hold length-2 blocks.
            while (start < n - 1) {
                for (int64_t i0 = start; i0 < n; i0 += step) {
                    const int64_t i1 = i0 + quarter;
                    const int64_t i2 = i1 + quarter;
                    const int64_t i3 = i2 + quarter;
                    // The differences must be taken before the sums below overwrite i0 and i1.
                    const double dr1 = double {re[i0]} - re[i2];
                    const double di1 = double {im[i0]} - im[i2];
                    const double dr2 = double {re[i1]} - re[i3];
                    const double di2 = double {im[i1]} - im[i3];
                    re[i0] = static_cast<float>(double {re[i0]} + re[i2]);
                    im[i0] = static_cast<float>(double {im[i0]} + im[i2]);
                    re[i1] = static_cast<float>(double {re[i1]} + re[i3]);
                    im[i1] = static_cast<float>(double {im[i1]} + im[i3]);
                    // z2 = d1 + sign*i*d2 and z3 = d1 - sign*i*d2, then
                    // twiddled by e^(sign*i*a) and e^(sign*i*3a).
                    const double zr2 = dr1 - sign * di2;
                    const double zi2 = di1 + sign * dr2;
                    const double zr3 = dr1 + sign * di2;
                    const double zi3 = di1 - sign * dr2;
                    re[i2] = static_cast<float>(zr2 * c1 - zi2 * s1);
                    im[i2] = static_cast<float>(zr2 * s1 + zi2 * c1);
                    re[i3] = static_cast<float>(zr3 * c3 - zi3 * s3);
                    im[i3] = static_cast<float>(zr3 * s3 + zi3 * c3);
                }
                start = 2 * step - block + j;
                step *= 4;
            }
        }
    }

    // Length-2 butterflies.
    int64_t start = 0;
    // Same indexing for pairs: n = 16 visits 0, 4, 8, 12 and then 6. The pairs at 2, 10 and 14 are
    // already finished by the last L-shaped stage.
    int64_t step = 4;
    while (start < n - 1) {
        for (int64_t i0 = start; i0 < n; i0 += step) {
            const int64_t i1 = i0 + 1;
            const double r0 = re[i0];
            const double r1 = re[i1];
            const double m0 = im[i0];
            const double m1 = im[i1];
            re[i0] = static_cast<float>(r0 + r1);
            re[i1] = static_cast<float>(r0 - r1);
            im[i0] = static_cast<float>(m0 + m1);
            im[i1] = static_cast<float>(m0 - m1);
        }
        start = 2 * step - 2;
        step *= 4;
    }

    // Bit reversal.
    int j = 0;
    // j is i with its bits reversed; swapping only when i < j exchanges each pair once. The last
    // index maps to itself and must stay out of the loop: there the carry below would bring both j
    // and k to 0 and never end.
    for (int i = 0; i < n - 1; ++i) {
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        // Adds one to j from the top bit down. For n = 8, j = 4: k = 4 is taken off, k = 2 exceeds
        // the remaining 0, so j becomes 2.
        int k = n / 2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }

    if (m_direction == kFftInverse) {
        for (int i = 0; i < n; ++i) {
            re[i] = static_cast<float>(double {re[i]} / n);
            im[i] = static_cast<float>(double {im[i]} / n);
        }
    }
    return true;
}

bool Fft(float* re, float* im, int n, int direction)
{
    return CFftPlan(n, direction).Transform(re, im);
}

bool FitBurgModel(const int16_t* series, int count, int order, BurgModel& model)
{
    using Complex = std::complex<double>;
    if (series == nullptr || count < 1 || order < 2)
        return false;
    const size_t n = static_cast<size_t>(count);

    double mean = 0.0;
    for (size_t i = 0; i < n; ++i)
        mean += series[i] / static_cast<double>(count);

    std::vector<Complex> a(static_cast<size_t>(order), Complex {});
    std::vector<Complex> f(n);
    std::vector<Complex> b(n);
    double power = 0.0;
    for (size_t i = 0; i < n; ++i) {
        // At order zero both prediction errors are the mean-removed series itself.
        f[i] = b[i] = Complex {series[i] - mean, 0.0};
        power += std::norm(f[i]);
    }
    const int m = std::min(count, order);

    // Forward and backward errors after reflection k at stage j, from the
    // end down so that b[i-1] is still the previous stage's value.
    auto updateErrors = [&](Complex k, size_t j) {
        // j is at least 1, so i - 1 stays in range and the unsigned countdown ends before it could
        // wrap.
        for (size_t i = n - 1; i >= j; --i) {
            const Complex fOld = f[i];
            f[i] = fOld + k * b[i - 1];
            b[i] = b[i - 1] + std::conj(k) * fOld;
        }
    };

    a[0] = 1.0;
    double den = 0.0;
    Complex num {};
    for (size_t i = 1; i < n; ++i) {
        den += std::norm(f[i]) + std::norm(b[i - 1]);
        num += f[i] * std::conj(b[i - 1]);
    }
    // A single sample skips the loop above and fails here with den = 0.
    if (den < kBurgMinDenominator)
        return false;
    // 2|xy| <= |x|^2 + |y|^2 keeps the magnitude of a reflection coefficient at 1 or below, apart
    // from rounding.
    a[1] = -2.0 * num / den;
    double error = (1.0 - std::norm(a[1])) * power / count;
    updateErrors(a[1], 1);

    for (int stage = 2; stage < m; ++stage) {
        const auto j = static_cast<size_t>(stage);
        num = Complex {};
        for (size_t i = j; i < n; ++i)
            num += f[i] * std::conj(b[i - 1]);
        // Updates the denominator without summing again: the last reflection, still held in a[j -
        // 1], shrinks it, and the two end terms that leave the range are subtracted. This relies
        // on updateErrors having run for the previous stage.
        den = (1.0 - std::norm(a[j - 1])) * den - std::norm(f[j - 1]) - std::norm(b[n - 1]);
        if (den < kBurgMinDenominator)
            return false;
        const Complex k = -2.0 * num / den;
        a[j] = k;
        error *= 1.0 - std::norm(k);
        if (error <= 0.0)
            break;
        // The update reads the old values from both ends, so it needs a copy: for j = 3, a[1] uses
        // old[2] and a[2] uses old[1].
        std::vector<Complex> old(a.begin(), a.begin() + static_cast<long>(j));
        for (size_t l = 1; l < j; ++l)
            a[l] = old[l] + k * std::conj(old[j - l]);
        updateErrors(k, j);
    }

    // The model is written only here, so a failed fit leaves the caller's model as it was.
    model.coefficients = std::move(a);
    model.errorPower = error;
    return true;
}

bool ComputeArSpectrum(const int16_t* series, int count, float* out, int points, double scale, int order)
{
    // order <= points guarantees that the coefficients fit into out and im.
    if (out == nullptr || !IsPowerOfTwo(points) || order < 2 || order > points)
        return false;
    const size_t m = static_cast<size_t>(points);
    BurgModel model;
    if (!FitBurgModel(series, count, order, model)) {
        std::fill(out, out + m, 0.0f);
        return false;
    }
    std::vector<float> im(m, 0.0f);
    std::fill(out, out + m, 0.0f);
    for (size_t i = 0; i < model.coefficients.size(); ++i) {
        out[i] = static_cast<float>(model.coefficients[i].real());
        im[i] = static_cast<float>(model.coefficients[i].imag());
    }
    Fft(out, im.data(), points, kFftForward);
    for (size_t k = 0; k < m; ++k) {
        const double magnitude = double {out[k]} * out[k] + double {im[k]} * im[k];
        // Power peaks where the polynomial is small: with coefficients 1 and -0.5, bin 0 has
        // magnitude 0.25 and gives 4 x scale x E, while bin points/2 has 2.25 and gives about 0.44
        // x scale x E.
        out[k] = static_cast<float>(scale * model.errorPower / magnitude);
    }
    return true;
}
