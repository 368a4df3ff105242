#pragma once

// The HRT results as a template box of kind 21 takes them, and back.

#include "workstation/report/BoxPrintParams.h"
#include "workstation/modules/variability/HrtResultFile.h"

#include <algorithm>
#include <array>
#include <vector>

namespace print_hrt {

inline std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

inline std::vector<uint32_t> ToVector(const HrtFileContents::Window& window)
{
    return std::vector<uint32_t>(window.begin(), window.end());
}

inline void FromVector(const std::vector<uint32_t>& values, HrtFileContents::Window& window)
{
    window.fill(0);
    std::copy_n(values.begin(), std::min(values.size(), window.size()), window.begin());
}

inline std::array<double, 5> ResultDoubles(const HrtResult& r)
{
    return {r.ts, r.to, r.intercept, r.deviation, static_cast<double>(r.heartRate)};
}

inline void ResultFromDoubles(const std::array<double, 5>& d, int slopeStart, HrtResult& r)
{
    r.ts = d[0];
    r.to = d[1];
    r.intercept = d[2];
    r.deviation = d[3];
    r.heartRate = static_cast<int32_t>(d[4]);
    r.slopeStart = slopeStart;
}

} // namespace print_hrt

// The page inputs of a template box of kind 21. The two runs' first
// positions (each below 23) share hrtValue2: the shown event's in the low
// byte, the average's in the next.
inline HrtPrintParams HrtPrintParamsOf(const HrtFileContents& c)
{
    HrtPrintParams p;
    p.hrtValue0 = c.eventIndex + 1;
    p.hrtValue1 = c.eventCount;
    p.hrtValue2 = (c.event.slopeStart & 0xFF) | ((c.average.slopeStart & 0xFF) << 8);
    p.array0 = print_hrt::ToVector(c.eventRR);
    p.doubles0 = print_hrt::ResultDoubles(c.event);
    p.array1 = print_hrt::ToVector(c.meanRR);
    p.array2 = print_hrt::ToVector(c.maxRR);
    p.array3 = print_hrt::ToVector(c.minRR);
    p.doubles1 = print_hrt::ResultDoubles(c.average);
    return p;
}

inline HrtFileContents HrtContentsOf(const HrtPrintParams& p)
{
    HrtFileContents c;
    c.eventIndex = p.hrtValue0 - 1;
    c.eventCount = p.hrtValue1;
    print_hrt::ResultFromDoubles(p.doubles0, p.hrtValue2 & 0xFF, c.event);
    print_hrt::ResultFromDoubles(p.doubles1, (p.hrtValue2 >> 8) & 0xFF, c.average);
    print_hrt::FromVector(p.array0, c.eventRR);
    print_hrt::FromVector(p.array1, c.meanRR);
    print_hrt::FromVector(p.array2, c.maxRR);
    print_hrt::FromVector(p.array3, c.minRR);
    return c;
}
