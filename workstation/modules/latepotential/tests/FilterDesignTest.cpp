#include "workstation/modules/latepotential/CFilterDlg.h"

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

// An independent reference: the textbook windowed-sinc high pass (ideal
// all-pass minus the ideal low pass), Blackman window of period N, in long
// double, without sharing a line with the designer.
std::vector<double> Reference(int n, double fc_Hz)
{
    std::vector<double> h(n);
    const long double pi = 3.141592653589793238462643383279502884L;
    const long double fc = fc_Hz / 1000.0L;
    const int c = (n - 1) / 2;
    for (int i = 0; i < n; ++i) {
        const int j = i <= c ? i : n - 1 - i; // mirrored first half
        const long double x = 2 * pi * j / n;
        const long double w = 0.42L - 0.5L * std::cos(x) + 0.08L * std::cos(2 * x);
        const int m = i - c;
        const long double lowPass = m == 0 ? 2 * fc : std::sin(2 * pi * fc * m) / (pi * m);
        const long double allPass = m == 0 ? 1.0L : 0.0L;
        h[i] = static_cast<double>(m == 0 ? allPass - lowPass : (allPass - lowPass) * w);
    }
    return h;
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

        const std::vector<double> ref = Reference(99, cutoff / 100.0);
        for (double f : {0.0, 5.0, 10.0, cutoff / 100.0, 60.0, 100.0, 250.0, 500.0})
            EXPECT_NEAR(Magnitude(h, f), Magnitude(ref, f), 1e-9) << f << " Hz";
        // The shape a high pass must have: stop band (the half window of
        // period N leaves about 1 % at DC), half-amplitude corner, pass band.
        EXPECT_LT(Magnitude(h, 0), 0.02);
        EXPECT_LT(Magnitude(h, cutoff / 100.0 / 5), 0.05);
        EXPECT_NEAR(Magnitude(h, cutoff / 100.0), 0.5, 0.03);
        EXPECT_NEAR(Magnitude(h, 250), 1.0, 1e-3);
        // The 98 taps the analysis uses behave the same: the dropped tap is 0.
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

} // namespace
