/*
 * Maps samples of the averaged beat to pixels of a strip and back. SetBeat borrows the three leads
 * and works out their means, SetSpeed and SetGain fix the horizontal and vertical scale, and the
 * drawing methods compute from that state without changing it. The x conversions start from
 * Origin, so XOf, SampleAt, MarkerX and Trace agree only when given the same width.
 */
#include "workstation/modules/vector/CVcgStrip.h"

#include <algorithm>
#include <cmath>

bool VcgStripScale(int speed_mm_s, double& pixelsPerTwoSamples)
{
    switch (speed_mm_s) {
    case 25:
    case 50:
    case 75:
    case 100:
        // 4 pixels per mm, 2 samples of 1 ms: speed x 4 / 1000 x 2.
        pixelsPerTwoSamples = speed_mm_s * 0.008;
        return true;
    default:
        return false;
    }
}

void CVcgStrip::SetBeat(const float* x, const float* y, const float* z, int n, int windowStart, int windowEnd)
{
    // All three leads or none: a count above zero thus guarantees three pointers.
    const bool whole = x != nullptr && y != nullptr && z != nullptr && n > 0;
    m_lead[0] = whole ? x : nullptr;
    m_lead[1] = whole ? y : nullptr;
    m_lead[2] = whole ? z : nullptr;
    m_n = whole ? n : 0;
    m_windowStart = windowStart;
    m_windowEnd = windowEnd;
    for (int lead = 0; lead < 3; ++lead) {
        double sum = 0;
        for (int i = 0; i < m_n; ++i)
            sum += m_lead[lead][i];
        m_mean[lead] = m_n > 0 ? sum / m_n : 0.0;
    }
}

bool CVcgStrip::SetSpeed(int speed_mm_s)
{
    if (!VcgStripScale(speed_mm_s, m_scale))
        return false;
    m_speed = speed_mm_s;
    return true;
}

bool CVcgStrip::SetGain(double factor)
{
    // Written as a negated range so that a NaN is refused too.
    if (!(factor > 0 && factor <= 20))
        return false;
    m_gain = factor;
    return true;
}

int CVcgStrip::Origin(int width) const
{
    // 1000 samples at scale 0.4 take 200 pixels; a width of 1000 leaves 800, and 40 % of that puts
    // sample 0 at 320.
    return static_cast<int>((2 * width) / 5 - m_n * 0.4 / 2 * m_scale);
}

int CVcgStrip::XOf(int sample, int width) const
{
    return Origin(width) + static_cast<int>(sample * m_scale / 2);
}

int CVcgStrip::SampleAt(int x, int width) const
{
    // 2 / 0.4 is not exact in binary: a marker drawn at a sample must give
    // that sample back, not the one before it.
    const double sample = (x - Origin(width)) * 2 / m_scale;
    // At scale 0.4 a pixel covers five samples: with the origin at 320, x 370 gives 250, the first
    // of the samples 250 to 254 that fall there.
    return static_cast<int>(sample + (sample >= 0 ? 1e-6 : -1e-6));
}

std::array<int, 6> CVcgStrip::MarkerX(const int* boundaries, int width) const
{
    std::array<int, 6> x {};
    for (int i = 0; i < 6 && boundaries != nullptr; ++i)
        x[static_cast<size_t>(i)] = XOf(boundaries[i], width);
    return x;
}

const float* CVcgStrip::Lead(int lead) const
{
    return lead >= 0 && lead < 3 ? m_lead[lead] : nullptr;
}

double CVcgStrip::Mean(int lead) const
{
    return lead >= 0 && lead < 3 ? m_mean[lead] : 0.0;
}

int CVcgStrip::Dy(int lead, int sample) const
{
    const float* s = Lead(lead);
    if (s == nullptr || sample < 0 || sample >= m_n)
        return 0;
    // Negative because dy grows downward: 100 counts above the truncated mean at gain 2 give -18.
    return -static_cast<int>((s[sample] - std::trunc(m_mean[lead])) * kPixelsPerCountAt10 * m_gain);
}

int CVcgStrip::FirstSample() const
{
    const int first = std::max(0, m_windowStart - kMargin);
    return first + first % 2; // every second sample, from an even one
}

int CVcgStrip::LastSample() const
{
    const int last = std::min(m_n - 1, m_windowEnd + kMargin);
    return last - last % 2;
}

std::vector<VcgStripPoint> CVcgStrip::Trace(int lead, int width) const
{
    std::vector<VcgStripPoint> points;
    if (Lead(lead) == nullptr)
        return points;
    const int last = LastSample();
    int column = 0;
    for (int sample = FirstSample(); sample <= last; sample += 2) {
        const int x = XOf(sample, width);
        if (!points.empty() && x == column)
            continue;
        column = x;
        points.push_back({x, Dy(lead, sample), sample});
        // The point past the edge is kept, so the line runs out to the border.
        if (x > width)
            break;
    }
    return points;
}
