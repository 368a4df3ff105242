#pragma once

// Date and time texts of report placeholders. Formatting from a template
// pattern is bounded: the pattern and the result are limited in length, so
// no template can overrun a buffer.

#include <ctime>
#include <string>

// Maximum length of a date-time pattern taken from a template, and of the
// text it may produce.
constexpr size_t kMaxTimePatternBytes = 256;
constexpr size_t kMaxTimeTextBytes = 1024;

// Results: time formatted with pattern (strftime codes); the pattern is cut
// at kMaxTimePatternBytes; a result that would not fit kMaxTimeTextBytes,
// or an empty one, gives "".
std::string FormatTimeBounded(const std::string& pattern, const std::tm& time);

// Results: the local time now.
std::tm LocalTimeNow();

// Replaces every occurrence of from in text by to.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to);
