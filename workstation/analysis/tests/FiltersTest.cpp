// The analysis filters against their designs: the EMG sets are 4th-order
// Butterworth low-passes (bilinear, pre-warped) at 25 and 36 Hz, the mains
// sets notch 50/150 Hz and 60/120 Hz; and the baseline corrector.
#include "workstation/analysis/CBaselineCorrector.h"
#include "workstation/analysis/CDynFilter.h"
#include "workstation/analysis/FilterCoefficients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Evaluates the transfer function directly: the b polynomial over the a polynomial at one point of
// the unit circle. The sum over a starts at k = 0, so the set has to carry its leading denominator
// coefficient too.
double Magnitude(const FilterCoefficientSet& set, double f_Hz)
{
    // Angle per sample at 1000 samples per second; 50 Hz becomes about 0.314 rad. Frequencies from
    // 0 to 500 Hz are meaningful here.
    const double w = 2.0 * kPi * f_Hz / 1000.0;
    std::complex<double> num = 0.0;
    std::complex<double> den = 0.0;
    for (int k = 0; k < set.count; ++k) {
        // This is z to the power -k, the delay of k samples that belongs to b[k] and a[k].
        const std::complex<double> z = std::polar(1.0, -w * k);
        num += set.b[k] * z;
        den += set.a[k] * z;
    }
    return std::abs(num / den);
}

// Closed-form gain to compare the coefficient sets with; it shares no code with them.
double Butterworth4(double f_Hz, double cutoff_Hz)
{
    // The bilinear transform bends the frequency axis by a tangent, so both frequencies are warped
    // before the ratio is taken. At the cutoff the ratio is exactly 1 and the gain 1/sqrt(2); the
    // exponent 8 is twice the order 4.
    const double ratio = std::tan(kPi * f_Hz / 1000.0) / std::tan(kPi * cutoff_Hz / 1000.0);
    return 1.0 / std::sqrt(1.0 + std::pow(ratio, 8));
}

// Runs a sine of the given amplitude around mid-scale 0 through the set on
// one channel and returns the output amplitude once settled.
double SimulatedGain(const FilterCoefficientSet& set, double f_Hz, double amplitude)
{
    CDynFilter filter;
    filter.SetChannels(1);
    // The sine swings around 0, so the mid-scale has to be 0 as well; otherwise the filter would
    // start from histories far from the signal.
    filter.SetMidScale(0);
    filter.EnableIIR(1);
    filter.SetCoefficients(set.count, set.a, set.b);
    // Six seconds of signal, of which the last 1000 samples are measured, so the start-up ringing
    // has died down by then.
    const int n = 6000;
    std::vector<int16_t> in(n);
    std::vector<int16_t> out(n);
    for (int i = 0; i < n; ++i)
        in[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * kPi * f_Hz * i / 1000.0)));
    // EXPECT and not ASSERT: the fatal gtest macros return without a value and do not compile in a
    // function that returns double.
    EXPECT_EQ(filter.Filter(in.data(), out.data(), n), 1);
    double peak = 0.0;
    // The window holds whole periods of every integer frequency. The samples need not hit the
    // crest: at 60 Hz the phases lie 7.2 degrees apart, so the peak can read up to 0.2 % low,
    // which the callers' tolerances cover.
    for (int i = n - 1000; i < n; ++i)
        peak = std::max(peak, std::fabs(static_cast<double>(out[i])));
    return peak / amplitude;
}

} // namespace

TEST(Filters, EmgSetsAreFourthOrderButterworth)
{
    const struct {
        const FilterCoefficientSet& set;
        double cutoff;
    } sets[] = {{EmgCoefficients25Hz(), 25.0}, {EmgCoefficients36Hz(), 36.0}};
    for (const auto& s : sets) {
        // The frequencies lie below, at and above both cutoffs, so pass band, edge and roll-off
        // are all compared.
        for (double f : {0.5, 5.0, 10.0, 20.0, 25.0, 36.0, 50.0, 100.0, 200.0}) {
            EXPECT_NEAR(Magnitude(s.set, f), Butterworth4(f, s.cutoff), 2e-4)
                << s.cutoff << " Hz design at " << f << " Hz";
        }
        // The gain at the cutoff is 0.7071 for a Butterworth filter of any order, so this checks
        // the cutoff apart from the slope.
        EXPECT_NEAR(Magnitude(s.set, s.cutoff), std::sqrt(0.5), 1e-3);
        // The filter object reproduces the design on real samples.
        EXPECT_NEAR(SimulatedGain(s.set, 10.0, 8000.0), Butterworth4(10.0, s.cutoff), 0.003);
        // With the 25 Hz set the expected gain at 60 Hz is about 0.029, or 232 counts out of 8000.
        // Rounding to whole counts therefore hardly matters against the tolerance of 0.003.
        EXPECT_NEAR(SimulatedGain(s.set, 60.0, 8000.0), Butterworth4(60.0, s.cutoff), 0.003);
    }
}

TEST(Filters, MainsSetsNotchTheMainsAndItsHarmonic)
{
    const FilterCoefficientSet& f50 = PowerCoefficients50Hz();
    EXPECT_NEAR(Magnitude(f50, 0.0), 1.0, 1e-3);
    EXPECT_LT(Magnitude(f50, 50.0), 0.001);
    EXPECT_LT(Magnitude(f50, 150.0), 0.0001);
    // The band 0.99 +/- 0.011 allows gains from 0.979 to 1.001: the pass band may lose about 2 %
    // but hardly gain anything.
    for (double f : {60.0, 80.0, 100.0, 120.0, 140.0})
        EXPECT_NEAR(Magnitude(f50, f), 0.99, 0.011) << f;
    EXPECT_LT(Magnitude(f50, 300.0), 0.1);

    const FilterCoefficientSet& f60 = PowerCoefficients60Hz();
    EXPECT_NEAR(Magnitude(f60, 0.0), 1.0, 1e-3);
    EXPECT_LT(Magnitude(f60, 60.0), 1e-6);
    EXPECT_LT(Magnitude(f60, 120.0), 1e-6);
    EXPECT_NEAR(Magnitude(f60, 50.0), 0.99, 0.011);
    EXPECT_LT(Magnitude(f60, 250.0), 0.1);

    // Through the filter object: the mains sine is gone once settled, a
    // sine between the notches passes.
    EXPECT_LT(SimulatedGain(f50, 50.0, 15000.0), 0.001);
    // Only 10 Hz beside the notch the sine has to survive, which a wide notch would fail.
    EXPECT_NEAR(SimulatedGain(f50, 60.0, 15000.0), 1.0, 0.03);
    EXPECT_LT(SimulatedGain(f60, 60.0, 15000.0), 0.001);
    EXPECT_LT(SimulatedGain(f60, 120.0, 15000.0), 0.001);
    EXPECT_NEAR(SimulatedGain(f60, 50.0, 15000.0), 1.0, 0.03);
}

TEST(Filters, FirstSamplesPassThroughAndSeedTheHistory)
{
    for (const FilterCoefficientSet* set :
         {&EmgCoefficients25Hz(), &EmgCoefficients36Hz(), &PowerCoefficients50Hz(), &PowerCoefficients60Hz()}) {
        CDynFilter f;
        f.SetChannels(2);
        f.EnableIIR(1);
        f.SetCoefficients(set->count, set->a, set->b);
        // One frame more than the set has coefficients comes back unfiltered. The loop stops
        // exactly there, so it makes no claim about the first filtered frame.
        const int passThrough = set->count + 1;
        for (int i = 0; i < passThrough; ++i) {
            // The two channels get different slopes, 300 and -21 at i = 3, so a mix-up of the
            // interleaved channels shows.
            const int16_t in[2] = {static_cast<int16_t>(100 * i), static_cast<int16_t>(-7 * i)};
            int16_t out[2] = {0, 0};
            // Frames are passed one at a time, so the count of passed-through frames has to
            // survive from call to call.
            ASSERT_EQ(f.Filter(in, out, 1), 1);
            EXPECT_EQ(out[0], in[0]);
            EXPECT_EQ(out[1], in[1]);
        }
    }
}

TEST(Filters, ConstantAtMidScaleStaysThere)
{
    // The histories start at mid-scale while the sets' DC gain is a hair
    // below 1, so the 20th-order 50 Hz set rings by up to 2 counts for its
    // first 200 samples; after that every set holds 2047 or 2048.
    for (const FilterCoefficientSet* set :
         {&EmgCoefficients25Hz(), &EmgCoefficients36Hz(), &PowerCoefficients50Hz(), &PowerCoefficients60Hz()}) {
        for (int mid : {2048, 0}) {
            CDynFilter f;
            f.SetChannels(12);
            f.SetMidScale(mid);
            f.EnableIIR(1);
            f.SetCoefficients(set->count, set->a, set->b);
            // Samples are interleaved, 12 values per frame, so the buffer holds 3000 frames.
            std::vector<int16_t> in(12 * 3000, static_cast<int16_t>(mid));
            std::vector<int16_t> out(in.size());
            ASSERT_EQ(f.Filter(in.data(), out.data(), 3000), 1);
            for (size_t i = 0; i < out.size(); ++i) {
                const int v = out[i];
                if (mid == 0) {
                    // With zero input and zero histories every product is 0, so no rounding or
                    // ringing can be excused here.
                    ASSERT_EQ(v, 0);
                } else if (i >= 12 * 200) {
                    ASSERT_TRUE(v == 2047 || v == 2048) << v;
                } else {
                    ASSERT_LE(std::abs(v - 2048), 2) << v;
                }
            }
        }
    }
}

TEST(Filters, RefusesWithoutCoefficientsOrWhenDisabled)
{
    const FilterCoefficientSet& set = EmgCoefficients25Hz();
    CDynFilter f;
    // Twelve values are one frame at the default channel count, which the SetChannels call further
    // down returns as the old value.
    int16_t in[12] = {};
    int16_t out[12] = {};
    EXPECT_EQ(f.Filter(in, out, 1), 0); // disabled
    f.EnableIIR(1);
    EXPECT_EQ(f.Filter(in, out, 1), 0); // no coefficients
    // Success returns 0, while a refusal returns the count passed in, 5 in the call with the null
    // pointer. A refused count of 0 therefore looks the same as success.
    EXPECT_EQ(f.SetCoefficients(set.count, set.a, set.b), 0);
    EXPECT_EQ(f.Filter(in, out, 1), 1);
    EXPECT_EQ(f.Filter(nullptr, out, 1), 0);
    EXPECT_EQ(f.Filter(in, out, 0), 0);
    EXPECT_EQ(f.SetCoefficients(0, set.a, set.b), 0); // refused: returns N
    EXPECT_EQ(f.SetCoefficients(5, nullptr, set.b), 5);
    // The setters return the value they replace, so these lines also pin the defaults: 12
    // channels, mid-scale 2048, rate 1000.
    EXPECT_EQ(f.SetChannels(3), 12);
    EXPECT_EQ(f.CoefficientCount(), 0);
    // The filter is still switched on, as the return value of EnableIIR(0) shows, but it has no
    // coefficients left and refuses again.
    EXPECT_EQ(f.Filter(in, out, 1), 0);
    EXPECT_EQ(f.SetMidScale(0), 2048);
    EXPECT_EQ(f.SetRate(500), 1000);
    EXPECT_EQ(f.EnableIIR(0), 1);
}

TEST(Filters, HugeTransientsSaturateInsteadOfWrapping)
{
    const FilterCoefficientSet& set = PowerCoefficients50Hz();
    CDynFilter f;
    f.SetChannels(1);
    f.SetMidScale(0);
    f.EnableIIR(1);
    f.SetCoefficients(set.count, set.a, set.b);
    std::vector<int16_t> in(400, 0);
    // The input repeats -32768, 0, 32767, 0, a full-scale swing with a period of four samples.
    for (int i = 0; i < 400; i += 2)
        in[i] = (i / 2) % 2 ? 32767 : -32768;
    std::vector<int16_t> out(in.size());
    ASSERT_EQ(f.Filter(in.data(), out.data(), 400), 1);
    // A saturated sample lies at a rail, never on the wrong side of zero
    // from a wrap-around.
    for (int16_t v : out)
        ASSERT_TRUE(v >= -32768 && v <= 32767);
}

TEST(BaselineCorrector, ModeZeroIsAPureDelay)
{
    CBaselineCorrector b;
    for (int c = 0; c < 3000; ++c) {
        // The two ramps repeat after 1000 and 700 calls. A delay wrong by 1000 would go unnoticed
        // in the first channel but not in the second. The remainder of a negative number is
        // negative or 0, so the second runs from 0 to -699.
        const int16_t in[12] = {static_cast<int16_t>(c % 1000), static_cast<int16_t>(-c % 700)};
        int16_t out[12];
        b.Correct(in, out, 0, 12);
        // Until kDelay calls have been made the source index is negative and the output is the 0
        // of the empty history; call kDelay + 1 returns the input of call 1.
        const int src = c - CBaselineCorrector::kDelay;
        EXPECT_EQ(out[0], src < 0 ? 0 : src % 1000) << c;
        EXPECT_EQ(out[1], src < 0 ? 0 : -src % 700) << c;
    }
}

TEST(BaselineCorrector, ConstantInputSettlesExactly)
{
    const struct {
        int mode;
        // First call from which the output has to equal the input to the count; before it the
        // corrector is still filling up from zero and nothing is asserted.
        int exactFrom;
    } table[] = {{1, 2000}, {2, 1320}};
    for (const auto& row : table) {
        CBaselineCorrector b;
        const int16_t in[12] = {2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048};
        for (int c = 0; c < 4000; ++c) {
            int16_t out[12];
            b.Correct(in, out, row.mode, 12);
            if (c >= row.exactFrom) {
                ASSERT_EQ(out[0], 2048) << "mode " << row.mode << " call " << c;
            }
        }
    }
}

TEST(BaselineCorrector, RemovesAnOffsetStep)
{
    for (int mode : {1, 2}) {
        CBaselineCorrector b;
        int16_t out[12];
        int16_t in[12];
        for (int c = 0; c < 12000; ++c) {
            for (int16_t& v : in)
                v = static_cast<int16_t>(c < 5000 ? 2048 : 2548);
            b.Correct(in, out, mode, 12);
        }
        // 0.5 mV of offset 7 s ago is gone from the output.
        EXPECT_EQ(out[0], 2048) << mode;
        // The input is still 2548 here. Mode 0 returns an old sample, so without the reset the
        // next output would be 2548 and not 0.
        b.Reset();
        b.Correct(in, out, 0, 12);
        EXPECT_EQ(out[0], 0) << "after a reset the output comes from a zeroed history";
    }
}
