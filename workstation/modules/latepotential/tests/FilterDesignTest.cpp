#include "workstation/modules/latepotential/CFilterDlg.h"
#include "workstation/modules/latepotential/tests/support/SaecgReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// |H(f)| of taps h at f Hz (1000 samples per second).
double Magnitude(const std::vector<double>& h, double f_Hz)
{
    std::complex<double> sum = 0;
    for (size_t k = 0; k < h.size(); ++k)
        sum += h[k] * std::polar(1.0, -2 * kPi * f_Hz / 1000 * static_cast<double>(k));
    return std::abs(sum);
}

TEST(FirDesign, SystemParameterSetsMatchTheReferenceResponse)
{
    for (int cutoff : {2500, 4000}) {
        SCOPED_TRACE(cutoff);
        g_FilterParam = {1, 2, 1, 6, 98, cutoff, cutoff};
        CFilterDlg designer(nullptr);
        EXPECT_EQ(designer.DesignFilter(), 1);
        ASSERT_EQ(g_FilterParam.nLength, 99);
        ASSERT_NE(g_pFilterCoef, nullptr);
        const std::vector<double> h(g_pFilterCoef, g_pFilterCoef + 99);
        ReleaseFilterCoef();
        EXPECT_EQ(g_pFilterCoef, nullptr);

        for (int i = 0; i < 99; ++i)
            EXPECT_DOUBLE_EQ(h[i], h[98 - i]) << i;
        EXPECT_NEAR(h[0], 0.0, 1e-15);
        EXPECT_NEAR(h[49], 1 - 2 * cutoff / 100.0 / 1000, 1e-12);

        const std::vector<double> ref = saecgtest::ReferenceHighPass(99, cutoff / 100.0);
        for (double f : {0.0, 5.0, 10.0, cutoff / 100.0, 60.0, 100.0, 250.0, 500.0})
            EXPECT_NEAR(Magnitude(h, f), Magnitude(ref, f), 1e-9) << f << " Hz";
        // The shape a high pass must have: stop band (the half window of
        // period N leaves about 1 % at DC), half-amplitude corner, pass band.
        EXPECT_LT(Magnitude(h, 0), 0.02);
        EXPECT_LT(Magnitude(h, cutoff / 100.0 / 5), 0.05);
        EXPECT_NEAR(Magnitude(h, cutoff / 100.0), 0.5, 0.03);
        EXPECT_NEAR(Magnitude(h, 250), 1.0, 1e-3);
        // The last tap is 0: the 98 taps the report once used behave the same.
        const std::vector<double> taps98(h.begin(), h.begin() + 98);
        EXPECT_NEAR(Magnitude(taps98, 100), Magnitude(h, 100), 1e-12);
    }
}

TEST(FirDesign, LengthsAndCutOffsAtTheirLimits)
{
    struct Case {
        int length, cutoff;
        size_t taps;
        double centre;
    };
    const Case cases[] = {
        {1, 2500, 1, 0.95}, {2, 2500, 3, 0.95}, {10, 4000, 11, 0.92}, {0, 2500, 1, 0.95}, {99, 50000, 99, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::vector<double> h = DesignHighPassFir(c.length, c.cutoff);
        ASSERT_EQ(h.size(), c.taps);
        EXPECT_NEAR(h[(c.taps - 1) / 2], c.centre, 1e-12);
    }
    // Cut-offs outside 0 .. Nyquist are refused with zero taps.
    for (int cutoff : {-1, 50001}) {
        const std::vector<double> h = DesignHighPassFir(98, cutoff);
        ASSERT_EQ(h.size(), 99u);
        for (double v : h)
            EXPECT_EQ(v, 0.0);
    }
    EXPECT_TRUE(DesignHighPassFir(-3, 2500).empty());
}

TEST(FirDesign, SecondDesignReplacesTheFirstAndOtherKindsGiveZeroTaps)
{
    g_FilterParam = {1, 2, 1, 6, 98, 2500, 2500};
    CFilterDlg designer;
    designer.DesignFilter();
    g_FilterParam = {1, 2, 1, 6, 11, 4000, 4000};
    designer.DesignFilter();
    ASSERT_NE(g_pFilterCoef, nullptr);
    EXPECT_NEAR(g_pFilterCoef[5], 0.92, 1e-12);

    g_FilterParam = {1, 1, 1, 6, 98, 2500, 2500};
    designer.DesignFilter();
    ASSERT_NE(g_pFilterCoef, nullptr);
    for (int i = 0; i < 99; ++i)
        EXPECT_EQ(g_pFilterCoef[i], 0.0);
    ReleaseFilterCoef();
    EXPECT_EQ(g_pFilterCoef, nullptr);
}

// The analysis runs the design centred: an impulse comes out where it went
// in, shaped by the taps, and samples beyond the ends repeat the end.
TEST(FirDesign, LinearPhaseFilterRemovesTheGroupDelay)
{
    const std::vector<double> h = DesignHighPassFir(99, 2500);
    constexpr int n = 300;
    std::vector<double> in(2 * n, 0.0), out(2 * n, -1.0);
    in[2 * 150] = 1.0; // channel 0 of two interleaved
    FilterLinearPhase(in.data(), out.data(), n, 2, h);
    for (int k = 0; k < n; ++k) {
        const int m = k - 150 + 49;
        EXPECT_DOUBLE_EQ(out[2 * k], m >= 0 && m < 99 ? h[m] : 0.0) << k;
        EXPECT_EQ(out[2 * k + 1], -1.0); // the other channel untouched
    }
    // A constant, also at the edges, passes with the filter's DC gain.
    double dc = 0;
    for (double t : h)
        dc += t;
    std::vector<double> flat(n, 100.0), result(n);
    FilterLinearPhase(flat.data(), result.data(), n, 1, h);
    for (int k : {0, 10, 150, n - 1})
        EXPECT_NEAR(result[k], 100.0 * dc, 1e-9) << k;
    // An even tap count is no linear-phase design with a whole delay.
    std::vector<double> untouched(n, 7.0);
    FilterLinearPhase(flat.data(), untouched.data(), n, 1, std::vector<double>(98, 0.01));
    EXPECT_EQ(untouched[0], 7.0);
}

} // namespace
