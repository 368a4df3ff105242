/*
 * Converts between clock time, the SYSTEMTIME block and SQL date text, and does the calendar
 * arithmetic these need. The month lengths rest on the leap year rule, and both validation and day
 * numbers rest on the month lengths. Parsing goes through all of them: it reads the digits,
 * validates the block, then works out the day of week.
 */
#include "platform/SystemTime.h"

#include <cstdio>
#include <ctime>
#include <sys/time.h>

SYSTEMTIME LocalSystemTime(time_t seconds)
{
    std::tm local {};
    localtime_r(&seconds, &local);
    SYSTEMTIME time {};
    // The C library counts years from 1900 and months from 0, the block from 1 for January.
    time.wYear = static_cast<uint16_t>(local.tm_year + 1900);
    time.wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    time.wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
    time.wDay = static_cast<uint16_t>(local.tm_mday);
    time.wHour = static_cast<uint16_t>(local.tm_hour);
    time.wMinute = static_cast<uint16_t>(local.tm_min);
    // A leap second shows as 60; the block keeps 0..59.
    time.wSecond = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    return time;
}

void GetLocalTime(SYSTEMTIME& time)
{
    timeval now {};
    gettimeofday(&now, nullptr);
    // Seconds and milliseconds come from the same clock reading. The milliseconds must be set
    // after this line, because it replaces the whole block and leaves them 0.
    time = LocalSystemTime(now.tv_sec);
    time.wMilliseconds = static_cast<uint16_t>(now.tv_usec / 1000);
}

bool IsLeapYear(int year)
{
    // Century years are leap years only when 400 divides them: 2000 is one, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && IsLeapYear(year))
        return 29;
    return days[month - 1];
}

bool IsValidSystemTime(const SYSTEMTIME& time)
{
    if (time.wYear < 1 || time.wYear > 9999)
        return false;
    // A month outside 1..12 has 0 days, so this test rejects it too. The day of week is not
    // checked.
    if (time.wDay < 1 || time.wDay > DaysInMonth(time.wYear, time.wMonth))
        return false;
    return time.wHour < 24 && time.wMinute < 60 && time.wSecond < 60 && time.wMilliseconds < 1000;
}

int64_t DayNumber(int year, int month, int day)
{
    // Days before the year, then before the month, then the day itself.
    const int64_t y = year - 1;
    // For 2024-03-01, y is 2023 and the sum is 738395 + 505 - 20 + 5 = 738885; January and
    // February add 60, which makes day number 738945. DayOfWeek then takes 738946 % 7 = 5, a
    // Friday.
    int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
    for (int m = 1; m < month; ++m)
        days += DaysInMonth(year, m);
    return days + day - 1;
}

int DayOfWeek(int year, int month, int day)
{
    // 0001-01-01 was a Monday.
    return static_cast<int>((DayNumber(year, month, day) + 1) % 7);
}

std::string FormatSqlDateTime(const SYSTEMTIME& time)
{
    // Six values of at most five digits and five separators come to 35 characters, so even an
    // out-of-range block fits.
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", time.wYear, time.wMonth, time.wDay, time.wHour,
                  time.wMinute, time.wSecond);
    return text;
}

namespace {

// Reads exactly `count` decimal digits at `pos`; false when one is missing.
bool ReadDigits(const std::string& text, size_t pos, size_t count, int& value)
{
    if (pos + count > text.size())
        return false;
    value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

bool ParseSqlDateTime(const std::string& text, SYSTEMTIME& time)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
    // The length test must stay ahead of text[4] and text[7], since ReadDigits vouches only for
    // the characters it reads itself.
    if (!ReadDigits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !ReadDigits(text, 5, 2, month) ||
        text[7] != '-' || !ReadDigits(text, 8, 2, day))
        return false;
    size_t pos = 10;
    if (pos < text.size()) {
        if ((text[pos] != ' ' && text[pos] != 'T') || !ReadDigits(text, pos + 1, 2, hour) || pos + 3 >= text.size() ||
            text[pos + 3] != ':' || !ReadDigits(text, pos + 4, 2, minute))
            return false;
        // The position is now 16, just past the minutes; text ending here leaves the seconds 0.
        pos += 6;
        if (pos < text.size()) {
            if (text[pos] != ':' || !ReadDigits(text, pos + 1, 2, second))
                return false;
            pos += 3;
            if (pos < text.size()) {
                if (text[pos] != '.')
                    return false;
                // Fractions of any length: keep milliseconds.
                size_t digits = 0;
                for (size_t i = pos + 1; i < text.size(); ++i, ++digits) {
                    if (text[i] < '0' || text[i] > '9')
                        return false;
                    // Digits after the third are checked but dropped, without rounding: .1239
                    // gives 123.
                    if (digits < 3)
                        millis = millis * 10 + (text[i] - '0');
                }
                if (digits == 0)
                    return false;
                // Short fractions are scaled up to thousandths: .5 becomes 50, then 500.
                for (; digits < 3; ++digits)
                    millis *= 10;
            }
        }
    }
    SYSTEMTIME parsed;
    parsed.wYear = static_cast<uint16_t>(year);
    parsed.wMonth = static_cast<uint16_t>(month);
    parsed.wDay = static_cast<uint16_t>(day);
    parsed.wHour = static_cast<uint16_t>(hour);
    parsed.wMinute = static_cast<uint16_t>(minute);
    parsed.wSecond = static_cast<uint16_t>(second);
    parsed.wMilliseconds = static_cast<uint16_t>(millis);
    // The digits alone allow values such as month 13 or second 60; they are refused here, before
    // the caller's block is touched.
    if (!IsValidSystemTime(parsed))
        return false;
    parsed.wDayOfWeek = static_cast<uint16_t>(DayOfWeek(year, month, day));
    time = parsed;
    return true;
}
