/*
 * Converts between ADC counts, voltages, sample counts and milliseconds, with the time conversions
 * all built on MsPerSample.
 */
#include "workstation/analysis/AnalysisUnits.h"

int32_t MvToAdcCount(double mv)
{
    return static_cast<int32_t>(mv * analysis::kCountsPerMv);
}

double AdcCountToMv(double counts)
{
    return counts / analysis::kCountsPerMv;
}

int32_t CountDiffToUv(int64_t countDiff)
{
    return static_cast<int32_t>(1000.0 * static_cast<double>(countDiff) / analysis::kCountsPerMv);
}

int MsPerSample(int rate_Hz)
{
    // Integer division: 500 Hz gives 2 ms, 300 Hz gives 3, and a rate above 1000 Hz gives 0, which
    // MsToSamples turns into 0 samples.
    return rate_Hz > 0 ? 1000 / rate_Hz : 0;
}

int MsToSamples(int ms, int rate_Hz)
{
    const int perSample = MsPerSample(rate_Hz);
    return perSample > 0 ? ms / perSample : 0;
}

int SamplesToMs(int samples, int rate_Hz)
{
    return samples * MsPerSample(rate_Hz);
}
