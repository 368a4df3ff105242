// A multichannel IIR filter in direct form, double precision, fed
// channel-interleaved int16 samples. The first N + 1 samples after new
// coefficients pass through unchanged and seed the output history.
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

private:
    void FreeArrays();

    int m_nMidScale = 2048;
    int m_nRate = 1000;
    int m_nChannels = 12;
    int m_enabled = 0;
    int m_nOrder = 0;     // N = order + 1
    int64_t m_nCount = 0; // samples since the coefficients were loaded
    int m_nSlot = 0;      // m_nCount mod N
    std::vector<double> m_a;
    std::vector<double> m_b;
    double m_dInvA0 = 1.0;
    std::vector<double> m_x; // N x channels
    std::vector<double> m_y; // N x channels
};
