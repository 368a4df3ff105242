// Independent references of the SAECG tests: the filter and the root mean
// square written out from their textbook definitions, sharing no line with
// the code under test.
#pragma once

#include <cmath>
#include <vector>

namespace saecgtest {

// The textbook windowed-sinc high pass (ideal all-pass minus the ideal low
// pass), Blackman window of period n, in long double; the centre tap is not
// windowed.
inline std::vector<double> ReferenceHighPass(int n, double fc_Hz)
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

// Root mean square of values[first .. last].
inline double RmsOver(const std::vector<double>& values, int first, int last)
{
    double sum = 0;
    for (int p = first; p <= last; ++p)
        sum += values[p] * values[p];
    return std::sqrt(sum / (last - first + 1));
}

} // namespace saecgtest
