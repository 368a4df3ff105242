/*
 * Stores the filters of the case list as INI files, one file per filter named after it, with one
 * more file in the same folder that names the default filter. Paths are made by joining folder and
 * name directly, so `folder` must end in a separator. IsFilterName stands before every use of a
 * caller's filter name as a path. Reading puts defaults in place of values out of range, and
 * renaming or deleting a filter carries the default along.
 */
#include "workstation/casestore/CaseFilter.h"

#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "platform/TextEncoding.h"
#include "workstation/core/FileUtils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kSection = "CASEFILTER";
constexpr const char* kDefaultSection = "DEFAULT";

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é", two bytes long,
// counts as one character.
size_t Utf8Chars(const std::string& text)
{
    size_t chars = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++chars;
    return chars;
}

// Cuts only where a new character starts, so no UTF-8 sequence is split: "aéb" cut to 2 characters
// stops at the "b" and returns the three bytes of "aé".
std::string CutChars(const std::string& text, size_t chars)
{
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == chars)
                return text.substr(0, i);
            ++seen;
        }
    }
    return text;
}

// Takes "true" and "yes" in either case, or a number other than 0. A missing key or other text,
// such as "no", parses as 0 and reads as false.
bool ReadFlag(const CIniFile& ini, const char* key)
{
    const std::string value = ini.GetString(kSection, key, "");
    if (EqualsIgnoreAsciiCase(value, "true") || EqualsIgnoreAsciiCase(value, "yes"))
        return true;
    return std::strtol(value.c_str(), nullptr, 10) != 0;
}

SYSTEMTIME ReadDate(const CIniFile& ini, const char* prefix, const SYSTEMTIME& fallback)
{
    const std::string p = prefix;
    SYSTEMTIME date;
    date.wYear = static_cast<uint16_t>(ini.GetInt(kSection, p + "YEAR", 0));
    date.wMonth = static_cast<uint16_t>(ini.GetInt(kSection, p + "MONTH", 0));
    date.wDay = static_cast<uint16_t>(ini.GetInt(kSection, p + "DAY", 0));
    // One bad part discards the whole date: 31 April gives the fallback's day, not 30 April, and a
    // missing key reads as 0 and does the same. The month is checked before DaysInMonth is asked
    // about it. Only year, month and day are taken from the fallback, not its time.
    if (date.wYear < 1900 || date.wMonth < 1 || date.wMonth > 12 || date.wDay < 1 ||
        date.wDay > DaysInMonth(date.wYear, date.wMonth)) {
        SYSTEMTIME day;
        day.wYear = fallback.wYear;
        day.wMonth = fallback.wMonth;
        day.wDay = fallback.wDay;
        return day;
    }
    return date;
}

} // namespace

// The name becomes a file name, so it may hold no separator, control character or leading dot, and
// may not be the default file's name in any case. The length limit counts characters, not bytes,
// and non-ASCII letters pass.
bool IsFilterName(const std::string& name)
{
    if (name.empty() || !IsPlainFileName(name) || name[0] == '.' || !IsValidUtf8(name) ||
        Utf8Chars(name) > kFilterNameChars || EqualsIgnoreAsciiCase(name, kDefaultFilterFile))
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || std::strchr("\\/:*?\"<>|", c))
            return false;
    return true;
}

FilterNameCheck CheckFilterName(const std::string& folder, const std::string& name, const std::string& initialName)
{
    // Asked first because IsFilterName refuses an empty name too, and the caller would then be
    // told Invalid instead of Empty.
    if (name.empty())
        return FilterNameCheck::Empty;
    if (!IsFilterName(name))
        return FilterNameCheck::Invalid;
    // A filter that keeps its name skips this look, or it would clash with its own file. Otherwise
    // a file whose name differs in case alone counts as taken.
    if (name != initialName) {
        std::vector<std::string> files;
        ListFolderFiles(folder, files, "*.*", false);
        for (const std::string& file : files)
            if (EqualsIgnoreAsciiCase(file, name))
                return FilterNameCheck::Exists;
    }
    return FilterNameCheck::Ok;
}

std::vector<std::string> ListCaseFilters(const std::string& folder)
{
    std::vector<std::string> files, filters;
    ListFolderFiles(folder, files, "*.*", false);
    // The file that names the default lies in the same folder but holds no filter, so it is left
    // out.
    for (const std::string& file : files)
        if (file != kDefaultFilterFile)
            filters.push_back(file);
    return filters;
}

// Reports no failure: a refused name gives a filter with its initial values and both dates set to
// `today`.
CaseFilter ReadCaseFilter(const std::string& folder, const std::string& name, const SYSTEMTIME& today)
{
    CaseFilter filter;
    filter.timeMin = filter.timeMax = today;
    if (!IsFilterName(name))
        return filter;
    const CIniFile ini(folder + name);
    filter.name = ini.GetString(kSection, "NAME", "");
    filter.sex = ini.GetInt(kSection, "SEX", -1);
    if (filter.sex < -1 || filter.sex > 2)
        filter.sex = -1;
    filter.snMin = ini.GetString(kSection, "SNMIN", "");
    filter.snMax = ini.GetString(kSection, "SNMAX", "");
    filter.office = ini.GetString(kSection, "OFFICE", "");
    filter.doctor = ini.GetString(kSection, "DOCTOR", "");
    for (int i = 0; i < 4; ++i)
        filter.custom[i] = ini.GetString(kSection, "CUSTOM" + std::to_string(i + 1), "");
    // The length limit is applied here, on reading; WriteCaseFilter stores the remark as it is
    // given.
    filter.remark = CutChars(ini.GetString(kSection, "REMARK", ""), kFilterRemarkChars);
    filter.checkAge = ReadFlag(ini, "BCHECKAGE");
    // The ages are read only when the flag is set; otherwise the filter keeps its initial ones.
    // The dates below work the same way and stay at `today`.
    if (filter.checkAge) {
        filter.ageMin = ini.GetString(kSection, "AGEMIN", "40");
        filter.ageMax = ini.GetString(kSection, "AGEMAX", "50");
    }
    filter.checkTime = ReadFlag(ini, "BCHECKTIME");
    if (filter.checkTime) {
        filter.timeMax = ReadDate(ini, "MAXTIME", today);
        filter.timeMin = ReadDate(ini, "MINTIME", today);
    }
    filter.fasion = ini.GetInt(kSection, "FASION", 3);
    if (filter.fasion < 0 || filter.fasion > 3)
        filter.fasion = 3;
    filter.hisId = ini.GetString(kSection, "HISID", "");
    return filter;
}

bool WriteCaseFilter(const std::string& folder, const std::string& name, const CaseFilter& filter)
{
    if (!IsFilterName(name))
        return false;
    std::vector<std::pair<std::string, std::string>> values = {
        {"NAME", filter.name},     {"SEX", std::to_string(filter.sex)},
        {"SNMIN", filter.snMin},   {"SNMAX", filter.snMax},
        {"OFFICE", filter.office}, {"DOCTOR", filter.doctor},
        {"REMARK", filter.remark}, {"BCHECKAGE", filter.checkAge ? "1" : "0"},
    };
    for (int i = 0; i < 4; ++i)
        values.emplace_back("CUSTOM" + std::to_string(i + 1), filter.custom[i]);
    if (filter.checkAge) {
        values.emplace_back("AGEMIN", filter.ageMin);
        values.emplace_back("AGEMAX", filter.ageMax);
    }
    values.emplace_back("BCHECKTIME", filter.checkTime ? "1" : "0");
    if (filter.checkTime) {
        const auto key = [](const SYSTEMTIME& t) { return DayNumber(t.wYear, t.wMonth, t.wDay); };
        // Limits given the wrong way round are exchanged, compared by day without the time:
        // timeMin 10 May with timeMax 1 May is written as MAXTIME 10 May and MINTIME 1 May.
        const bool swapped = key(filter.timeMax) < key(filter.timeMin);
        const SYSTEMTIME& high = swapped ? filter.timeMin : filter.timeMax;
        const SYSTEMTIME& low = swapped ? filter.timeMax : filter.timeMin;
        values.emplace_back("MAXTIMEYEAR", std::to_string(high.wYear));
        values.emplace_back("MAXTIMEMONTH", std::to_string(high.wMonth));
        values.emplace_back("MAXTIMEDAY", std::to_string(high.wDay));
        values.emplace_back("MINTIMEYEAR", std::to_string(low.wYear));
        values.emplace_back("MINTIMEMONTH", std::to_string(low.wMonth));
        values.emplace_back("MINTIMEDAY", std::to_string(low.wDay));
    }
    values.emplace_back("FASION", std::to_string(filter.fasion));
    values.emplace_back("HISID", filter.hisId);
    // Drops the separator at the end of `folder` before the directory is made.
    if (!MakeDirectoryPath(folder.substr(0, folder.size() - 1)))
        return false;
    CIniFile ini(folder + name);
    // A file that exists but could not be read is not written over; the read error is asked first
    // and ends the call with false.
    return !ini.HasReadError() && ini.WriteSection(kSection, values);
}

bool FilterExists(const std::string& folder, const std::string& name)
{
    return IsFilterName(name) && PathExists(folder + name);
}

bool RenameCaseFilter(const std::string& folder, const std::string& from, const std::string& to)
{
    if (!IsFilterName(from) || !IsFilterName(to) || from == to)
        return false;
    if (!RenameWithoutReplacing(folder + from, folder + to))
        return false;
    // The default follows only after the file has its new name, so a failed rename leaves it
    // pointing at the old one. The result tells of the rename alone.
    if (ReadDefaultFilterName(folder) == from)
        WriteDefaultFilterName(folder, to);
    return true;
}

bool DeleteCaseFilter(const std::string& folder, const std::string& name)
{
    if (!IsFilterName(name))
        return false;
    const bool removed = std::remove((folder + name).c_str()) == 0;
    // The default is cleared even when the removal failed, so a filter whose file had already gone
    // does not stay the default. The result tells of the filter's file alone.
    if (ReadDefaultFilterName(folder) == name)
        DeleteDefaultFilter(folder);
    return removed;
}

std::string ReadDefaultFilterName(const std::string& folder)
{
    // Gives the name as stored, "" when none is set. It may name a filter that is no longer there,
    // which FilterExists tells.
    return CIniFile(folder + kDefaultFilterFile).GetString(kDefaultSection, "NAME", "");
}

bool WriteDefaultFilterName(const std::string& folder, const std::string& name)
{
    // Checks the form of the name only, not that such a filter exists.
    if (!IsFilterName(name))
        return false;
    CIniFile ini(folder + kDefaultFilterFile);
    return ini.WriteString(kDefaultSection, "NAME", name);
}

bool DeleteDefaultFilter(const std::string& folder)
{
    // False also when no default was set, as there is then no file to remove.
    return std::remove((folder + kDefaultFilterFile).c_str()) == 0;
}
