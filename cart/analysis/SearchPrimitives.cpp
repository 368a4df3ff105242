/*
 * Searches interleaved samples of one lead for extremes, half-height crossings and early
 * deflections. The extreme searches treat the beat as a ring and wrap their indexes, while the
 * other two index directly and need frames inside the array.
 */
#include "cart/analysis/SearchPrimitives.h"

#include <cstdlib>

void FindRingLeadExtremes(Extremes* result, const int16_t* array, int size, int from, int to, int stride, int lead)
{
    *result = Extremes {0, 0, 0, 0};
    if (array == nullptr || size <= 0)
        return;
    // Wraps non-negative indexes: with size 1200, frame 1205 reads frame 5, and the result reports
    // 5.
    auto at = [&](int i) { return static_cast<int32_t>(array[(i % size) * stride + lead]); };
    int32_t maxValue = at(from);
    int32_t minValue = maxValue;
    int32_t maxIndex = from;
    int32_t minIndex = from;
    auto visit = [&](int i) {
        const int32_t v = at(i);
        // Strict comparison keeps the first of equal values in walking direction. The frame at to
        // is not visited.
        if (v > maxValue) {
            maxValue = v;
            maxIndex = i;
        }
        if (v < minValue) {
            minValue = v;
            minIndex = i;
        }
    };
    if (from < to) {
        for (int i = from + 1; i < to; ++i)
            visit(i);
    } else if (from > to) {
        for (int i = from; i > to; --i)
            visit(i);
    }
    *result = Extremes {maxValue, maxIndex % size, minValue, minIndex % size};
}

void FindRingExtremes(Extremes* result, const int16_t* array, int size, int from, int to, int stride)
{
    FindRingLeadExtremes(result, array, size, from, to, stride, 0);
}

// Returns the first frame i, walking from from, where samples i and i + 1 lie on either side of
// the middle level. Samples 0, 10, 40, 100 have level 50 and give frame 2. Without a crossing it
// returns from.
int32_t FindMidCrossing(const int16_t* array, int from, int to, int stride, int lead)
{
    auto x = [&](int i) { return static_cast<int32_t>(array[i * stride + lead]); };
    const int32_t level = (x(from) + x(to)) / 2;
    auto crosses = [&](int i) {
        const int32_t next = x(i + 1);
        return next != level && static_cast<int64_t>(next - level) * (x(i) - level) <= 0;
    };
    if (from < to) {
        for (int i = from; i < to; ++i)
            if (crosses(i))
                return i;
    } else if (from > to) {
        for (int i = from; i > to; --i)
            if (crosses(i))
                return i;
    }
    return from;
}

int32_t DeflectionAmplitude(const int16_t* array, int /*frameCount*/, int from, int peak, int stride, int lead,
                            int base, int offset)
{
    auto x = [&](int i) { return static_cast<int32_t>(array[i * stride + lead]); };
    const int32_t peakDev = x(peak) - base;
    int i = from;
    for (; i < peak; ++i) {
        const int32_t d = x(i) - base;
        // The wave starts at the first sample more than 8 counts off the baseline on the peak's
        // side.
        if (std::abs(d) > 8 && static_cast<int64_t>(d) * peakDev > 0)
            break;
    }
    // A peak reached before offset frames have passed gives 0.
    if (peak - i < offset || static_cast<int64_t>(peakDev) * (x(i) - base) <= 0)
        return 0;
    // 120 counts give 300.
    return static_cast<int32_t>(static_cast<float>(1000 * (x(i + offset) - base)) / 400.0f);
}
