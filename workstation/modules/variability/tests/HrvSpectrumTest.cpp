// Resampling on a time axis and Welch's power spectral density.
#include "workstation/modules/variability/HrvSpectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

TEST(HrvSpectrum, SplineRunsThroughItsKnotsAndKeepsAStraightLine)
{
    // Uneven knots on a line: a natural spline is that line everywhere.
    const std::vector<double> t {0.0, 0.8, 1.7, 2.5, 3.1, 4.0};
    std::vector<double> y;
    for (double x : t)
        y.push_back(900 + 25 * x);
    const std::vector<double> even = ResampleBySpline(t, y, 4);
    ASSERT_EQ(even.size(), 17u); // 0, 0.25 .. 4.0
    for (size_t j = 0; j < even.size(); ++j)
        EXPECT_NEAR(even[j], 900 + 25 * 0.25 * j, 1e-9) << j;

    // A bent series still passes through the knots that fall on the grid.
    const std::vector<double> bent = ResampleBySpline({0, 1, 2, 3}, {800, 900, 850, 1000}, 1);
    EXPECT_EQ(bent, (std::vector<double> {800, 900, 850, 1000}));
}

TEST(HrvSpectrum, UnusableInputGivesNothing)
{
    EXPECT_TRUE(ResampleBySpline({0}, {800}, 4).empty());
    EXPECT_TRUE(ResampleBySpline({0, 1}, {800}, 4).empty());
    EXPECT_TRUE(ResampleBySpline({0, 1, 1}, {800, 810, 820}, 4).empty()); // times must rise
    EXPECT_TRUE(ResampleBySpline({0, 1}, {800, 810}, 0).empty());

    std::vector<double> psd {1};
    EXPECT_FALSE(WelchPowerSpectrum({1, 2, 3}, 4, 4, 8, psd));
    EXPECT_TRUE(psd.empty());
    EXPECT_FALSE(WelchPowerSpectrum(std::vector<double>(16, 1), 4, 16, 12, psd)); // not a power of two
    EXPECT_FALSE(WelchPowerSpectrum(std::vector<double>(16, 1), 4, 32, 16, psd)); // segment beyond the FFT
}

TEST(HrvSpectrum, DensityOfASineIntegratesToItsPower)
{
    // 600 s at 4 Hz, 2 segments of 300 s; amplitude 10 gives 50 in the
    // bins around 0.2 Hz, the peak at bin 0.2 x 8192 / 4 = 409.6.
    std::vector<double> series;
    for (int n = 0; n < 2400; ++n)
        series.push_back(1000 + 10 * std::sin(2 * M_PI * 0.2 * n / 4.0));
    std::vector<double> psd;
    ASSERT_TRUE(WelchPowerSpectrum(series, 4, 1200, 8192, psd));
    ASSERT_EQ(psd.size(), 4097u);
    double power = 0;
    for (double s : psd)
        power += s * (4.0 / 8192);
    EXPECT_NEAR(power, 50, 0.5);
    const auto peak = std::max_element(psd.begin(), psd.end()) - psd.begin();
    EXPECT_NEAR(static_cast<double>(peak), 409.6, 1);
}
