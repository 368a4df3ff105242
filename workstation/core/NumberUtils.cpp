/*
 * Converts between numbers and text and finds common divisors, each function standing on its own.
 * The conversions to int saturate at the ends of the range, and they do so by checking in a wider
 * type before narrowing.
 */
#include "workstation/core/NumberUtils.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>

int RoundToInt(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value); // halves go away from zero
    // The range is tested on the double because casting one outside the int range is undefined
    // behaviour.
    if (rounded >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (rounded <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(rounded);
}

int LeadingInt(const std::string& text)
{
    constexpr std::string_view kBlanks = " \t\n\v\f\r";
    size_t i = 0;
    while (i < text.size() && kBlanks.find(text[i]) != std::string_view::npos)
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        // Holding the value at INT_MAX + 1 stops a long run of digits from overflowing, yet still
        // lets "-2147483648" reach INT_MIN exactly.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
        ++i;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

std::string IntToText(int value)
{
    return std::to_string(value);
}

std::string DoubleToText(double value, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > 60)
        decimals = 60;
    // Large enough for any double in fixed notation with 60 decimals.
    char buffer[400];
    // The largest double has 309 digits before the point; sign, point and 60 decimals bring that
    // to 371 characters.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return std::string();
    return std::string(buffer, result.ptr);
}

std::uint32_t Gcd(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t result = a > b ? a : b;
    std::uint32_t divisor = a > b ? b : a;
    // Gcd(12, 18) steps through (18, 12), (12, 6) and (6, 0), giving 6.
    while (divisor != 0) {
        const std::uint32_t rest = result % divisor;
        result = divisor;
        divisor = rest;
    }
    return result;
}
