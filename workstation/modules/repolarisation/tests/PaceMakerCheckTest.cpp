/*
 * Changes one valid set of pacemaker settings a little per case and checks which field
 * CheckPaceMakerParams reports first, and with which message key. The table covers plain ranges,
 * the order of the cycle limits, the length of the month and dates after a fixed today. A failed
 * range has no key and gives its limits instead, which the end of the test checks for the pulse
 * width.
 */
#include "workstation/modules/repolarisation/PaceMakerCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The defaults, implanted 10 March 2020.
PaceMakerParams Valid()
{
    // The implant date is set to a past day that exists, so a case starts without a fault and what
    // is reported comes from its own change.
    PaceMakerParams p = PaceMakerParams::Defaults();
    p.m_nImplantYear = 2020;
    p.m_nImplantMonth = 3;
    p.m_nImplantDay = 10;
    return p;
}

} // namespace

// Where two fields are wrong, the one checked first is reported: AV delay -1 together with day 40
// gives the AV delay.
TEST(PaceMakerCheck, EveryFieldIsCheckedInTheDialogsOrder)
{
    // A fixed date keeps the future cases stable. Year, month and day are compared in turn, so
    // 2025 is blamed on the year, June 2024 on the month and 16 May on the day, while 15 May
    // itself passes.
    const CalendarDate today {2024, 5, 15};
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(PaceMakerParams&);
        PaceMakerField field;
        const char* key; // nullptr: a range
    };
    using F = PaceMakerField;
    // The February rows follow the Gregorian rule: 1900 is no leap year, being divisible by 100
    // but not by 400, and 2000 is one. 29 February in a common year and 30 February in a leap year
    // have different keys.
    const Case cases[] = {
        {"the defaults", [](PaceMakerParams&) {}, F::None, nullptr},
        {"AV delay 301", [](PaceMakerParams& p) { p.m_nAVDelay_ms = 301; }, F::AVDelay, nullptr},
        {"AV delay 0", [](PaceMakerParams& p) { p.m_nAVDelay_ms = 0; }, F::None, nullptr},
        {"day 0", [](PaceMakerParams& p) { p.m_nImplantDay = 0; }, F::Day, nullptr},
        {"month 13", [](PaceMakerParams& p) { p.m_nImplantMonth = 13; }, F::Month, nullptr},
        {"pulse width 11", [](PaceMakerParams& p) { p.m_nPulseWidth_ms = 11; }, F::PulseWidth, nullptr},
        {"atrial upper 299", [](PaceMakerParams& p) { p.m_nAtrialUpper_ms = 299; }, F::AtrialUpper, nullptr},
        {"atrial lower 1501", [](PaceMakerParams& p) { p.m_nAtrialLower_ms = 1501; }, F::AtrialLower, nullptr},
        {"mode of 6", [](PaceMakerParams& p) { std::memcpy(p.m_szMode, "ABCDEF", 6); }, F::Mode, nullptr},
        {"ventricular lower 299", [](PaceMakerParams& p) { p.m_nVentricularLower_ms = 299; }, F::VentricularLower,
         nullptr},
        {"year 1899", [](PaceMakerParams& p) { p.m_nImplantYear = 1899; }, F::Year, nullptr},
        {"AV and day both wrong: the first", [](PaceMakerParams& p) { p.m_nAVDelay_ms = -1, p.m_nImplantDay = 40; },
         F::AVDelay, nullptr},
        // The upper limit (the shortest cycle) above the lower one.
        {"atrial upper above lower", [](PaceMakerParams& p) { p.m_nAtrialUpper_ms = 1001; }, F::AtrialUpper,
         "IDS_TXT_PM_CYCLE_ORDER"},
        {"ventricular upper above lower",
         [](PaceMakerParams& p) { p.m_nVentricularUpper_ms = 900, p.m_nVentricularLower_ms = 800; },
         F::VentricularUpper, "IDS_TXT_PM_CYCLE_ORDER"},
        {"limits equal", [](PaceMakerParams& p) { p.m_nVentricularUpper_ms = p.m_nVentricularLower_ms = 800; }, F::None,
         nullptr},
        {"29 February 2023",
         [](PaceMakerParams& p) { p.m_nImplantYear = 2023, p.m_nImplantMonth = 2, p.m_nImplantDay = 29; }, F::Day,
         "IDS_TXT_451"},
        {"29 February 1900",
         [](PaceMakerParams& p) { p.m_nImplantYear = 1900, p.m_nImplantMonth = 2, p.m_nImplantDay = 29; }, F::Day,
         "IDS_TXT_451"},
        {"29 February 2000",
         [](PaceMakerParams& p) { p.m_nImplantYear = 2000, p.m_nImplantMonth = 2, p.m_nImplantDay = 29; }, F::None,
         nullptr},
        {"30 February 2024",
         [](PaceMakerParams& p) { p.m_nImplantYear = 2024, p.m_nImplantMonth = 2, p.m_nImplantDay = 30; }, F::Day,
         "IDS_TXT_452"},
        {"31 April", [](PaceMakerParams& p) { p.m_nImplantMonth = 4, p.m_nImplantDay = 31; }, F::Day, "IDS_TXT_453"},
        {"31 May", [](PaceMakerParams& p) { p.m_nImplantMonth = 5, p.m_nImplantDay = 31; }, F::None, nullptr},
        {"next year", [](PaceMakerParams& p) { p.m_nImplantYear = 2025; }, F::Year, "IDS_TXT_454"},
        {"next month", [](PaceMakerParams& p) { p.m_nImplantYear = 2024, p.m_nImplantMonth = 6; }, F::Month,
         "IDS_TXT_457"},
        {"tomorrow", [](PaceMakerParams& p) { p.m_nImplantYear = 2024, p.m_nImplantMonth = 5, p.m_nImplantDay = 16; },
         F::Day, "IDS_TXT_458"},
        {"today", [](PaceMakerParams& p) { p.m_nImplantYear = 2024, p.m_nImplantMonth = 5, p.m_nImplantDay = 15; },
         F::None, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one change from reaching the next.
        PaceMakerParams p = Valid();
        c.change(p);
        const PaceMakerCheck check = CheckPaceMakerParams(p, today);
        EXPECT_EQ(check.field, c.field) << c.what;
        EXPECT_EQ(check.Ok(), c.field == F::None) << c.what;
        // A null key is turned into empty text first, because a std::string must not be made from
        // a null pointer.
        EXPECT_EQ(std::string(check.messageKey ? check.messageKey : ""), std::string(c.key ? c.key : "")) << c.what;
    }
    // A range failure names its range.
    PaceMakerParams p = Valid();
    // One below the smallest width allowed; the table tries 11, one above the largest.
    p.m_nPulseWidth_ms = 0;
    const PaceMakerCheck width = CheckPaceMakerParams(p, today);
    EXPECT_EQ(width.min, 1);
    EXPECT_EQ(width.max, 10);
}
