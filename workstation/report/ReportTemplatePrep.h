#pragma once

// Preparing a report template for a case before it is drawn: the paper
// from the template's first line, the "[%leads%]" placeholder, the date
// label, and the inspection of a template's lead layout and boxes.
//
// Every length and position taken from a template's text is checked before
// use: a malformed layout label fills what it can and never reads or
// writes outside its text or record.

#include "platform/SystemTime.h"

#include <string>

class CReportGenerator;

// The wave layout a template's layout label asks for (the first fields of a
// wave style).
struct TemplateLeadLayout {
    int COL = 0;
    int ROW = 0;
    int ADD = 0;
    int ADDLead[3] = {0, 0, 0};
};

// Clears the engine and loads the template, sets the paper type from its
// paper line and prepares its labels for the case. Results: 1 loaded and
// prepared; 0 when the template cannot be loaded (logged as "Load error!";
// the window that asked shows it).
int LoadReportTemplate(CReportGenerator& engine, const std::string& path, int leadValue, const SYSTEMTIME& checkTime,
                       const std::string& signPath);

// Results: 1 when a label containing tag was found (layout filled as far as
// the label says); 0 when the template cannot be loaded or holds none.
int GetTemplateLeadLayout(const std::string& tag, const std::string& path, TemplateLeadLayout* layout);
// Parses the layout label's text (exposed for tests).
void ParseLeadLayoutLabel(const std::string& text, const std::string& tag, TemplateLeadLayout& layout);

// Results: 1 when the template holds a box whose name reads as value.
int TemplateHasFieldValue(const std::string& path, int value);

// The date and time in the order of the user's short-date format
// (month-day-year, day-month-year or year-month-day); without a locale
// order, year-month-day for the Chinese interface and month-day-year
// otherwise; only the date when PrintTimeType is 1.
std::string FormatDateByLanguage(const SYSTEMTIME& time);
// The short-date order: 0 month-day-year, 1 day-month-year, 2
// year-month-day; -1 when the locale gives none (the "C" locale).
int LocaleShortDateOrder();
