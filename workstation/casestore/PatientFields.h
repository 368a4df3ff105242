#pragma once

#include "platform/SystemTime.h"
#include "workstation/casestore/CaseInfo.h"

#include <string>

// The rules of the new-case page's patient fields, kept apart from the
// window so that typing, recall and OK all apply the same ones.

// Result: true for an age the age field accepts: digits only, at most 199,
// and a zero value only as "0" or "00". An empty text is refused.
bool IsAcceptedAgeText(const std::string& text);

// The largest age in days as of `today`: 365 when a 29 February lies in the
// past 365 days (the day of the month 365 days back differs), else 364.
int MaxAgeDays(const SYSTEMTIME& today);

// Result: true for an age in days the field accepts: digits only, at most
// MaxAgeDays, and zero only as "0". An empty text is refused.
bool IsAcceptedAgeDaysText(const std::string& text, const SYSTEMTIME& today);

// The birthday that an age of `years` and `days` gives as of `today`: the
// date `days` days back, `years` years earlier, 29 February becoming 28
// February in a year without it; time of day 0.
SYSTEMTIME BirthdayFromAge(int years, int days, const SYSTEMTIME& today);

// Result: true when the text holds none of \ / : * ? " < > |, the
// characters a file name may not hold.
bool IsAcceptedCaseNumberText(const std::string& text);

// The first patient field that OK must refuse, so that the dialog stays
// open on it and no later field is taken stale.
enum class PatientField { None, Age, AgeDays };

// Checks the age and, when given, the age in days (empty texts pass: no age
// given). Result: the first refused field, or None.
PatientField FirstRefusedPatientField(const CASE_INFO& record, const SYSTEMTIME& today);
