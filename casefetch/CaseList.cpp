/*
 * Turns case records into the XML case list, reads such a list back into the host's fixed-size
 * buffers, and decides which cases a date window keeps. Writing builds a TinyXML-2 document,
 * passes its texts through XmlText and ends in SaveXmlDocument; reading parses the whole file
 * first and then copies one record per "information" element. Both directions share kParameters,
 * so the names of the parameter elements cannot drift apart. The date part is separate: it reduces
 * a time text to digits, checks it as a calendar date and compares it with the bounds. No state is
 * kept between calls.
 */
#include "casefetch/CaseList.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "aecg/XmlText.h"
#include "platform/AtomicFile.h"
#include "platform/TextEncoding.h"

namespace casefetch {

namespace {

struct ParameterName {
    const char* element;
    const char* unit;
};
// The order counts twice: the writer hands the values of the parameters field to these entries one
// after another, and ReadCaseListFile pairs entry i with its own fields[i]. Move an entry only
// together with both.
constexpr ParameterName kParameters[12] = {{"HR", "bpm"},         {"PRInterval", "ms"}, {"PDuration", "ms"},
                                           {"QRSDuration", "ms"}, {"TDuration", "ms"},  {"QTInterval", "ms"},
                                           {"QTcInterval", "ms"}, {"PAxis", "degree"},  {"QRSAxis", "degree"},
                                           {"TAxis", "degree"},   {"R_V5", "mV"},       {"S_V1", "mV"}};

// The document owns the element, so nobody deletes it. A text that is empty, or has nothing left
// after XmlText, still gives an element but one without a text node; ReadChildText then finds no
// text and leaves its destination alone.
tinyxml2::XMLElement* AddText(tinyxml2::XMLDocument* document, tinyxml2::XMLElement* parent, const char* name,
                              const std::string& text)
{
    tinyxml2::XMLElement* element = document->NewElement(name);
    if (const std::string clean = XmlText(text); !clean.empty())
        element->SetText(clean.c_str());
    parent->InsertEndChild(element);
    return element;
}

// Only the first byte decides, so "1" and "1 " both give M; any other text, the empty one
// included, gives an empty element.
const char* SexLetter(const std::string& field)
{
    if (!field.empty() && field[0] == '1')
        return "M";
    if (!field.empty() && field[0] == '2')
        return "F";
    return "";
}

// A list file larger than this is no list of a cart's cases (a case's
// information takes some hundred bytes).
constexpr size_t kMaxCaseListBytes = size_t {64} << 20;

// The destination must hold fieldSize bytes. One byte is kept back for the terminating zero, so a
// field of 20 takes at most 19 bytes of text. A missing child writes nothing, which is why the
// caller zeroes the records beforehand.
void ReadChildText(XmlElement element, const char* child, size_t fieldSize, char* destination)
{
    const XmlElement found = element.FirstChildElement(child);
    if (!found || !found.GetText())
        return;
    std::string text = TruncateUtf8(found.GetText(), fieldSize - 1);
    std::memcpy(destination, text.data(), text.size());
    destination[text.size()] = '\0';
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool ValidDateTime(const CaseDateTime& t)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked here, before it indexes kDays below.
    if (t.year < 100 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1)
        return false;
    // February gains its day by the Gregorian rule: 29 days in 2024 and 2000, 28 in 1900.
    int days = kDays[t.month - 1] + (t.month == 2 && IsLeapYear(t.year) ? 1 : 0);
    return t.day <= days && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
           t.second <= 59;
}

// Goes from the year down to the second, and the first field that differs decides. Results: -1, 0
// or 1.
int Compare(const CaseDateTime& a, const CaseDateTime& b)
{
    const int left[6] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
    const int right[6] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
    for (int i = 0; i < 6; ++i) {
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    }
    return 0;
}

// Digits only; anything else reads as 0, as a C number scan would stop there.
int Number(const std::string& text, size_t start, size_t count)
{
    int value = 0;
    // Stopping at the end of the text lets a short time be read without a length check by the
    // caller: with only eight digits, the hour at position 8 reads as 0.
    for (size_t i = start; i < start + count && i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            break;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

bool WriteCaseInformationElement(tinyxml2::XMLDocument* document, tinyxml2::XMLElement* parent,
                                 const CaseRecord& record)
{
    if (!document || !parent)
        return false;
    const auto& f = record.fields;
    AddText(document, parent, "caseid", f[kFieldCaseId]);
    AddText(document, parent, "officeid", f[kFieldOfficeId]);
    AddText(document, parent, "inhospitalid", f[kFieldInHospitalId]);
    AddText(document, parent, "sickroomid", f[kFieldSickroomId]);
    AddText(document, parent, "bedid", f[kFieldBedId]);
    AddText(document, parent, "diagnoses", f[kFieldDiagnoses]);
    AddText(document, parent, "minnesota", f[kFieldMinnesota]);
    tinyxml2::XMLElement* parameters = AddText(document, parent, "Parameters", "");
    // An empty value stops the split: it and every later parameter stay empty.
    std::string remaining = f[kFieldParameters];
    bool stopped = false;
    for (const ParameterName& p : kParameters) {
        tinyxml2::XMLElement* element = document->NewElement(p.element);
        size_t semicolon = remaining.find(';');
        // A value counts only when a semicolon closes it. From "72;160;;90;" HR gets 72 and
        // PRInterval 160; the next semicolon then stands at position 0, so PDuration and the nine
        // after it stay without unit and text, and 90 is not moved to a wrong name.
        if (!stopped && semicolon != std::string::npos && semicolon > 0) {
            element->SetAttribute("unit", p.unit);
            element->SetText(XmlText(remaining.substr(0, semicolon)).c_str());
            remaining.erase(0, semicolon + 1);
        } else {
            stopped = true;
        }
        // Inserted whether filled or not, so every "Parameters" element has all twelve children.
        parameters->InsertEndChild(element);
    }
    return true;
}

bool WriteCaseListFile(const std::string& path, const std::vector<ListedCase>& cases)
{
    if (path.empty())
        return false;
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    tinyxml2::XMLElement* root = document.NewElement("case_list");
    document.InsertEndChild(root);
    for (const auto& [number, record] : cases) {
        tinyxml2::XMLElement* information = document.NewElement("information");
        root->InsertEndChild(information);
        // "index" is the case's number on the cart, while "index_in_device" is a text taken from
        // the record itself.
        AddText(&document, information, "index", std::to_string(number));
        AddText(&document, information, "index_in_device", record.fields[kFieldIndexInDevice]);
        AddText(&document, information, "name", record.fields[kFieldName]);
        AddText(&document, information, "time", record.fields[kFieldTime]);
        AddText(&document, information, "sex", SexLetter(record.fields[kFieldSex]));
        WriteCaseInformationElement(&document, information, record);
    }
    return SaveXmlDocument(document, path);
}

bool SaveXmlDocument(tinyxml2::XMLDocument& document, const std::string& path)
{
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // The printed size counts the terminating zero.
    return WriteFileAtomically(path, std::string_view(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1)));
}

int ReadCaseListFile(const char* path, CaseInformation* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    // Done before the path and the file are looked at, so on every later failure the host finds
    // empty strings instead of old contents. The buffer must really hold `capacity` records.
    std::memset(buffer, 0, sizeof(CaseInformation) * static_cast<size_t>(capacity));
    if (!path)
        return 0;
    // Read as every XML the library reads: the work and memory the file can
    // demand are bounded by what it holds.
    std::string bytes;
    CXmlTree document;
    if (!ReadXmlFileBytes(path, bytes, kMaxCaseListBytes) || !ParseXmlUtf8Text(bytes, document))
        return 0;
    const XmlElement root = document.RootElement();
    if (!root || std::strcmp(root.Name(), "case_list") != 0)
        return 0;
    int count = 0;
    // count is both the index of the record being filled and, after the loop, the result. Elements
    // beyond the capacity are ignored without an error.
    for (XmlElement e = root.FirstChildElement("information"); e && count < capacity;
         e = e.NextSiblingElement("information"), ++count) {
        CaseInformation& r = buffer[count];
        ReadChildText(e, "index", sizeof r.index, r.index);
        ReadChildText(e, "index_in_device", sizeof r.index_in_device, r.index_in_device);
        ReadChildText(e, "name", sizeof r.name, r.name);
        ReadChildText(e, "time", sizeof r.time, r.time);
        ReadChildText(e, "sex", sizeof r.sex, r.sex);
        ReadChildText(e, "caseid", sizeof r.caseid, r.caseid);
        ReadChildText(e, "officeid", sizeof r.officeid, r.officeid);
        ReadChildText(e, "inhospitalid", sizeof r.inhospitalid, r.inhospitalid);
        ReadChildText(e, "sickroomid", sizeof r.sickroomid, r.sickroomid);
        ReadChildText(e, "bedid", sizeof r.bedid, r.bedid);
        ReadChildText(e, "diagnoses", sizeof r.diagnoses, r.diagnoses);
        ReadChildText(e, "minnesota", sizeof r.minnesota, r.minnesota);
        if (const XmlElement p = e.FirstChildElement("Parameters")) {
            // In the order of kParameters. The size 20 passed below is fixed, because sizeof
            // cannot see an array through a char pointer; none of these twelve arrays may become
            // shorter than that.
            char* fields[12] = {r.HR,          r.PRInterval, r.PDuration, r.QRSDuration, r.TDuration, r.QTInterval,
                                r.QTcInterval, r.PAxis,      r.QRSAxis,   r.TAxis,       r.R_V5,      r.S_V1};
            for (int i = 0; i < 12; ++i)
                ReadChildText(p, kParameters[i].element, 20, fields[i]);
        }
    }
    return count;
}

bool CaseInDateWindow(const std::string& time, const std::optional<CaseDateTime>& from,
                      const std::optional<CaseDateTime>& to)
{
    return JudgeCaseDate(time, from, to) == CaseDate::Kept;
}

CaseDate JudgeCaseDate(const std::string& time, const std::optional<CaseDateTime>& from,
                       const std::optional<CaseDateTime>& to)
{
    if (!from && !to)
        return CaseDate::Kept;
    // The bounds are judged before the case's time, so a bad bound gives the same verdict for
    // every case. When both are bad, the start is the one reported.
    if (from && !ValidDateTime(*from))
        return CaseDate::BadFrom;
    if (to && !ValidDateTime(*to))
        return CaseDate::BadTo;
    // Drops the separators so that fields lie at fixed positions: "2024-03-05 14:07:09" becomes
    // "20240305140709". Any other character stays in and ends the number it falls into.
    std::string digits;
    for (char c : time) {
        if (c != '-' && c != ' ' && c != ':' && c != '.' && c != '/' && c != '\\')
            digits += c;
    }
    CaseDateTime t {};
    t.year = Number(digits, 0, 4);
    t.month = Number(digits, 4, 2);
    t.day = Number(digits, 6, 2);
    t.hour = Number(digits, 8, 2);
    t.minute = Number(digits, 10, 2);
    // Taken from the end of the digits, which for fourteen digits is position 12. The size check
    // keeps the subtraction from wrapping around on a shorter text.
    t.second = digits.size() >= 2 ? Number(digits, digits.size() - 2, 2) : 0;
    // Text without a readable year gives a year below 100, which ValidDateTime refuses.
    if (time.empty() || !ValidDateTime(t))
        return CaseDate::NoDate;
    if (from && Compare(t, *from) < 0)
        return CaseDate::Before;
    if (to && Compare(t, *to) > 0)
        return CaseDate::After;
    return CaseDate::Kept;
}

// The case's time appears only in the verdicts that concern it; a bad bound is described without
// it.
std::string DescribeCaseDate(CaseDate verdict, const std::string& time)
{
    switch (verdict) {
    case CaseDate::Kept:
        return {};
    case CaseDate::NoDate:
        return "时间“" + time + "”不是有效的日期时间";
    case CaseDate::Before:
        return "时间" + time + "早于所选时间范围";
    case CaseDate::After:
        return "时间" + time + "晚于所选时间范围";
    case CaseDate::BadFrom:
        return "所选时间范围的起点不是有效的日期时间";
    case CaseDate::BadTo:
        return "所选时间范围的终点不是有效的日期时间";
    }
    // Reached only by a value outside the enumeration.
    return {};
}

} // namespace casefetch
