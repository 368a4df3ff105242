// The baseline-drift corrector of the analysis chain. It takes one
// multichannel sample per call and returns the sample of 1029 calls
// earlier, minus a baseline estimated every 20 samples from 20-sample means
// and interpolated linearly between two estimates: mode 1 smooths over 2 s
// (triangular over 100 decimated means), mode 2 over 0.64 s (triangular
// over 32), mode 0 is a pure delay. One object per analysis run.
#pragma once

#include "workstation/analysis/AnalysisUnits.h"

#include <cstdint>

class CBaselineCorrector {
public:
    static constexpr int kDelay = 1029;

    CBaselineCorrector();

    // Clears the whole state (the first 1029 outputs come from zeros).
    void Reset();

    // Corrects one sample of the given channel count (1 ... 18) in mode 0, 1
    // or 2. Results: the corrected sample in out.
    void Correct(const int16_t* in, int16_t* out, int mode, int channels);

private:
    static constexpr int kRing = 1030;
    static constexpr int kMeans = 101;
    static constexpr int kZ = 36;

    int16_t m_x[kRing][analysis::kMaxChannels];
    int32_t m_sum[analysis::kMaxChannels];
    int32_t m_mean[analysis::kMaxChannels];
    int32_t m_d[kMeans][analysis::kMaxChannels];
    double m_y1[3][analysis::kMaxChannels];
    double m_y2[3][analysis::kMaxChannels];
    int32_t m_z[kZ][analysis::kMaxChannels];
    int16_t m_b0[analysis::kMaxChannels];
    int16_t m_b1[analysis::kMaxChannels];
    int64_t m_count; // c: input samples so far
    int64_t m_segStart;
    int m_step; // k
    int m_mode; // mode remembered at the last estimate
};
