/*
 * Checks a patient's age, age-in-days and case-number texts and turns an age into a birthday. The
 * two age checks parse their digits through one helper whose -1 marks a bad text, and whatever is
 * counted in days walks the calendar back through DaysBefore. FirstRefusedPatientField applies the
 * age checks to a record; nothing is stored between calls.
 */
#include "workstation/casestore/PatientFields.h"

namespace {

// The value of a text of digits only, capped so that long texts cannot
// overflow; -1 for an empty text or any other character.
long DigitsValue(const std::string& text)
{
    if (text.empty())
        return -1;
    long value = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9')
            return -1;
        // From 100000 on, further digits are checked but not added, so the value stays below
        // 1000000 and still exceeds both age limits.
        if (value < 100000)
            value = value * 10 + (digit - '0');
    }
    return value;
}

SYSTEMTIME DaysBefore(const SYSTEMTIME& today, int days)
{
    SYSTEMTIME date {};
    int year = today.wYear;
    int month = today.wMonth;
    int day = today.wDay;
    for (int i = 0; i < days; ++i) {
        if (--day < 1) {
            if (--month < 1) {
                month = 12;
                --year;
            }
            day = DaysInMonth(year, month);
        }
    }
    date.wYear = static_cast<uint16_t>(year);
    date.wMonth = static_cast<uint16_t>(month);
    date.wDay = static_cast<uint16_t>(day);
    return date;
}

} // namespace

bool IsAcceptedAgeText(const std::string& text)
{
    const long value = DigitsValue(text);
    if (value < 0 || value > 199)
        return false;
    // Only zero is limited in its spelling: "000" is refused here, while "007" passes as 7.
    return value != 0 || text == "0" || text == "00";
}

int MaxAgeDays(const SYSTEMTIME& today)
{
    // On 1 March 2024 the walk ends on 2 March 2023, giving 365; on 1 March 2023 it ends on 1
    // March 2022, giving 364.
    return DaysBefore(today, 365).wDay != today.wDay ? 365 : 364;
}

bool IsAcceptedAgeDaysText(const std::string& text, const SYSTEMTIME& today)
{
    const long value = DigitsValue(text);
    if (value < 0 || value > MaxAgeDays(today))
        return false;
    return value != 0 || text == "0";
}

SYSTEMTIME BirthdayFromAge(int years, int days, const SYSTEMTIME& today)
{
    SYSTEMTIME birthday = DaysBefore(today, days < 0 ? 0 : days);
    const int year = birthday.wYear - years;
    birthday.wYear = static_cast<uint16_t>(year);
    // One year and 0 days before 29 February 2024 would be 29 February 2023, which does not exist.
    if (birthday.wMonth == 2 && birthday.wDay == 29 && !IsLeapYear(year))
        birthday.wDay = 28;
    birthday.wDayOfWeek = static_cast<uint16_t>(DayOfWeek(year, birthday.wMonth, birthday.wDay));
    return birthday;
}

bool IsAcceptedCaseNumberText(const std::string& text)
{
    return text.find_first_of("\\/:*?\"<>|") == std::string::npos;
}

PatientField FirstRefusedPatientField(const CASE_INFO& record, const SYSTEMTIME& today)
{
    if (!record.CaseAge.empty() && !IsAcceptedAgeText(record.CaseAge))
        return PatientField::Age;
    if (!record.CaseAgeDay.empty() && !IsAcceptedAgeDaysText(record.CaseAgeDay, today))
        return PatientField::AgeDays;
    return PatientField::None;
}
