/*
 * Cuts, looks up and quotes strings byte by byte, leaving UTF-8 boundaries to TruncateUtf8. The
 * functions are independent of each other and return new values without changing their input.
 */
#include "workstation/core/TextBytes.h"

#include "platform/TextEncoding.h"

std::string TruncateToBytes(const std::string& text, int maxBytes)
{
    // Also keeps a negative count from becoming a huge std::size_t in the cast below.
    if (maxBytes <= 0)
        return std::string();
    return TruncateUtf8(text, static_cast<std::size_t>(maxBytes));
}

int FindStringInArray(const std::string& text, const std::vector<std::string>& array)
{
    for (std::size_t i = 0; i < array.size(); ++i) {
        if (array[i] == text)
            return static_cast<int>(i);
    }
    return -1;
}

std::string EscapeSqlText(const std::string& text, bool doubleQuote, bool pattern)
{
    const char quote = doubleQuote ? '"' : '\'';
    std::string quoted;
    for (const char c : text) {
        quoted += c;
        if (c == quote)
            quoted += c;
    }
    if (!pattern)
        return quoted;
    std::string bracketed;
    // Brackets have to be handled before the wildcards, or the ones added around those would be
    // escaped too. With pattern set, 50% [x] ends up as 50[%] [[]x[]].
    for (const char c : quoted) {
        if (c == '[')
            bracketed += "[[]";
        else if (c == ']')
            bracketed += "[]]";
        else
            bracketed += c;
    }
    // Each of these was replaced in turn; none of their replacements holds
    // another of them, so one pass gives the same text.
    std::string escaped;
    for (const char c : bracketed) {
        switch (c) {
        case '/':
        case '%':
        case '_':
        case '*':
        case '?':
        case '^':
        case '&':
        case '!':
            escaped += '[';
            escaped += c;
            escaped += ']';
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}
