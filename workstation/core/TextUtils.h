#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Small text helpers shared by the report template parsers, the report
// elements and the XML interchange code.

// Base64 of RFC 4648 section 4 (standard alphabet, "=" fill).
//
// Results: the encoded length, 4 x ceil(length / 3); -1 for null data or a
// negative length. With `out` it also writes the characters and a closing
// 0 byte, so `out` must hold the returned length + 1 bytes.
int Base64Encode(const uint8_t* data, int length, char* out);

// Results: the number of decoded bytes; -1 for null text or a negative
// length; -2 for text that is not Base64. Leading TAB and blanks and
// trailing TAB, blank, CR and LF are accepted; white space or line ends
// between groups are not. Without `out` only the framing is checked and the
// upper bound (length / 4) x 3 of the trimmed text is returned; `out` must
// hold that many bytes.
int Base64Decode(const char* text, int length, uint8_t* out);

// Removes every occurrence of `part` from `text`.
// Results: the number of occurrences removed (0 for an empty part).
int RemoveSubstring(std::string& text, const std::string& part);

// Appends the non-empty lines of `text` to `lines` (not emptied first);
// carriage returns are dropped, lines end at line feeds.
void SplitIntoLines(const std::string& text, std::vector<std::string>& lines);
