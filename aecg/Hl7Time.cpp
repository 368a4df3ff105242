/*
 * Judges whether a written time stamp names a real date and time, field by field from the year
 * down, and returns the first thing wrong or an empty string.
 */
#include "aecg/Hl7Time.h"

#include <algorithm>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string WhyNoTime(std::string_view written)
{
    size_t k = 0;
    while (k < written.size() && IsDigit(written[k]))
        ++k;
    // Only whole fields pass: 8 digits reach the day, while 7 or 15 are refused.
    if (k < 4 || k > 14 || k % 2 != 0)
        return "it is no time stamp (YYYYMMDDhhmmss, given to the year, month, day, hour, minute or second)";
    const auto field = [&](size_t at, size_t n) {
        int value = 0;
        for (size_t i = at; i < at + n; ++i)
            value = value * 10 + (written[i] - '0');
        return value;
    };
    const int year = field(0, 4);
    // A field not written takes its lowest valid value, so the checks below pass it.
    const int month = k >= 6 ? field(4, 2) : 1;
    if (month < 1 || month > 12)
        return "its month is " + std::to_string(month);
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year and 1900 is not. "20240229" passes; "20230229" gives day 29 of a month
    // of 28.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (const int day = k >= 8 ? field(6, 2) : 1; day < 1 || day > days)
        return "its day is " + std::to_string(day) + " of a month of " + std::to_string(days);
    if (const int hour = k >= 10 ? field(8, 2) : 0; hour > 23)
        return "its hour is " + std::to_string(hour);
    if (const int minute = k >= 12 ? field(10, 2) : 0; minute > 59)
        return "its minute is " + std::to_string(minute);
    if (const int second = k >= 14 ? field(12, 2) : 0; second > 59)
        return "its second is " + std::to_string(second);
    if (k < written.size() && written[k] == '.') {
        ++k;
        while (k < written.size() && IsDigit(written[k]))
            ++k;
    }
    const std::string_view rest = written.substr(k);
    const bool zoned =
        rest.size() == 5 && (rest[0] == '+' || rest[0] == '-') && std::all_of(rest.begin() + 1, rest.end(), IsDigit);
    // Offsets up to 14 hours and 59 minutes pass: "+0530" reads as 5 and 30, while "+1500" is
    // refused.
    if (zoned && ((rest[1] - '0') * 10 + (rest[2] - '0') > 14 || (rest[3] - '0') * 10 + (rest[4] - '0') > 59))
        return "its zone " + std::string(rest) + " is no offset from UTC";
    return {};
}
