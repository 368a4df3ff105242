#pragma once
// Byte-level helpers shared by the reader, the writer and the text editors.
// A search never looks outside the span it is given; kNotFound means the
// pattern is not there.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pdfsift {

using Bytes = std::span<const unsigned char>;

inline constexpr size_t kNotFound = static_cast<size_t>(-1);

inline std::string_view AsText(Bytes bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline Bytes AsBytes(std::string_view text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Result: the first position >= from where pattern begins, or kNotFound.
size_t FindBytes(Bytes text, std::string_view pattern, size_t from = 0);

// Result: the highest position p with floor <= p <= from where pattern
// begins (and ends inside text), or kNotFound.
size_t FindBytesBackward(Bytes text, std::string_view pattern, size_t from, size_t floor);

// Space, tab, CR, LF, FF and NUL: the white space of PDF syntax.
bool IsPdfWhitespace(unsigned char c);

// Result: text without spaces, tabs, CR and LF at either end.
std::string_view TrimBlanks(std::string_view text);

// Reads a decimal number as "%d" does: leading blanks, an optional sign,
// digits, anything after them ignored.
// Results: true with value set; false when there is no digit or the number
// does not fit 32 bits (value untouched).
bool ReadDecimal(std::string_view text, int32_t& value);

// Reads a number as atoi does, but defined for every input: no digit gives
// 0, and a number beyond 32 bits is held at the nearest limit.
int32_t ReadDecimalOrZero(std::string_view text);

} // namespace pdfsift
