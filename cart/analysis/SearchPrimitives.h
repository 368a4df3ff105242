#pragma once

// Small searches over multi-lead sample arrays (frames of int16, `stride`
// samples a frame; element i of lead l is array[i * stride + l]).

#include <cstdint>

struct Extremes {
    int32_t max;
    int32_t maxIndex;
    int32_t min;
    int32_t minIndex;
};

// Largest and smallest element of lead 0 (or `lead`) over the indexes from
// `from` toward `to` (`to` itself never visited; a downward range visits
// from, from-1, ... to+1). Indexes are taken modulo size. Ties keep the
// first element met. A missing array or size <= 0 gives zeros.
void FindRingExtremes(Extremes* result, const int16_t* array, int size, int from, int to, int stride);
void FindRingLeadExtremes(Extremes* result, const int16_t* array, int size, int from, int to, int stride, int lead);

// Index of the sample before the first crossing of the mid level of
// x[from] and x[to], searched from `from` toward `to`; `from` when none.
int32_t FindMidCrossing(const int16_t* array, int from, int to, int stride, int lead);

// Amplitude in microvolts `offset` frames after the wave leaves the ±8
// count band around base toward its peak; 0 when the wave is too short.
int32_t DeflectionAmplitude(const int16_t* array, int frameCount, int from, int peak, int stride, int lead, int base,
                            int offset);

// Counts to microvolts, truncated toward zero, in single precision as the
// stored results have always been computed.
inline int32_t CountsToMicrovolts(int counts)
{
    return static_cast<int32_t>(static_cast<float>(counts) / 400.0f * 1000.0f);
}
