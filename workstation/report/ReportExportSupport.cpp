/*
 * Turns a case record into two texts, a labelled one-line summary and a report file name, and
 * keeps a pair of parallel lists in step. The functions share no state; only the two lists are
 * changed in place. Both texts use the case's check time, with separators in the summary and as
 * bare digits in the name.
 */
#include "workstation/report/ReportExportSupport.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/NumberUtils.h"

#include <algorithm>
#include <cstdio>

std::string BuildPatientSummary(const CASE_INFO& c, const CLanguage& language)
{
    const auto pair = [&](const char* key, const std::string& value, bool last) {
        return language.GetString(key) + ":" + value + (last ? "" : " ");
    };
    // Codes 0, 1 and 2 are replaced; other text, the empty one included, is shown as stored.
    std::string sex = c.CaseSex;
    if (sex == "0") {
        sex = language.GetString("IDS_TXT_MALE");
    } else if (sex == "1") {
        sex = language.GetString("IDS_TXT_FEMALE");
    } else if (sex == "2") {
        sex = "  ";
    }
    const int years = LeadingInt(c.CaseAge);
    std::string age;
    if (years > 0) {
        age += c.CaseAge + language.GetString("IDS_TXT_380");
    }
    if (LeadingInt(c.CaseAgeMonth) > 0) {
        age += c.CaseAgeMonth + language.GetString("IDS_TXT_381");
    }
    // Days appear only when the year count is 0: 0 years, 2 months and 5 days shows months and
    // days, while 3 years and 5 days shows the years alone.
    if (LeadingInt(c.CaseAgeDay) > 0 && years == 0) {
        age += c.CaseAgeDay + language.GetString("IDS_TXT_382");
    }
    char time[40];
    std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d", c.CheckTime.wYear, c.CheckTime.wMonth,
                  c.CheckTime.wDay, c.CheckTime.wHour, c.CheckTime.wMinute, c.CheckTime.wSecond);
    return pair("IDS_TXT_109", c.CaseName.empty() ? "  " : c.CaseName, false) + pair("IDS_TXT_224", sex, false) +
           pair("IDS_TXT_111", age, false) + pair("IDS_TXT_113", c.Office.empty() ? "  " : c.Office, false) +
           pair("IDS_LIST_ITEM17", time, true);
}

std::string GetReportNameSuffix(const CASE_INFO& c, const std::string& suffix)
{
    char time[24];
    std::snprintf(time, sizeof time, "%04d%02d%02d%02d%02d%02d", c.CheckTime.wYear, c.CheckTime.wMonth,
                  c.CheckTime.wDay, c.CheckTime.wHour, c.CheckTime.wMinute, c.CheckTime.wSecond);
    std::string name = (c.CaseID.empty() ? std::string("Report") : c.CaseID) + "_" + time + suffix;
    // Runs over the finished name, so characters from the case ID and from suffix are replaced
    // alike: ID "A/1" begins the name with "A_1_".
    for (char& ch : name) {
        if (ch == '/' || ch == '\\' || ch == '\0' || ch == ':' || ch == '*' || ch == '?' || ch == '"' || ch == '<' ||
            ch == '>' || ch == '|') {
            ch = '_';
        }
    }
    return name;
}

void ListReport(std::vector<std::string>& files, std::vector<std::string>& kinds, const std::string& name,
                const std::string& line)
{
    const auto at = std::find(files.begin(), files.end(), name);
    if (at == files.end()) {
        files.push_back(name);
        // Brings kinds to the length files had before the push, padding or cutting it, so the line
        // gets the same index as its name: with 3 names and 1 line, the new pair lands at index 3.
        kinds.resize(files.size() - 1);
        kinds.push_back(line);
        return;
    }
    const size_t index = static_cast<size_t>(at - files.begin());
    if (kinds.size() <= index)
        kinds.resize(index + 1);
    kinds[index] = line;
}

bool SendReport(const std::string&, const std::string&, const std::string&, int, int)
{
    return false;
}
