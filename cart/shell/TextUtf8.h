// Byte-level UTF-8 checks for texts read from files.
#pragma once

#include <cstddef>

// True when the bytes form well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsValidUtf8(const char* text, size_t length);

// The longest prefix of at most maxLength bytes that does not split a
// character. Text that is not UTF-8 is cut at maxLength as bytes.
size_t Utf8CutLength(const char* text, size_t length, size_t maxLength);
