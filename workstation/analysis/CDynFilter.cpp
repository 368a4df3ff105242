#include "workstation/analysis/CDynFilter.h"

#include "workstation/analysis/AnalysisUnits.h"

#include <cmath>
#include <limits>

namespace {

// Truncates toward zero; values beyond the 16-bit range saturate instead of
// wrapping.
int16_t TruncateToSample(double v)
{
    if (!(v > -32769.0))
        return std::numeric_limits<int16_t>::min();
    if (!(v < 32768.0))
        return std::numeric_limits<int16_t>::max();
    return static_cast<int16_t>(v);
}

} // namespace

CDynFilter::CDynFilter() = default;

CDynFilter::~CDynFilter() = default;

void CDynFilter::FreeArrays()
{
    m_a.clear();
    m_b.clear();
    m_x.clear();
    m_y.clear();
    m_nOrder = 0;
}

int CDynFilter::SetChannels(int channels)
{
    const int previous = m_nChannels;
    m_nChannels = channels;
    FreeArrays();
    return previous;
}

int CDynFilter::SetRate(int rate_Hz)
{
    const int previous = m_nRate;
    m_nRate = rate_Hz;
    return previous;
}

int CDynFilter::SetMidScale(int midScale)
{
    const int previous = m_nMidScale;
    m_nMidScale = midScale;
    return previous;
}

int CDynFilter::EnableIIR(int enable)
{
    const int previous = m_enabled;
    m_enabled = enable;
    return previous;
}

int CDynFilter::SetCoefficients(int count, const double* a, const double* b)
{
    m_nCount = 0;
    m_nSlot = 0;
    if (count <= 0 || a == nullptr || b == nullptr || m_nChannels <= 0 || m_nChannels > analysis::kMaxChannels) {
        return count;
    }
    const int previous = m_nOrder;
    m_nOrder = count;
    m_a.assign(a, a + count);
    m_b.assign(b, b + count);
    m_dInvA0 = 1.0 / m_a[0];
    m_x.assign(static_cast<size_t>(count) * m_nChannels, static_cast<double>(m_nMidScale));
    m_y.assign(static_cast<size_t>(count) * m_nChannels, static_cast<double>(m_nMidScale));
    return previous;
}

int CDynFilter::Filter(const int16_t* src, int16_t* dst, int count)
{
    if (!m_enabled || src == nullptr || dst == nullptr || count <= 0 || m_nChannels <= 0 || m_nOrder <= 0)
        return 0;
    const int channels = m_nChannels;
    const int order = m_nOrder;
    double acc[analysis::kMaxChannels];
    for (int i = 0; i < count; ++i) {
        const int16_t* in = src + static_cast<size_t>(i) * channels;
        int16_t* out = dst + static_cast<size_t>(i) * channels;
        double* xNow = &m_x[static_cast<size_t>(m_nSlot) * channels];
        double* yNow = &m_y[static_cast<size_t>(m_nSlot) * channels];
        for (int j = 0; j < channels; ++j)
            xNow[j] = in[j];
        if (m_nCount > order) {
            for (int j = 0; j < channels; ++j)
                acc[j] = m_b[0] * xNow[j];
            int slot = m_nSlot;
            for (int k = 1; k < order; ++k) {
                slot = slot == 0 ? order - 1 : slot - 1;
                const double bk = m_b[k];
                const double ak = m_a[k];
                const double* xs = &m_x[static_cast<size_t>(slot) * channels];
                const double* ys = &m_y[static_cast<size_t>(slot) * channels];
                for (int j = 0; j < channels; ++j)
                    acc[j] += bk * xs[j] - ak * ys[j];
            }
            for (int j = 0; j < channels; ++j) {
                const double y = acc[j] * m_dInvA0;
                yNow[j] = y;
                out[j] = TruncateToSample(y);
            }
        } else {
            for (int j = 0; j < channels; ++j) {
                yNow[j] = xNow[j];
                out[j] = static_cast<int16_t>(xNow[j]);
            }
        }
        ++m_nCount;
        m_nSlot = m_nSlot + 1 == order ? 0 : m_nSlot + 1;
    }
    return 1;
}
