/*
 * Judges each lead by the span between its lowest and highest sample, and a stored record by
 * whether any of its bytes is non-zero.
 */
#include "workstation/analysis/LeadSignal.h"

#include "workstation/analysis/CWaveDiagnose.h"

#include <algorithm>
#include <cstring>

bool LeadHoldsSignal(const int16_t* beat, int channels, int channel)
{
    if (beat == nullptr || channels < 1 || channel < 0 || channel >= channels)
        return false;
    int low = beat[channel];
    int high = low;
    for (int i = 1; i < CWaveDiagnose::kBeatSamples; ++i) {
        const int v = beat[static_cast<size_t>(i) * channels + channel];
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // A span of exactly 8 counts is still no signal; 9 is one.
    return high - low > kNoSignalRange_counts;
}

uint32_t LeadsWithoutSignal(const int16_t* beat, int channels)
{
    uint32_t mask = 0;
    // Needed before the loop: LeadHoldsSignal returns false for null, which would set every bit.
    if (beat == nullptr)
        return mask;
    // The mask has 32 bits, and a shift by 32 would be undefined.
    for (int k = 0; k < std::min(channels, 32); ++k)
        if (!LeadHoldsSignal(beat, channels, k))
            mask |= 1u << k;
    return mask;
}

bool LeadMeasured(const LeadMeasure& record)
{
    uint8_t bytes[LeadMeasure::kSize];
    record.Encode(bytes);
    for (uint8_t b : bytes)
        if (b != 0)
            return true;
    return false;
}
