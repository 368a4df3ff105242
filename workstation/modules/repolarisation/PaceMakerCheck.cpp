/*
 * Validates typed pacemaker settings and reports the first failure as a field, its permitted range
 * and, for failures other than a plain range, a message key. A table covers the single-field
 * ranges first; the checks between fields and against today's date follow and rely on those ranges
 * having passed.
 */
#include "workstation/modules/repolarisation/PaceMakerCheck.h"

#include <cstring>

namespace {

constexpr int kMaxAVDelay_ms = 300;
constexpr int kMinCycle_ms = 300;
constexpr int kMaxCycle_ms = 1500;
constexpr int kMaxPulseWidth_ms = 10;
constexpr int kMaxModeChars = 5;
constexpr int kMaxTypeChars = 10;

// Century years count only when divisible by 400: 2000 is a leap year, 1900 is not.
bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Stops at the array size, so a text that fills its array without a terminator is not read past
// its end.
int TextLength(const char* text, size_t size)
{
    return static_cast<int>(strnlen(text, size));
}

} // namespace

PaceMakerCheck CheckPaceMakerParams(const PaceMakerParams& p, const CalendarDate& today)
{
    struct Range {
        PaceMakerField field;
        int value, min, max;
    };
    // The order of the rows decides which field is reported when several are out of range. For the
    // two texts the value compared is the length.
    const Range ranges[] = {
        {PaceMakerField::AVDelay, p.m_nAVDelay_ms, 0, kMaxAVDelay_ms},
        {PaceMakerField::Day, p.m_nImplantDay, 1, 31},
        {PaceMakerField::Month, p.m_nImplantMonth, 1, 12},
        {PaceMakerField::PulseWidth, p.m_nPulseWidth_ms, 1, kMaxPulseWidth_ms},
        {PaceMakerField::AtrialUpper, p.m_nAtrialUpper_ms, kMinCycle_ms, kMaxCycle_ms},
        {PaceMakerField::AtrialLower, p.m_nAtrialLower_ms, kMinCycle_ms, kMaxCycle_ms},
        {PaceMakerField::Mode, TextLength(p.m_szMode, sizeof p.m_szMode), 0, kMaxModeChars},
        {PaceMakerField::Type, TextLength(p.m_szType, sizeof p.m_szType), 0, kMaxTypeChars},
        {PaceMakerField::VentricularUpper, p.m_nVentricularUpper_ms, kMinCycle_ms, kMaxCycle_ms},
        {PaceMakerField::VentricularLower, p.m_nVentricularLower_ms, kMinCycle_ms, kMaxCycle_ms},
        {PaceMakerField::Year, p.m_nImplantYear, kPaceMakerEarliestYear, kPaceMakerLatestYear},
    };
    for (const Range& r : ranges)
        if (r.value < r.min || r.value > r.max)
            return {r.field, r.min, r.max, nullptr};

    // The upper rate limit is the shortest cycle: above the lower limit's
    // cycle the two would swap meaning.
    if (p.m_nAtrialUpper_ms > p.m_nAtrialLower_ms)
        return {PaceMakerField::AtrialUpper, kMinCycle_ms, p.m_nAtrialLower_ms, "IDS_TXT_PM_CYCLE_ORDER"};
    // An upper limit of 1000 ms with a lower limit of 600 ms fails here, and the range returned is
    // 300 to 600. Equal limits pass.
    if (p.m_nVentricularUpper_ms > p.m_nVentricularLower_ms)
        return {PaceMakerField::VentricularUpper, kMinCycle_ms, p.m_nVentricularLower_ms, "IDS_TXT_PM_CYCLE_ORDER"};

    // Both are already within 1 to 12 and 1 to 31, so only the shorter months need a test.
    const int month = p.m_nImplantMonth;
    const int day = p.m_nImplantDay;
    if (month == 2 && day > (IsLeapYear(p.m_nImplantYear) ? 29 : 28))
        return {PaceMakerField::Day, 1, IsLeapYear(p.m_nImplantYear) ? 29 : 28,
                IsLeapYear(p.m_nImplantYear) ? "IDS_TXT_452" : "IDS_TXT_451"};
    if ((month == 4 || month == 6 || month == 9 || month == 11) && day > 30)
        return {PaceMakerField::Day, 1, 30, "IDS_TXT_453"};

    // Year, month and day are compared in turn, each only when the larger units equal today's; an
    // implant date of today passes.
    if (p.m_nImplantYear > today.year)
        return {PaceMakerField::Year, kPaceMakerEarliestYear, today.year, "IDS_TXT_454"};
    if (p.m_nImplantYear == today.year && month > today.month)
        return {PaceMakerField::Month, 1, today.month, "IDS_TXT_457"};
    if (p.m_nImplantYear == today.year && month == today.month && day > today.day)
        return {PaceMakerField::Day, 1, today.day, "IDS_TXT_458"};
    return {};
}
