/*
 * Builds the longer text in a copy and assigns it after the length check, so a refusal leaves the
 * caller's text unchanged.
 */
#include "workstation/report/TermSelection.h"

namespace {

size_t CountChars(const std::string& text)
{
    size_t count = 0;
    for (unsigned char c : text) {
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

bool EndsWithLineEnd(const std::string& text)
{
    return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
}

} // namespace

bool AppendSelectedTerms(std::string& text, const std::string& terms, size_t limit)
{
    if (terms.empty()) {
        return false;
    }
    std::string edited = text;
    if (!edited.empty() && !EndsWithLineEnd(edited)) {
        edited += "\r\n";
    }
    const size_t termChars = CountChars(terms);
    // Testing termChars first keeps the subtraction from wrapping. With limit 1000 and 10 term
    // characters, edited may hold 989 at most.
    if (termChars >= limit || CountChars(edited) >= limit - termChars) {
        return false;
    }
    text = edited + terms;
    return true;
}
