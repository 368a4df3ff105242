/*
 * Formats times from template patterns within fixed limits, reads the local clock and replaces
 * substrings in place.
 */
#include "workstation/report/ReportPlaceholders.h"

#include "platform/TextEncoding.h"

#include <vector>

std::string FormatTimeBounded(const std::string& pattern, const std::tm& time)
{
    if (pattern.empty()) {
        return {};
    }
    const std::string bounded = TruncateUtf8(pattern, kMaxTimePatternBytes);
    std::vector<char> buffer(kMaxTimeTextBytes + 1, '\0');
    // strftime returns 0 when the result does not fit and leaves the buffer contents undefined, so
    // the text is built from length.
    const size_t length = std::strftime(buffer.data(), buffer.size(), bounded.c_str(), &time);
    return std::string(buffer.data(), length);
}

std::tm LocalTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    return local;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty()) {
        return;
    }
    // The search resumes behind the inserted text; otherwise a replacement containing from would
    // loop forever.
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}
