#pragma once

// Time stamps of HL7 (YYYYMMDDhhmmss[.fff][+HHMM]) as the aECG files write
// them: one judge of whether a stamp names a time, for the reader that
// compares them and the writers that put one in a file.

#include <string>
#include <string_view>

// Why a time stamp of HL7 names no time: "" when it names one (its date
// and time to the year, month, day, hour, minute or second, each field in
// its range, then a fraction and a zone +HHMM or -HHMM when given); else
// what is wrong, to follow "names no time: ". A time that names none would
// be compared as the instant it rolls into (month 13 as the next January).
std::string WhyNoTime(std::string_view written);
