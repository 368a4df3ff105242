/*
 * Checks the Fourier transform, the Burg model fit and the autoregressive spectrum against results
 * worked out independently. The transform is compared with a plain double-precision sum, and the
 * model and spectrum with a random process whose coefficients are chosen here. Transforms
 * overwrite their input arrays, so expected values or copies have to be taken before the call.
 * Random input comes from generators with fixed seeds, which keeps the tolerances meaningful from
 * run to run. Refused calls are checked for what they leave in the buffers as well as for their
 * result.
 */
#include "workstation/core/Spectrum.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include <gtest/gtest.h>

namespace {

using Complex = std::complex<double>;

// Reference transform straight from the definition, n sums of n terms in double precision. The
// sign goes into the exponent, so the direction constants passed in must be +1 or -1. The result
// is not scaled; the caller divides by n for an inverse.
std::vector<Complex> DirectDft(const std::vector<float>& re, const std::vector<float>& im, int sign)
{
    const size_t n = re.size();
    std::vector<Complex> out(n);
    for (size_t k = 0; k < n; ++k) {
        Complex sum {};
        for (size_t j = 0; j < n; ++j) {
            // Whole turns are removed before the angle is formed, which keeps it below 2 pi and
            // the sine and cosine accurate. With n = 8, j = 3 and k = 5, 15 becomes 7, the same
            // point on the circle.
            const double angle =
                sign * 2.0 * std::numbers::pi * static_cast<double>((j * k) % n) / static_cast<double>(n);
            sum += Complex(re[j], im[j]) * Complex(std::cos(angle), std::sin(angle));
        }
        out[k] = sum;
    }
    return out;
}

} // namespace

TEST(Fft, MatchesADirectDftForEverySizeAndDirection)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    for (int n = 2; n <= 1024; n *= 2) {
        for (int direction : {kFftForward, kFftInverse}) {
            std::vector<float> re(static_cast<size_t>(n));
            std::vector<float> im(static_cast<size_t>(n));
            double peak = 0.0;
            for (int i = 0; i < n; ++i) {
                re[static_cast<size_t>(i)] = value(random);
                im[static_cast<size_t>(i)] = value(random);
            }
            // Must come before the Fft call, which replaces re and im with the result.
            std::vector<Complex> expected = DirectDft(re, im, direction);
            // Fft divides by n in the inverse direction and the reference sum does not.
            if (direction == kFftInverse) {
                for (Complex& c : expected)
                    c /= n;
            }
            // The tolerance follows the largest expected bin, because rounding errors scale with
            // the whole signal and a small bin can carry an error that is large beside its own
            // value.
            for (const Complex& c : expected)
                peak = std::max(peak, std::abs(c));
            ASSERT_TRUE(Fft(re.data(), im.data(), n, direction));
            for (int k = 0; k < n; ++k) {
                const auto kk = static_cast<size_t>(k);
                // Single-precision storage: errors grow with log n.
                EXPECT_NEAR(expected[kk].real(), re[kk], peak * 2e-6) << "n=" << n << " k=" << k;
                EXPECT_NEAR(expected[kk].imag(), im[kk], peak * 2e-6) << "n=" << n << " k=" << k;
            }
        }
    }
}

TEST(Fft, ImpulseAndCosineGiveTheTextbookResults)
{
    std::vector<float> re(8, 0.0f);
    std::vector<float> im(8, 0.0f);
    re[0] = 1.0f;
    ASSERT_TRUE(Fft(re.data(), im.data(), 8, kFftForward));
    // A unit impulse at index 0 contributes 1 to each bin, whatever the direction's sign.
    for (int k = 0; k < 8; ++k) {
        EXPECT_FLOAT_EQ(1.0f, re[static_cast<size_t>(k)]);
        EXPECT_FLOAT_EQ(0.0f, im[static_cast<size_t>(k)]);
    }
    // Transforms the eight ones just produced: bin 0 sums to 8 and the inverse's division by 8
    // makes it 1, while the others cancel.
    ASSERT_TRUE(Fft(re.data(), im.data(), 8, kFftInverse));
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(k == 0 ? 1.0 : 0.0, re[static_cast<size_t>(k)], 1e-7);
        EXPECT_NEAR(0.0, im[static_cast<size_t>(k)], 1e-7);
    }

    // One full cosine cycle over 8 samples splits evenly between bin 1 and its mirror, bin 7, with
    // n / 2 = 4 in each.
    for (int j = 0; j < 8; ++j) {
        re[static_cast<size_t>(j)] = static_cast<float>(std::cos(2.0 * std::numbers::pi * j / 8));
        im[static_cast<size_t>(j)] = 0.0f;
    }
    ASSERT_TRUE(Fft(re.data(), im.data(), 8, kFftForward));
    for (int k = 0; k < 8; ++k) {
        const double expected = (k == 1 || k == 7) ? 4.0 : 0.0;
        EXPECT_NEAR(expected, re[static_cast<size_t>(k)], 1e-5) << k;
        EXPECT_NEAR(0.0, im[static_cast<size_t>(k)], 1e-5) << k;
    }
}

TEST(Fft, ForwardThenInverseReturnsTheSignal)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-2048.0f, 2048.0f);
    std::vector<float> re(64);
    std::vector<float> im(64);
    for (size_t i = 0; i < 64; ++i) {
        re[i] = value(random);
        im[i] = value(random);
    }
    const std::vector<float> re0 = re;
    const std::vector<float> im0 = im;
    ASSERT_TRUE(Fft(re.data(), im.data(), 64, kFftForward));
    ASSERT_TRUE(Fft(re.data(), im.data(), 64, kFftInverse));
    for (size_t i = 0; i < 64; ++i) {
        // The round trip needs no scaling by the caller. The allowed error, about 0.002, is
        // relative to the input's full range of 2048.
        EXPECT_NEAR(re0[i], re[i], 2048 * 1e-6);
        EXPECT_NEAR(im0[i], im[i], 2048 * 1e-6);
    }
}

// A plan serves many series: each transform is the one a new plan gives,
// nothing carried over from the series before.
TEST(Fft, PlanReusedOverSeriesCarriesNothingOver)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-2048.0f, 2048.0f);
    const CFftPlan plan(256, kFftInverse);
    ASSERT_TRUE(plan.IsValid());
    for (int series = 0; series < 3; ++series) {
        std::vector<float> re(256), im(256);
        for (size_t i = 0; i < 256; ++i) {
            re[i] = value(random);
            im[i] = value(random);
        }
        // Copies taken before the shared plan overwrites the series, so both plans start from the
        // same numbers.
        std::vector<float> fresh = re, freshIm = im;
        ASSERT_TRUE(plan.Transform(re.data(), im.data()));
        ASSERT_TRUE(CFftPlan(256, kFftInverse).Transform(fresh.data(), freshIm.data()));
        // Compared exactly, without a tolerance: the same steps on the same input must give the
        // same bits, and a leftover from an earlier series would show.
        EXPECT_EQ(re, fresh) << series;
        EXPECT_EQ(im, freshIm) << series;
    }
    // A plan of an unsupported size can be built, but it reports itself invalid and its Transform
    // returns false without touching the data.
    std::vector<float> re(12, 1.0f), im(12, 0.0f);
    const CFftPlan odd(12, kFftForward);
    EXPECT_FALSE(odd.IsValid());
    EXPECT_FALSE(odd.Transform(re.data(), im.data()));
    EXPECT_EQ(re, std::vector<float>(12, 1.0f));
    // The size is fine here; the direction 0 alone makes the plan invalid.
    EXPECT_FALSE(CFftPlan(16, 0).IsValid());
}

TEST(Fft, RefusesSizesThatAreNotPowersOfTwo)
{
    std::vector<float> re(12, 1.0f);
    std::vector<float> im(12, 0.0f);
    // Size 1 is refused too, although it is a power of two: the smallest transform has 2 points.
    for (int n : {0, 1, 3, 6, 12, -4})
        EXPECT_FALSE(Fft(re.data(), im.data(), n, kFftForward)) << n;
    EXPECT_FALSE(Fft(re.data(), im.data(), 8, 0));
    EXPECT_FALSE(Fft(nullptr, im.data(), 8, kFftForward));
    // The refused calls above were given this array, and it must still hold its original ones.
    EXPECT_EQ(std::vector<float>(12, 1.0f), re);
}

namespace {

// A stable AR(2) process x[n] = 1.2 x[n-1] - 0.8 x[n-2] + e[n], e white with
// standard deviation sigma, scaled into 16-bit samples.
std::vector<int16_t> Ar2Series(size_t count, double sigma, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    std::vector<int16_t> series(count);
    double x1 = 0.0;
    double x2 = 0.0;
    // Runs 500 steps more than needed and drops them. The influence of the zero start shrinks by
    // the square root of 0.8 a step, to roughly 1e-24 after 500.
    for (size_t i = 0; i < count + 500; ++i) {
        const double x = 1.2 * x1 - 0.8 * x2 + noise(random);
        // The older value must be saved first; the next line overwrites x1.
        x2 = x1;
        x1 = x;
        // The rounded value is cast without a clamp, so sigma must leave room in 16 bits. The
        // process has a variance of 5 sigma squared, so sigma = 100 gives a spread of about 224.
        if (i >= 500) // past the start-up transient
            series[i - 500] = static_cast<int16_t>(std::lround(x));
    }
    return series;
}

} // namespace

TEST(BurgModel, RecoversAKnownAr2Process)
{
    const double sigma = 100.0;
    const std::vector<int16_t> series = Ar2Series(8192, sigma, 11);
    BurgModel model;
    // The 3 counts the leading coefficient, which is fixed at 1, so this fits a model of order 2.
    ASSERT_TRUE(FitBurgModel(series.data(), static_cast<int>(series.size()), 3, model));
    ASSERT_EQ(3u, model.coefficients.size());
    EXPECT_DOUBLE_EQ(1.0, model.coefficients[0].real());
    // A(z) = 1 + a1 z^-1 + a2 z^-2 with a1 = -1.2, a2 = 0.8.
    EXPECT_NEAR(-1.2, model.coefficients[1].real(), 0.03);
    EXPECT_NEAR(0.8, model.coefficients[2].real(), 0.03);
    EXPECT_NEAR(0.0, model.coefficients[1].imag(), 1e-12);
    // E estimates the driving noise power (rounding adds 1/12).
    EXPECT_NEAR(sigma * sigma, model.errorPower, 0.06 * sigma * sigma);

    // Higher orders find nothing more: the extra coefficients stay small.
    ASSERT_TRUE(FitBurgModel(series.data(), static_cast<int>(series.size()), 10, model));
    // Starts at 3 because indices 0 to 2 hold the true model. The same model object is fitted
    // twice, and the second fit replaces the first.
    for (size_t i = 3; i < 10; ++i)
        EXPECT_LT(std::abs(model.coefficients[i]), 0.06) << i;
}

TEST(ComputeArSpectrum, FollowsTheAr2SpectrumShape)
{
    const double sigma = 100.0;
    const std::vector<int16_t> series = Ar2Series(8192, sigma, 5);
    const int points = 512;
    std::vector<float> spectrum(points, -1.0f);
    ASSERT_TRUE(ComputeArSpectrum(series.data(), static_cast<int>(series.size()), spectrum.data(), points, 1.0, 3));
    for (int k = 0; k < points; k += 16) {
        const double w = 2.0 * std::numbers::pi * k / points;
        // The model polynomial evaluated on the unit circle at this bin's frequency. The expected
        // power is the noise power over its squared magnitude, which std::norm returns. At bin 0
        // the polynomial is 1 - 1.2 + 0.8 = 0.6, giving 10000 / 0.36, about 27778.
        const std::complex<double> a = 1.0 - 1.2 * std::polar(1.0, -w) + 0.8 * std::polar(1.0, -2.0 * w);
        const double expected = sigma * sigma / std::norm(a);
        // Compared as logarithms so that peak and valley bins are held to the same relative error;
        // 0.15 allows a factor of about 1.16.
        EXPECT_NEAR(std::log(expected), std::log(spectrum[static_cast<size_t>(k)]), 0.15) << "bin " << k;
    }
    // Symmetric for a real series, with its peak near w = acos(1.2 * 1.8 / (4 * 0.8)).
    EXPECT_NEAR(spectrum[10], spectrum[points - 10], spectrum[10] * 1e-4);
    // Only the lower half is searched, since the upper half mirrors it and holds the same peak
    // again.
    const auto peak = std::max_element(spectrum.begin(), spectrum.begin() + points / 2) - spectrum.begin();
    const double peakW = std::acos(1.2 * 1.8 / (4.0 * 0.8));
    // The angle is about 0.83, which falls at bin 67.6 of 512.
    EXPECT_NEAR(peakW * points / (2.0 * std::numbers::pi), static_cast<double>(peak), 3.0);
}

TEST(ComputeArSpectrum, SinePeaksAtItsFrequency)
{
    std::vector<int16_t> series(256);
    for (size_t i = 0; i < series.size(); ++i)
        series[i] = static_cast<int16_t>(std::lround(1000.0 * std::sin(2.0 * std::numbers::pi * i / 8.0)));
    std::vector<float> spectrum(2048);
    ASSERT_TRUE(ComputeArSpectrum(series.data(), 256, spectrum.data(), 2048, 1.0, 10));
    const auto peak = std::max_element(spectrum.begin(), spectrum.begin() + 1024) - spectrum.begin();
    // The sine repeats after 8 samples, so its peak belongs at bin 2048 / 8 = 256.
    EXPECT_NEAR(256.0, static_cast<double>(peak), 4.0);
}

// Two kinds of failure leave different buffers. A series with no power, be it constant, a single
// sample or empty, returns false and fills the spectrum with zeros, even when the constant level
// is high. The -1 put in beforehand proves that the zeros were written.
TEST(ComputeArSpectrum, SeriesWithoutPowerGiveZeros)
{
    const std::vector<int16_t> constant(100, 1234);
    const int16_t single = 5;
    for (const auto& [data, count] :
         {std::pair {constant.data(), 100}, std::pair {&single, 1}, std::pair {constant.data(), 0}}) {
        std::vector<float> spectrum(64, -1.0f);
        EXPECT_FALSE(ComputeArSpectrum(data, count, spectrum.data(), 64, 1.0, 10));
        EXPECT_EQ(std::vector<float>(64, 0.0f), spectrum);
    }
    // Bad parameters also return false but write nothing: 48 points are not a power of two, 1
    // coefficient is too few, and 65 is more than the 64 points. A caller cannot rely on zeros
    // after such a refusal.
    std::vector<float> untouched(64, -1.0f);
    EXPECT_FALSE(ComputeArSpectrum(constant.data(), 100, untouched.data(), 48, 1.0, 10));
    EXPECT_FALSE(ComputeArSpectrum(constant.data(), 100, untouched.data(), 64, 1.0, 1));
    EXPECT_FALSE(ComputeArSpectrum(constant.data(), 100, untouched.data(), 64, 1.0, 65));
    EXPECT_EQ(std::vector<float>(64, -1.0f), untouched);
}
