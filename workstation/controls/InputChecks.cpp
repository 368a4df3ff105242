/*
 * Judges typed numbers and file names as plain strings, so the checks work apart from any control.
 */
#include "workstation/controls/InputChecks.h"

#include "workstation/core/FileUtils.h"

#include <algorithm>
#include <cstring>
#include <limits>

bool IsDigitsOnly(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

NumberCheck CheckNumberText(const std::string& text, const NumberRange& range)
{
    if (text.empty())
        return NumberCheck::Empty;
    // Comes before the sum, which relies on each character being a digit.
    if (!IsDigitsOnly(text))
        return NumberCheck::NotDigits;
    if (!range.Active())
        return NumberCheck::Ok;
    // Digits are summed with a stop past the int range, so a long string
    // cannot wrap into the range.
    long long value = 0;
    for (char c : text) {
        value = value * 10 + (c - '0');
        // Checked after each digit, so value stays far below the long long limit however long the
        // text is.
        if (value > std::numeric_limits<int>::max())
            return NumberCheck::OutOfRange;
    }
    return value >= range.minimum && value <= range.maximum ? NumberCheck::Ok : NumberCheck::OutOfRange;
}

bool IsForbiddenFileNameChar(int character)
{
    // strchr also finds the terminating null, so without the first test character 0 would count as
    // forbidden.
    return character > 0 && character < 0x80 && std::strchr("\\/:*?\"<>|", character) != nullptr;
}

std::string WithoutForbiddenFileNameChars(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (!IsForbiddenFileNameChar(static_cast<unsigned char>(c)))
            out += c;
    return out;
}

bool IsAcceptableFileName(const std::string& text)
{
    if (!IsPlainFileName(text) || text.front() == '.')
        return false;
    return std::none_of(text.begin(), text.end(), [](char c) {
        // Bytes of multi-byte UTF-8 characters can be negative as plain char and would then pass
        // for control characters below 0x20.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || IsForbiddenFileNameChar(u);
    });
}
