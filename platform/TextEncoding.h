#pragma once

// Text encodings at the program's boundaries. Text inside the program is
// UTF-8; files from carts and other makers' machines may be GBK/GB2312 or a
// single-byte Windows code page, and are converted where they are read or
// written, through glibc iconv.

#include <cstddef>
#include <string>
#include <string_view>

// iconv names of the encodings the files use.
inline constexpr const char* kUtf8 = "UTF-8";
inline constexpr const char* kGbk = "GBK"; // a superset of GB2312: read GB2312 files as GBK

// Result: the iconv name of a Windows code page number (936 "GBK", 1251
// "CP1251", 65001 "UTF-8" ...); nullptr for a code page we do not know.
const char* CodePageName(int codePage);

// Strict conversion.
// Results: true with out holding the converted text; false, with out empty,
// when the text holds a sequence invalid in `from` or a character that `to`
// cannot hold, or when iconv does not know either encoding.
bool ConvertText(std::string_view text, const char* from, const char* to, std::string& out);

// Lenient conversion for text from outside that must be shown anyway: a byte
// that is invalid in `from`, or a character `to` cannot hold, becomes one
// replacement character (U+FFFD in UTF-8, '?' otherwise). Results: the
// converted text; empty when iconv does not know either encoding.
std::string ConvertTextLenient(std::string_view text, const char* from, const char* to);

// Lenient shorthands.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
// Results: the converted text; the text unchanged when the code page is unknown.
std::string CodePageToUtf8(std::string_view text, int codePage);
std::string Utf8ToCodePage(std::string_view utf8, int codePage);

// Result: c in lower case when it is an ASCII capital, else c unchanged.
char ToLowerAscii(char c);
// Result: true when a and b differ at most in the letter case of ASCII letters
// (how Windows compares profile, registry and file names we keep).
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// Result: true when text is well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Cuts that never split a character. A byte that does not begin a valid
// character counts as a character of its own, so the cut always advances.
// Results: the length of the longest prefix of text of at most maxBytes
// bytes that ends on a character boundary.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes);
std::size_t GbkPrefixLength(std::string_view text, std::size_t maxBytes);
// Results: that prefix.
std::string TruncateUtf8(std::string_view text, std::size_t maxBytes);
std::string TruncateGbk(std::string_view text, std::size_t maxBytes);
