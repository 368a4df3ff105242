// A multichannel IIR filter in direct form, double precision, fed
// channel-interleaved int16 samples. The first N + 1 samples after new
// coefficients pass through unchanged and seed the output history.
//
// Every output is computed as b0*x[n] + (b1*x[n-1] - a1*y[n-1]) + ... +
// (bM*x[n-M] - aM*y[n-M]), added in that order and scaled by 1/a0, so the
// result is the same to the last bit on every machine: the channels run
// side by side in vector lanes (four doubles, wider registers where the
// processor has them), never reassociated or fused.
#pragma once

#include <cstdint>
#include <vector>

class CDynFilter {
public:
    CDynFilter();
    virtual ~CDynFilter();
    CDynFilter(const CDynFilter&) = delete;
    CDynFilter& operator=(const CDynFilter&) = delete;

    // Each setter returns the previous value. SetChannels drops the
    // coefficients and histories (they must be loaded again).
    int SetChannels(int channels);
    int SetRate(int rate_Hz);
    int SetMidScale(int midScale);
    int EnableIIR(int enable);

    // Loads N coefficients of each set and fills both histories with the
    // mid-scale; resets the sample counter. Results: the previous N, or N
    // itself (nothing else changed) when N <= 0 or a set is missing.
    int SetCoefficients(int count, const double* a, const double* b);

    // Filters count multichannel samples from src into dst (they may be the
    // same buffer). Results: 1, or 0 without doing anything when the IIR is
    // disabled, no coefficients are loaded, a pointer is null, count <= 0 or
    // there are no channels.
    int Filter(const int16_t* src, int16_t* dst, int count);

    int Channels() const { return m_nChannels; }
    int CoefficientCount() const { return m_nOrder; }

    // 1 (the default where the processor has AVX2) runs four channels per
    // instruction, 0 two; the output is the same. Returns the previous
    // value; 1 is refused (0 returned, nothing changed) without AVX2.
    int UseWideRegisters(int use);

    // Four channels of one sample in vector lanes.
    struct alignas(32) Lanes {
        double __attribute__((vector_size(32))) v;
    };

private:
    void FreeArrays();
    // Pushes one sample's inputs and outputs into the histories.
    void PassThrough(const int16_t* in, int16_t* out);

    int m_nMidScale = 2048;
    int m_nRate = 1000;
    int m_nChannels = 12;
    int m_enabled = 0;
    int m_wide = 0;
    int m_nOrder = 0;     // N = order + 1
    int64_t m_nCount = 0; // samples since the coefficients were loaded
    std::vector<double> m_a;
    std::vector<double> m_b;
    double m_dInvA0 = 1.0;
    // The coefficients in every lane, read as whole vectors by the loop.
    std::vector<Lanes> m_aLanes;
    std::vector<Lanes> m_bLanes;
    // The last N - 1 inputs and outputs, newest first from row m_head, each
    // row one sample of all channels in m_lanes vectors (unused lanes 0).
    // Every row is stored twice, at r and r + N - 1, so the N - 1 rows
    // from m_head never wrap.
    int m_lanes = 0;
    int m_head = 0;
    std::vector<Lanes> m_x;
    std::vector<Lanes> m_y;
};
