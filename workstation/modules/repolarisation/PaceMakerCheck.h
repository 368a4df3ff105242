// The checks of the pacemaker parameter dialog, made on the values the user
// typed before pacepm.kdx is written: each field's range, the order of the
// cycle limits and the implant date. The dialog moves the values in, shows
// the message of the first field that fails and puts the focus on it.
#pragma once

#include "workstation/modules/repolarisation/CCalcPMEcg.h"

enum class PaceMakerField {
    None,
    AVDelay,
    Day,
    Month,
    Year,
    PulseWidth,
    AtrialUpper,
    AtrialLower,
    VentricularUpper,
    VentricularLower,
    Mode,
    Type,
};

// What is wrong, if anything. A range failure names the range (the dialog
// says "between min and max", or "at most max characters" for the texts);
// the other failures name the language key of their message.
struct PaceMakerCheck {
    PaceMakerField field = PaceMakerField::None;
    int min = 0;
    int max = 0;
    const char* messageKey = nullptr;

    bool Ok() const { return field == PaceMakerField::None; }
};

inline constexpr int kPaceMakerEarliestYear = 1900;
inline constexpr int kPaceMakerLatestYear = 9999; // four digits; the date check refuses the future

// The checks in the dialog's order: the ranges of AV delay (0 ... 300 ms),
// day (1 ... 31), month (1 ... 12), pulse width (1 ... 10 ms), the atrial
// limits (300 ... 1500 ms), the mode (5 characters) and type (10
// characters), the ventricular limits (300 ... 1500 ms) and the year
// (four digits from kPaceMakerEarliestYear); then the order of each channel's
// limits (the upper limit, the shortest cycle, never longer than the lower
// one: "IDS_TXT_PM_CYCLE_ORDER" on the upper field); then the day against
// its month (29 February only in a leap year: "IDS_TXT_451", "IDS_TXT_452";
// day 31 in April, June, September, November: "IDS_TXT_453"); then the date
// against today (a later year "IDS_TXT_454", a later month of this year
// "IDS_TXT_457", a later day of this month "IDS_TXT_458").
// Results: the first failure; Ok() when everything passes.
PaceMakerCheck CheckPaceMakerParams(const PaceMakerParams& params, const CalendarDate& today);
