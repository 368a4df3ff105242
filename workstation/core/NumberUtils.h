#pragma once

// Number helpers used all over the workstation. No state, no locks.

#include <cstdint>
#include <string>

// Result: value rounded half away from zero (2.5 -> 3, -2.5 -> -3); NaN gives
// 0 and values beyond the int range give INT_MIN or INT_MAX.
int RoundToInt(double value);

// Result: value in decimal ("%d").
std::string IntToText(int value);

// Result: value with exactly `decimals` decimals ("%.<decimals>f"), always
// with '.' whatever the locale; a negative count counts as 0.
std::string DoubleToText(double value, int decimals);

// Result: the integer at the start of a text as atoi reads it in the "C"
// locale (blanks, sign, digits; 0 when there are none), clamped to the int
// range rather than wrapped.
int LeadingInt(const std::string& text);

// Result: the greatest common divisor; Gcd(a, 0) is a, Gcd(0, 0) is 0.
std::uint32_t Gcd(std::uint32_t a, std::uint32_t b);
