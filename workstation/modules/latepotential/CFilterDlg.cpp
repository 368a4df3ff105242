/*
 * Designs a windowed high-pass filter and runs it over interleaved channels without shifting the
 * signal in time. DesignFilter wraps the same design for callers of the two globals, which it
 * changes: the length is made odd and the old coefficient array is replaced.
 */
#include "workstation/modules/latepotential/CFilterDlg.h"

#include <algorithm>
#include <cmath>

FilterParam g_FilterParam;
double* g_pFilterCoef = nullptr;

void ReleaseFilterCoef()
{
    delete[] g_pFilterCoef;
    g_pFilterCoef = nullptr;
}

std::vector<double> DesignHighPassFir(int length, int cutoff_cHz)
{
    const int n = length % 2 == 0 ? length + 1 : length;
    if (n < 1)
        return {};
    std::vector<double> h(static_cast<size_t>(n), 0.0);
    // The cut-off as a fraction of the sampling rate: 2500 means 25 Hz, which gives 0.025.
    const double fln = cutoff_cHz / 100.0 / kFirSampleRate_Hz;
    if (fln < 0 || fln > 0.5)
        return h;

    const double pi = 4 * std::atan(1.0);
    const double wc = 2 * pi * fln;
    const int c = (n - 1) / 2;
    for (int i = 0; i < c; ++i) {
        // The window takes n, not n - 1, in its period; only the first half
        // enters, mirrored, so the taps stay symmetric.
        const double x = 2 * pi * i / n;
        const double w = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2 * x);
        const double s = i - c;
        // An all-pass minus a low pass, times the window. s is never 0 because i stops before c;
        // the centre tap is set apart to the limit, 0.95 for 25 Hz.
        h[i] = (std::sin(pi * s) - std::sin(wc * s)) / (pi * s) * w;
        h[n - 1 - i] = h[i];
    }
    h[c] = 1 - wc / pi;
    return h;
}

void FilterLinearPhase(const double* in, double* out, int n, int stride, const std::vector<double>& taps)
{
    const int taps_n = static_cast<int>(taps.size());
    if (in == nullptr || out == nullptr || n <= 0 || stride <= 0 || taps_n % 2 == 0)
        return;
    const int delay = (taps_n - 1) / 2;
    for (int k = 0; k < n; ++k) {
        double sum = 0;
        for (int m = 0; m < taps_n; ++m) {
            // With 99 taps the delay is 49, so output 0 draws on inputs 49 down to -49, the
            // negative ones clamped to 0. in and out must be different buffers, as later outputs
            // still read earlier inputs.
            const int i = std::clamp(k + delay - m, 0, n - 1);
            sum += taps[static_cast<size_t>(m)] * in[static_cast<size_t>(i) * stride];
        }
        out[static_cast<size_t>(k) * stride] = sum;
    }
}

CFilterDlg::CFilterDlg(void*) {}

CFilterDlg::~CFilterDlg() = default;

int CFilterDlg::DesignFilter()
{
    if (g_FilterParam.nLength % 2 == 0)
        ++g_FilterParam.nLength;
    ReleaseFilterCoef();
    const int n = g_FilterParam.nLength;
    if (n < 1)
        return 1;
    // The array starts at zero, which is what unsupported settings leave in it.
    g_pFilterCoef = new double[n]();
    if (g_FilterParam.nType == 2 && g_FilterParam.nMethod == 1 && g_FilterParam.nWindow == 6) {
        const std::vector<double> h = DesignHighPassFir(n, g_FilterParam.nLowFreq);
        for (int i = 0; i < n; ++i)
            g_pFilterCoef[i] = h[i];
    }
    return 1;
}
