// The "Date And Time" dialog: month list, year field, a month calendar for
// the day and hour, minute and second fields that follow the running clock
// until the user changes one. OK sets the system clock (SystemClock.h).
#pragma once

#include "cart/gui/Gui.h"

#include <ctime>

inline constexpr int IDC_DATE_MONTH = 1793;
inline constexpr int IDC_DATE_YEAR = 1794;
inline constexpr int IDC_DATE_CALENDAR = 1795;
inline constexpr int IDC_DATE_HOUR = 1796;
inline constexpr int IDC_DATE_MINUTE = 1797;
inline constexpr int IDC_DATE_SECOND = 1798;
inline constexpr int IDC_DATE_DEFAULT = 1799;
inline constexpr int IDC_DATE_OK = 1800;
inline constexpr int IDC_DATE_CANCEL = 1801;

// The calendar's place in the dialog and its cells.
inline constexpr int kCalendarX = 26;
inline constexpr int kCalendarY = 90;
inline constexpr int kCalendarHeader = 42;
inline constexpr int kCalendarCellW = 62;
inline constexpr int kCalendarCellH = 42;

int ShowDateTimeDialog(HWND owner);

// Weekday (0 Sunday .. 6 Saturday) of day 1 of month (1..12) of year; -1
// for a year before 1902 or a month outside 1..12.
int GetFirstWeekday(int year, int month);
// Days of month (1..12) of year by the Gregorian leap-year rule.
int DaysInMonth(int year, int month);
// The day a calendar touch at (x, y) (calendar coordinates) picks; 0 or less
// when it hits no day.
int CalendarDayAt(int x, int y, int firstWeekday, int daysInMonth);
// The time OK sets: the fields' hour, minute, second and the state's day
// (cut to the month's length), month (0..11) and year. Results: -1 when
// mktime rejects it.
time_t DateTimeToSet(int year, int month0, int day, int hour, int minute, int second);
