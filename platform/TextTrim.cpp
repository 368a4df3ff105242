/*
 * Copies what lies between the first and last non-blank; empty or all-blank text gives an empty
 * string.
 */
#include "platform/TextTrim.h"

std::string TrimBlanks(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}
