// Unit conversions of the analysis engine. Samples are 16-bit ADC counts at
// 1000 samples per second and channel, 2.25 uV per count (444.444... counts
// per millivolt); at that rate a sample index is also a time in ms.
#pragma once

#include <cstdint>

namespace analysis {

inline constexpr int kSampleRate_Hz = 1000;
inline constexpr double kCountsPerMv = 444.44444444444446;
inline constexpr int kWilsonMidScale = 2048;
inline constexpr int kFrankMidScale = 0;
inline constexpr int kMaxChannels = 18;

} // namespace analysis

// Clamps a lead-system value to an index of the member-file pairs (0 Wilson,
// 1 Frank).
inline int LeadSystemIndex(int leadSystem)
{
    return leadSystem == 1 ? 1 : 0;
}

// Millivolts to counts, truncated toward zero (0.02 mV gives 8 counts).
int32_t MvToAdcCount(double mv);
// Counts to millivolts.
double AdcCountToMv(double counts);
// A count difference in microvolts, truncated toward zero (-9 gives -20).
int32_t CountDiffToUv(int64_t countDiff);

// Milliseconds to samples and back at a given sampling rate.
int MsToSamples(int ms, int rate_Hz = analysis::kSampleRate_Hz);
int SamplesToMs(int samples, int rate_Hz = analysis::kSampleRate_Hz);
int MsPerSample(int rate_Hz = analysis::kSampleRate_Hz);
