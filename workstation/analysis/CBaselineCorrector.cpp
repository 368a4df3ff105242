/*
 * Delays each channel through a ring of samples and subtracts a baseline interpolated between two
 * estimates. Correct first updates a running 20-sample sum and the ring; on every 20th sample,
 * starting with the first, the sums become means that feed two recursive smoothers, and in modes 1
 * and 2 these give the segment's end values m_b0 and m_b1. The output then comes from the oldest
 * ring sample and the position m_step in that segment. All this state builds on earlier calls, so
 * samples must arrive in order, with a Reset between recordings.
 */
#include "workstation/analysis/CBaselineCorrector.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// The % operator keeps the sign of i, so the early look-backs need the correction: Wrap(-20, 1030)
// is 1010, a slot that is still zero after Reset.
inline int64_t Wrap(int64_t i, int64_t n)
{
    const int64_t r = i % n;
    return r < 0 ? r + n : r;
}

inline int16_t Saturate(int64_t v)
{
    if (v < std::numeric_limits<int16_t>::min())
        return std::numeric_limits<int16_t>::min();
    if (v > std::numeric_limits<int16_t>::max())
        return std::numeric_limits<int16_t>::max();
    return static_cast<int16_t>(v);
}

} // namespace

CBaselineCorrector::CBaselineCorrector()
{
    Reset();
}

// The smoothers feed on their own earlier outputs, so these and the stored means must be zeroed
// together; clearing only one would leave an error the integration never forgets.
void CBaselineCorrector::Reset()
{
    std::memset(m_x, 0, sizeof m_x);
    std::memset(m_sum, 0, sizeof m_sum);
    std::memset(m_mean, 0, sizeof m_mean);
    std::memset(m_d, 0, sizeof m_d);
    for (auto& row : m_y1)
        for (double& v : row)
            v = 0.0;
    for (auto& row : m_y2)
        for (double& v : row)
            v = 0.0;
    std::memset(m_z, 0, sizeof m_z);
    std::memset(m_b0, 0, sizeof m_b0);
    std::memset(m_b1, 0, sizeof m_b1);
    m_count = 0;
    m_segStart = 0;
    m_step = 0;
    m_mode = 0;
}

void CBaselineCorrector::Correct(const int16_t* in, int16_t* out, int mode, int channels)
{
    if (channels < 1)
        return;
    if (channels > analysis::kMaxChannels)
        channels = analysis::kMaxChannels;
    const int64_t c = m_count;
    const int64_t slot = Wrap(c, kRing);
    const int64_t old = Wrap(c - 20, kRing);
    for (int ch = 0; ch < channels; ++ch) {
        m_sum[ch] += in[ch] - m_x[old][ch];
        m_x[slot][ch] = in[ch];
    }

    if (c % 20 == 0) {
        // The 20-sample means are only read here.
        for (int ch = 0; ch < channels; ++ch)
            m_mean[ch] = m_sum[ch] / 20;
        // The mode is latched here, so a change by the caller takes effect only at a segment
        // start. Both smoothers run in every mode and are already filled when one is selected.
        m_mode = mode;
        const int64_t a = c / 20;
        const int64_t d0 = Wrap(a, kMeans);
        const int64_t y0 = Wrap(a, 3);
        const int64_t y1 = Wrap(a - 1, 3);
        const int64_t y2 = Wrap(a - 2, 3);
        for (int ch = 0; ch < channels; ++ch) {
            m_d[d0][ch] = m_mean[ch];
            // Triangular moving sums by double integration of a second
            // difference: gain 2500 over 100 means, 256 over 32.
            const double v1 = static_cast<double>(m_d[d0][ch]) - 2.0 * m_d[Wrap(a - 50, kMeans)][ch] +
                              m_d[Wrap(a - 100, kMeans)][ch] + 2.0 * m_y1[y1][ch] - m_y1[y2][ch];
            const double v2 = static_cast<double>(m_d[d0][ch]) - 2.0 * m_d[Wrap(a - 16, kMeans)][ch] +
                              m_d[Wrap(a - 32, kMeans)][ch] + 2.0 * m_y2[y1][ch] - m_y2[y2][ch];
            m_y1[y0][ch] = v1;
            m_y2[y0][ch] = v2;
            m_z[Wrap(a, kZ)][ch] = static_cast<int32_t>(v2 / 256.0);
            // Both modes look back equally far: the 100-mean triangle is centred 49 means before
            // a, the 32-mean one 15 before its end, and 15 + 34 = 49 for m_b1. m_b0 lies one mean
            // earlier.
            if (mode == 1) {
                m_b0[ch] = Saturate(static_cast<int64_t>(m_y1[y1][ch] / 2500.0));
                m_b1[ch] = Saturate(static_cast<int64_t>(v1 / 2500.0));
            } else if (mode == 2) {
                m_b0[ch] = Saturate(m_z[Wrap(a - 35, kZ)][ch]);
                m_b1[ch] = Saturate(m_z[Wrap(a - 34, kZ)][ch]);
            }
        }
        m_segStart = c - 20;
        m_step = 0;
    }

    // m_segStart + m_step equals c - 20, so this is slot c + 1, the oldest one: sample c - 1029.
    const int16_t* x = m_x[Wrap(m_segStart + m_step + 21, kRing)];
    const int32_t offset = channels > 3 ? analysis::kWilsonMidScale : analysis::kFrankMidScale;
    if (m_mode > 0) {
        // Every term fits 32 bits: samples and baselines are 16-bit, the
        // step below 20.
        const int32_t step = m_step;
        // Four channels are stored at once, as the filter after the
        // corrector loads them: a read of four narrower stores would wait
        // for all of them.
        using Ints = int32_t __attribute__((vector_size(16)));
        using Shorts = int16_t __attribute__((vector_size(8)));
        int ch = 0;
        for (; ch + 4 <= channels; ch += 4) {
            const Ints xs = {x[ch], x[ch + 1], x[ch + 2], x[ch + 3]};
            const Ints b0 = {m_b0[ch], m_b0[ch + 1], m_b0[ch + 2], m_b0[ch + 3]};
            const Ints b1 = {m_b1[ch], m_b1[ch + 1], m_b1[ch + 2], m_b1[ch + 3]};
            // Multiplying before dividing keeps the fraction: from 100 to 140 at step 5 the
            // baseline is 100 + 40 * 5 / 20 = 110.
            Ints v = xs - (b0 + (b1 - b0) * step / 20) + offset;
            v = v < INT16_MIN ? Ints {} + INT16_MIN : v;
            v = v > INT16_MAX ? Ints {} + INT16_MAX : v;
            const Shorts narrow = __builtin_convertvector(v, Shorts);
            std::memcpy(out + ch, &narrow, sizeof narrow);
        }
        for (; ch < channels; ++ch) {
            const int32_t b0 = m_b0[ch];
            const int32_t b1 = m_b1[ch];
            const int32_t v = x[ch] - (b0 + (b1 - b0) * step / 20) + offset;
            out[ch] = static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
        }
    } else {
        std::memcpy(out, x, static_cast<size_t>(channels) * sizeof(int16_t));
    }
    ++m_step;
    ++m_count;
}
