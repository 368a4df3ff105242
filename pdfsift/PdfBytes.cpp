/*
 * Searches byte spans in both directions, trims blanks and turns decimal text into 32-bit numbers.
 * Both number readers go through ParseSigned, which gives a sign and a capped magnitude; they
 * differ in what they do when there is no digit or the number is too large. No state is kept
 * between calls, and a trimmed text is a view into the caller's bytes.
 */
#include "pdfsift/PdfBytes.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace pdfsift {

size_t FindBytes(Bytes text, std::string_view pattern, size_t from)
{
    // The test of from comes before the subtraction, which would otherwise wrap around. An empty
    // pattern counts as not found.
    if (pattern.empty() || from > text.size() || text.size() - from < pattern.size()) {
        return kNotFound;
    }
    const void* hit = memmem(text.data() + from, text.size() - from, pattern.data(), pattern.size());
    if (hit == nullptr) {
        return kNotFound;
    }
    return static_cast<size_t>(static_cast<const unsigned char*>(hit) - text.data());
}

size_t FindBytesBackward(Bytes text, std::string_view pattern, size_t from, size_t floor)
{
    if (pattern.empty() || text.size() < pattern.size()) {
        return kNotFound;
    }
    // Moves the start back until the pattern fits: with 10 bytes of text, a 3-byte pattern and
    // from 9, the search begins at 7.
    size_t p = std::min(from, text.size() - pattern.size());
    if (p < floor) {
        return kNotFound;
    }
    for (;; --p) {
        if (std::memcmp(text.data() + p, pattern.data(), pattern.size()) == 0) {
            return p;
        }
        // Tested before the decrement, so that p cannot wrap below zero when floor is 0.
        if (p == floor) {
            return kNotFound;
        }
    }
}

bool IsPdfWhitespace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

std::string_view TrimBlanks(std::string_view text)
{
    // Narrower than IsPdfWhitespace: form feed and NUL stay in the text.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

namespace {

// Parses "[blanks][sign]digits"; the magnitude is held at limit + 1 so that
// overflow can be seen without undefined behaviour.
bool ParseSigned(std::string_view text, bool& negative, int64_t& magnitude)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n' ||
                               text[i] == '\f' || text[i] == '\v')) {
        ++i;
    }
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The cap is 2147483649, one more than the magnitude of the lowest int32_t. So "-2147483648"
    // still passes, while a longer run of digits stays out of range with either sign.
    constexpr int64_t kCap = int64_t {std::numeric_limits<int32_t>::max()} + 2;
    magnitude = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        magnitude = std::min(kCap, magnitude * 10 + (text[i] - '0'));
    }
    return any;
}

} // namespace

bool ReadDecimal(std::string_view text, int32_t& value)
{
    bool negative = false;
    int64_t magnitude = 0;
    if (!ParseSigned(text, negative, magnitude)) {
        return false;
    }
    const int64_t v = negative ? -magnitude : magnitude;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    value = static_cast<int32_t>(v);
    return true;
}

int32_t ReadDecimalOrZero(std::string_view text)
{
    bool negative = false;
    int64_t magnitude = 0;
    if (!ParseSigned(text, negative, magnitude)) {
        return 0;
    }
    const int64_t v = negative ? -magnitude : magnitude;
    if (v < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    if (v > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(v);
}

} // namespace pdfsift
