#pragma once

// What a body gives on the surface ECG, for every page and window that shows
// amplitudes read from a case's files: a damaged file's values are neither
// added in int32 nor shown as a patient's.

#include <cstdint>

// The largest wave amplitude, in µV, shown as a measurement of a body. The
// tallest QRS complexes of severe ventricular hypertrophy reach some 6 to
// 7 mV on the surface ECG; 10 mV stands above every one of them, while a
// damaged diagnosis file's millions of µV fall outside and read "--".
inline constexpr int64_t kMaxBodyAmplitude_uV = 10000;

// Results: true when the amplitude lies within what a body gives
// (|uV| <= kMaxBodyAmplitude_uV). Taken wide, so INT32_MIN is no fault.
constexpr bool IsBodyAmplitude(int64_t uV)
{
    return uV >= -kMaxBodyAmplitude_uV && uV <= kMaxBodyAmplitude_uV;
}

// Results: the magnitude of a stored amplitude, wide: |INT32_MIN| fits.
constexpr int64_t AmplitudeMagnitude(int32_t uV)
{
    return uV < 0 ? -int64_t {uV} : int64_t {uV};
}
