#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The date-time block of the case record and the database kit: eight 16-bit
// values as the workstation's files and records have always carried them.
struct SYSTEMTIME {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// Fills the block with the current local time, day of week included.
void GetLocalTime(SYSTEMTIME& time);

// The block of a moment given in seconds since the epoch, in local time
// (milliseconds 0).
SYSTEMTIME LocalSystemTime(time_t seconds);

// True when year, month and day name a day of the proleptic Gregorian
// calendar (years 1 to 9999) and the time of day is in range.
bool IsValidSystemTime(const SYSTEMTIME& time);

// True for a leap year of the Gregorian calendar.
bool IsLeapYear(int year);

// Days in the month, 0 for a month outside 1..12.
int DaysInMonth(int year, int month);

// Day of week (0 = Sunday) of a valid date.
int DayOfWeek(int year, int month, int day);

// Days since 0001-01-01 of a valid date (day number, for differences).
int64_t DayNumber(int year, int month, int day);

// The block as "YYYY-MM-DD HH:MM:SS", the form the case database stores.
std::string FormatSqlDateTime(const SYSTEMTIME& time);

// Parses "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" (a 'T' may stand for the
// blank). Result: true and the block filled (day of week set) when the text
// is such a date and the date is valid; false and the block untouched
// otherwise.
bool ParseSqlDateTime(const std::string& text, SYSTEMTIME& time);
