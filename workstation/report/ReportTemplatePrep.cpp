/*
 * Adapts a report template to one case, and answers two questions about a template file.
 * LoadReportTemplate fills the caller's engine, reads the same file again as raw text for its
 * paper line, then rewrites the label texts in place; the date label takes its text from
 * FormatDateByLanguage or from its own time pattern. The two inspection functions load the path
 * into an engine of their own, so the caller's report is not disturbed. Paper, title and date
 * choices also depend on the shared CSystemSettingStore settings at the moment of the call.
 */
#include "workstation/report/ReportTemplatePrep.h"

#include "platform/AtomicFile.h"
#include "workstation/core/CTokenArray.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/core/ProgramFiles.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/report/CReportGenerator.h"
#include "workstation/report/ReportPlaceholders.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace {

std::tm ToTm(const SYSTEMTIME& time)
{
    // tm counts years from 1900 and months from 0, so March 2024 becomes tm_year 124 and tm_mon 2.
    std::tm t {};
    t.tm_year = time.wYear - 1900;
    t.tm_mon = time.wMonth - 1;
    t.tm_mday = time.wDay;
    t.tm_hour = time.wHour;
    t.tm_min = time.wMinute;
    t.tm_sec = time.wSecond;
    t.tm_wday = time.wDayOfWeek;
    return t;
}

// Results: the digit at pos as a number; -1 when pos is outside the text
// or holds no digit.
int DigitAt(const std::string& text, long pos)
{
    // pos is signed because a caller passes the index before a separator, which is -1 when the
    // separator comes first. The cast keeps isdigit defined for bytes above 0x7F.
    if (pos < 0 || pos >= static_cast<long>(text.size()) || !std::isdigit(static_cast<unsigned char>(text[pos]))) {
        return -1;
    }
    return text[static_cast<size_t>(pos)] - '0';
}

} // namespace

int LocaleShortDateOrder()
{
    locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        return -1;
    }
    // Both strings belong to the locale object, so they are copied before it is freed.
    const std::string name = nl_langinfo_l(_NL_LOCALE_NAME(LC_TIME), locale);
    const std::string format = nl_langinfo_l(D_FMT, locale);
    freelocale(locale);
    // The C locale has a month-first date format too, but it expresses no user choice; -1 lets the
    // caller decide by interface language.
    if (name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) {
        return -1;
    }
    // The order follows from where the first letter of each kind stands: "%d.%m.%Y" has day at 1,
    // month at 4 and year at 7, which gives 1.
    const size_t year = format.find_first_of("yYGFD");
    const size_t month = format.find_first_of("mbBh");
    const size_t day = format.find_first_of("de");
    // "%F" and "%D" stand for a whole date without naming its three parts, so they must be settled
    // before the check for a part not found.
    if (format.find("%F") != std::string::npos) {
        return 2;
    }
    if (format.find("%D") != std::string::npos) {
        return 0;
    }
    if (year == std::string::npos || month == std::string::npos || day == std::string::npos) {
        return -1;
    }
    if (year < month && month < day) {
        return 2;
    }
    if (day < month) {
        return 1;
    }
    return 0;
}

std::string FormatDateByLanguage(const SYSTEMTIME& time)
{
    int order = LocaleShortDateOrder();
    if (order < 0) {
        order = CSystemSettingStore::Language == "Chinese" ? 2 : 0;
    }
    char text[64];
    switch (order) {
    case 0:
        std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", time.wMonth, time.wDay, time.wYear,
                      time.wHour, time.wMinute, time.wSecond);
        break;
    case 1:
        std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", time.wDay, time.wMonth, time.wYear,
                      time.wHour, time.wMinute, time.wSecond);
        break;
    default:
        std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay,
                      time.wHour, time.wMinute, time.wSecond);
        break;
    }
    std::string result = text;
    if (CSystemSettingStore::PrintTimeType == 1) {
        // With a four-digit year each form starts with a date of 10 characters, so "2024/03/05
        // 08:07:09" becomes "2024/03/05".
        result = result.substr(0, 10);
    }
    return result;
}

int LoadReportTemplate(CReportGenerator& engine, const std::string& path, int leadValue, const SYSTEMTIME& checkTime,
                       const std::string& signPath)
{
    engine.Clear();
    if (engine.LoadTemplateFile(path) == 0) {
        WriteLog("Load error! " + path + ": " + engine.GetErrorMessage());
        return 0;
    }
    WriteLog("*****SetReportfile*****:" + path + "  ****strSignPath=" + signPath);
    std::string data;
    // If this second read fails, the paper type stays as it was and the labels are still prepared.
    if (ReadProgramFile(ProgramFileKind::ReportTemplate, path, data) == FileReadResult::Ok) {
        std::string first = data.substr(0, data.find('\n'));
        if (!first.empty() && first.back() == '\r') {
            first.pop_back();
        }
        CTokenArray parts(first, ":");
        if (parts.GetText(0) == "paper") {
            CTokenArray size(parts.GetText(1), ",");
            const double width = size.GetDouble(0);
            const double height = size.GetDouble(1);
            // Adds 1 for a sheet wider than high and 2 for the A4 setting: "paper:11.7,8.3" with
            // A4 on gives 3.
            engine.SetPaperType((width > height ? 1 : 0) + (CSystemSettingStore::A4 != 0 ? 2 : 0));
        }
    }
    for (int i = 0; i < engine.GetObjectsCount(0); ++i) {
        if (engine.GetObjectType(i, 0) != 3) {
            continue;
        }
        std::string text = engine.GetObjectText(i, 0);
        // The user's own title replaces the whole label, while leadValue replaces just the
        // placeholder within it.
        if (CSystemSettingStore::UseSelfTitle != 0) {
            if (text.find("[%leads%]") != std::string::npos) {
                text = CSystemSettingStore::ReportTitle[1];
            }
        } else {
            ReplaceAll(text, "[%leads%]", IntToText(leadValue));
        }
        engine.SetObjectText(i, text, 0);
        if (engine.GetObjectName(i, 0) == "13") {
            text = engine.GetObjectText(i, 0);
            // This must follow the "[%leads%]" replacement, whose percent signs would otherwise
            // pass for a time pattern.
            if (text.find('%') == std::string::npos) {
                text += FormatDateByLanguage(checkTime);
            } else {
                text = FormatTimeBounded(text, ToTm(checkTime));
            }
            engine.SetObjectText(i, text, 0);
        }
    }
    return 1;
}

void ParseLeadLayoutLabel(const std::string& text, const std::string& tag, TemplateLeadLayout& layout)
{
    if (text == "[%EVENTCONTEXT%]") {
        layout.COL = 4;
        layout.ROW = 3;
        layout.ADD = 0;
        return;
    }
    // "[%" + name + body + "%]": the name is the tag without its "[%".
    const size_t nameLength = tag.size() >= 2 ? tag.size() - 2 : 0;
    // Without this check the unsigned subtraction below would wrap for a text shorter than its
    // brackets and name.
    if (text.size() < 4 + nameLength) {
        return;
    }
    // With tag "[%WAVE" the text "[%WAVE3x4+2_1_7%]" has the body "3x4+2_1_7": 3 rows, 4 columns,
    // 2 strips, leads 1 and 7.
    const std::string body = text.substr(2 + nameLength, text.size() - 4 - nameLength);
    if (body.empty()) {
        return;
    }
    const size_t x = body.find('x');
    if (x != std::string::npos) {
        const int rows = DigitAt(body, static_cast<long>(x) - 1);
        const int columns = DigitAt(body, static_cast<long>(x) + 1);
        if (rows >= 0) {
            layout.ROW = rows;
        }
        if (columns >= 0) {
            layout.COL = columns;
        }
    }
    const size_t plus = body.find('+');
    if (plus != std::string::npos) {
        const int strips = DigitAt(body, static_cast<long>(plus) + 1);
        if (strips >= 0) {
            // The record holds three strips; more are not taken.
            layout.ADD = std::min(strips, 3);
        }
        // Skips the plus, the digit and one separator. substr accepts a start equal to the size
        // but throws beyond it.
        if (plus + 3 <= body.size()) {
            CTokenArray leads(body.substr(plus + 3), "_");
            for (int k = 0; k < leads.GetCount() && k < layout.ADD; ++k) {
                layout.ADDLead[k] = leads.GetInt(k);
            }
        }
    }
}

int GetTemplateLeadLayout(const std::string& tag, const std::string& path, TemplateLeadLayout* layout)
{
    CReportGenerator engine;
    if (engine.LoadTemplateFile(path) == 0) {
        return 0;
    }
    for (int i = 0; i < engine.GetObjectsCount(0); ++i) {
        if (engine.GetObjectType(i, 0) != 3) {
            continue;
        }
        const std::string text = engine.GetObjectText(i, 0);
        // An empty tag would be found in every label, so it matches none.
        if (tag.empty() || text.find(tag) == std::string::npos) {
            continue;
        }
        // With a null layout the caller just learns whether such a label exists. The first match
        // ends the search.
        if (layout) {
            ParseLeadLayoutLabel(text, tag, *layout);
        }
        return 1;
    }
    return 0;
}

int TemplateHasFieldValue(const std::string& path, int value)
{
    if (path.empty()) {
        return 0;
    }
    CReportGenerator engine;
    if (engine.LoadTemplateFile(path) == 0) {
        return 0;
    }
    for (int i = 0; i < engine.GetObjectsCount(0); ++i) {
        if (engine.GetObjectType(i, 0) == 4 && LeadingInt(engine.GetObjectName(i, 0)) == value) {
            return 1;
        }
    }
    return 0;
}
