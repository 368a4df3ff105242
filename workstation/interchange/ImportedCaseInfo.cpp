/*
 * Fills case records from the XML that comes with imported recordings. Patient data of an aECG
 * document, given as a file or already loaded, ends up in PatientInfoOf; ReadImportedCaseInfo
 * reads a flat companion file with an `otherparam` root. Files pass through LoadUtf8Xml, which
 * converts them to UTF-8 by their declared encoding, adapts the declaration and parses. Elements
 * that are absent leave the record's fields as they were. Success is 0 from the aECG readers but 1
 * from ReadImportedCaseInfo, where 0 means failure.
 */
#include "workstation/interchange/ImportedCaseInfo.h"

#include "platform/AtomicFile.h"
#include "platform/TextEncoding.h"
#include "workstation/interchange/AecgCommon.h"
#include "workstation/interchange/AecgDocument.h"

#include <cstdio>
#include <cstring>

namespace {

// Companion info files are a few hundred bytes.
constexpr size_t kMaxInfoFileBytes = 1 << 20;

// Gives the name in upper case, the form the comparisons below need: encoding='gbk' gives GBK.
// Text that does not start with a declaration, even because of a byte order mark, counts as UTF-8.
std::string DeclaredEncoding(const std::string& bytes)
{
    if (bytes.compare(0, 5, "<?xml") != 0)
        return "UTF-8";
    const std::string declaration = bytes.substr(0, bytes.find("?>"));
    const size_t key = declaration.find("encoding");
    if (key == std::string::npos)
        return "UTF-8"; // XML's own default
    const size_t open = declaration.find_first_of("\"'", key);
    // The closing quote must be the same character as the opening one. Without an opening quote,
    // npos is passed on.
    const size_t close = open == std::string::npos ? open : declaration.find(declaration[open], open + 1);
    if (close == std::string::npos)
        return "UTF-8";
    std::string name = declaration.substr(open + 1, close - open - 1);
    for (char& c : name)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return name;
}

// Failed covers both unreadable files and unparseable text; BadEncoding is separate because
// callers return kInfoBadEncoding for it.
enum class XmlLoad { Ok, Failed, BadEncoding };

// A document's bytes as UTF-8 text, converting a document declared in
// another encoding. Ok with `asIs` set when the bytes are that text already
// (`converted` then stays empty); Ok with the text in `converted`; or
// BadEncoding.
bool IsUtf8Name(const std::string& encoding)
{
    return encoding == "UTF-8" || encoding == "UTF8";
}

XmlLoad ToUtf8(const std::string& bytes, std::string& converted, bool& asIs)
{
    const std::string encoding = DeclaredEncoding(bytes);
    // Set before the validity check, so `asIs` is also true when bytes declared UTF-8 are refused.
    // The result must be checked as well.
    asIs = IsUtf8Name(encoding);
    if (asIs)
        return IsValidUtf8(bytes) ? XmlLoad::Ok : XmlLoad::BadEncoding;
    if (encoding == "GBK" || encoding == "GB2312" || encoding == "GB18030")
        converted = GbkToUtf8(bytes);
    else if (!ConvertText(bytes, encoding.c_str(), kUtf8, converted))
        return XmlLoad::BadEncoding;
    return IsValidUtf8(converted) ? XmlLoad::Ok : XmlLoad::BadEncoding;
}

// The text of a document converted to UTF-8 declaring so: its declaration
// named the encoding it was converted from.
std::string DeclaredUtf8(const std::string& converted)
{
    if (converted.compare(0, 5, "<?xml") != 0)
        return converted;
    const size_t end = converted.find("?>");
    const size_t key = converted.find("encoding");
    // A match behind the declaration's end belongs to the document's content and must not be
    // rewritten.
    if (end == std::string::npos || key == std::string::npos || key > end)
        return converted;
    const size_t open = converted.find_first_of("\"'", key);
    const size_t close = open == std::string::npos ? open : converted.find(converted[open], open + 1);
    if (close == std::string::npos || close > end)
        return converted;
    // Only the name between the quotes changes: encoding="GBK" becomes encoding="UTF-8".
    return converted.substr(0, open + 1) + "UTF-8" + converted.substr(close);
}

// Parsed as the aECG documents are (the work a text can demand bounded by
// what it holds): a companion of a megabyte once held the import minutes
// in one element's attributes.
XmlLoad ParseText(const std::string& text, CXmlTree& doc)
{
    return ParseXmlText(text, doc) ? XmlLoad::Ok : XmlLoad::Failed;
}

// Loads the file as UTF-8 text, converting a document declared in another
// encoding first.
XmlLoad LoadUtf8Xml(const std::string& path, CXmlTree& doc, size_t limit)
{
    std::string bytes;
    if (ReadWholeFile(path, bytes, nullptr, limit) != FileReadResult::Ok)
        return XmlLoad::Failed;
    std::string converted;
    bool asIs = false;
    if (ToUtf8(bytes, converted, asIs) != XmlLoad::Ok)
        return XmlLoad::BadEncoding;
    // `converted` is empty when `asIs` is set, so the bytes themselves are parsed then.
    return ParseText(asIs ? bytes : DeclaredUtf8(converted), doc);
}

// The patient fields of a parsed aECG document (ReadAecgPatientInfo).
int PatientInfoOf(const CXmlTree& doc, case_info_dev& record);

bool ParseDigits(const char* text, int count, int& value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// "YYYYMMDD[hhmmss]" into a block; false when not a valid date.
bool ParseStamp(const char* text, bool withTime, SYSTEMTIME& out)
{
    const size_t need = withTime ? 14 : 8;
    // Longer text passes and its tail is ignored: 20240229103000.000 is read up to its 14th
    // character. With `withTime`, eight digits alone are refused.
    if (!text || std::strlen(text) < need)
        return false;
    int y, mo, d, h = 0, mi = 0, s = 0;
    if (!ParseDigits(text, 4, y) || !ParseDigits(text + 4, 2, mo) || !ParseDigits(text + 6, 2, d))
        return false;
    if (withTime && (!ParseDigits(text + 8, 2, h) || !ParseDigits(text + 10, 2, mi) || !ParseDigits(text + 12, 2, s)))
        return false;
    SYSTEMTIME t;
    t.wYear = static_cast<uint16_t>(y);
    t.wMonth = static_cast<uint16_t>(mo);
    t.wDay = static_cast<uint16_t>(d);
    t.wHour = static_cast<uint16_t>(h);
    t.wMinute = static_cast<uint16_t>(mi);
    t.wSecond = static_cast<uint16_t>(s);
    // `out` is written only after this check, so a stamp with month 13 leaves the caller's value
    // alone.
    if (!IsValidSystemTime(t))
        return false;
    out = t;
    return true;
}

std::string TextOf(XmlElement element)
{
    // A std::string must not be built from null, so a missing text becomes an empty string.
    const char* text = element ? element.GetText() : nullptr;
    return text ? text : "";
}

} // namespace

// The difference in years, less one while the birthday is still to come. Born 1990-05-20, the age
// is 33 on 2024-05-19 and 34 a day later.
int AgeInYears(const SYSTEMTIME& birth, const SYSTEMTIME& reference)
{
    int y = reference.wYear;
    int month = birth.wMonth, day = birth.wDay;
    const auto before = [&](int m, int d) {
        return reference.wMonth < m || (reference.wMonth == m && reference.wDay < d);
    };
    // A 29 February birthday falls on 28 February in common years. Born 2000-02-29, the age
    // becomes 23 on 2023-02-28, and is still 23 on 2024-02-28 because that year has a 29th.
    if (month == 2 && day == 29) {
        if (IsLeapYear(y))
            return (before(2, 29) ? y - 1 : y) - birth.wYear;
        return (before(2, 28) ? y - 1 : y) - birth.wYear;
    }
    return (before(month, day) ? y - 1 : y) - birth.wYear;
}

int ReadAecgPatientInfo(const std::string& path, case_info_dev& record)
{
    CXmlTree doc;
    if (const XmlLoad load = LoadUtf8Xml(path, doc, kMaxAecgDocumentBytes); load != XmlLoad::Ok)
        return load == XmlLoad::BadEncoding ? kInfoBadEncoding : -1;
    return PatientInfoOf(doc, record);
}

bool IsUtf8XmlText(const std::string& bytes)
{
    // True exactly when ToUtf8 would return Ok with `asIs` set.
    return IsUtf8Name(DeclaredEncoding(bytes)) && IsValidUtf8(bytes);
}

int ReadAecgPatientInfo(const CAecgDocument& document, case_info_dev& record)
{
    if (!document.IsLoaded())
        return -1;
    if (document.IsUtf8Text())
        return PatientInfoOf(document.Xml(), record);
    // ToUtf8 leaves `converted` empty when it sets `asIs`; going on then would parse an empty
    // text.
    std::string converted;
    bool asIs = false;
    // Bytes declared UTF-8 that are not: refused here too.
    if (ToUtf8(document.Bytes(), converted, asIs) != XmlLoad::Ok || asIs)
        return kInfoBadEncoding;
    CXmlTree doc;
    if (ParseText(DeclaredUtf8(converted), doc) != XmlLoad::Ok)
        return -1;
    return PatientInfoOf(doc, record);
}

namespace {

// Another root gives -2 before anything is written. After that the result is 0 even when the
// subject or person is missing, so 0 does not promise a filled field.
int PatientInfoOf(const CXmlTree& doc, case_info_dev& record)
{
    const XmlElement root = doc.RootElement();
    if (std::strcmp(root.Name(), "AnnotatedECG") != 0)
        return -2;
    SYSTEMTIME checkTime {};
    bool haveCheckTime = false;
    if (const XmlElement time = root.FirstChildElement("effectiveTime")) {
        // `center` is tried only when `low` is absent, not when the stamp of `low` is unusable.
        XmlElement stamp = time.FirstChildElement("low");
        if (!stamp)
            stamp = time.FirstChildElement("center");
        if (stamp && ParseStamp(stamp.Attribute("value"), true, checkTime)) {
            haveCheckTime = true;
            record.strCheckTime = FormatSqlDateTime(checkTime);
        }
    }
    const XmlElement assignment =
        FollowPath(root, {"componentOf", "timepointEvent", "componentOf", "subjectAssignment"});
    if (!assignment)
        return 0;
    XmlElement person;
    // ID and person are searched for separately across the subjects. The first non-empty extension
    // is kept, and an ID already in the record is not replaced.
    for (XmlElement subject = assignment.FirstChildElement("subject"); subject;
         subject = subject.NextSiblingElement("subject")) {
        const XmlElement trial = subject.FirstChildElement("trialSubject");
        if (!trial)
            continue;
        if (const XmlElement id = trial.FirstChildElement("id"); id && record.strID.empty()) {
            const char* extension = id.Attribute("extension");
            record.strID = extension ? extension : "";
        }
        if (!person)
            person = trial.FirstChildElement("subjectDemographicPerson");
    }
    if (!person)
        return 0;
    if (const XmlElement name = person.FirstChildElement("name")) {
        const XmlElement family = name.FirstChildElement("family");
        const XmlElement given = name.FirstChildElement("given");
        // Family comes first, with no space between. If either part exists, the name's own text is
        // not used.
        std::string text = family || given ? TextOf(family) + TextOf(given) : TextOf(name);
        if (!text.empty())
            record.strName = text;
    }
    if (const XmlElement gender = person.FirstChildElement("administrativeGenderCode")) {
        const char* code = gender.Attribute("code");
        if (code && *code)
            record.strSex = code;
    }
    if (const XmlElement birthTime = person.FirstChildElement("birthTime")) {
        SYSTEMTIME birth {};
        if (ParseStamp(birthTime.Attribute("value"), false, birth)) {
            char text[32];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", birth.wYear, birth.wMonth, birth.wDay);
            record.strBirthday = text;
            // The age is counted to the check time. Without a usable one today's local date stands
            // in, so the result then depends on the day of the import.
            SYSTEMTIME reference = checkTime;
            if (!haveCheckTime)
                GetLocalTime(reference);
            record.strAge = std::to_string(AgeInYears(birth, reference));
        }
    }
    return 0;
}

} // namespace

int ReadOtherDeviceInfo(int dataType, int subType, const std::string& path, case_info_dev& record)
{
    // Any other pair is turned away before the file is opened, with the record unchanged.
    if (dataType != 0 || subType != 0)
        return -100;
    return ReadAecgPatientInfo(path, record);
}

int ReadOtherDeviceInfo(int dataType, int subType, const CAecgDocument& document, case_info_dev& record)
{
    if (dataType != 0 || subType != 0)
        return -100;
    return ReadAecgPatientInfo(document, record);
}

int ReadImportedCaseInfo(const std::string& path, CASE_INFO& record)
{
    CXmlTree doc;
    if (const XmlLoad load = LoadUtf8Xml(path, doc, kMaxInfoFileBytes); load != XmlLoad::Ok)
        return load == XmlLoad::BadEncoding ? kInfoBadEncoding : 0;
    const XmlElement root = doc.RootElement();
    if (std::strcmp(root.Name(), "otherparam") != 0)
        return 0;
    // An element that is present but empty clears its field, unlike name and sex in PatientInfoOf,
    // which ignore empty text.
    const auto text = [&](const char* name, std::string& field) {
        if (const XmlElement e = root.FirstChildElement(name))
            field = TextOf(e);
    };
    // Some pairs are not evident from the tags: `id` fills CaseIDCard, `hb` CaseBedID and `yzlb`
    // CaseInHospitalID.
    text("caseName", record.CaseName);
    text("sex", record.CaseSex);
    text("age", record.CaseAge);
    text("agemonth", record.CaseAgeMonth);
    text("ageday", record.CaseAgeDay);
    text("height", record.CaseHeight);
    text("weight", record.CaseWeight);
    text("asection", record.Office);
    text("hb", record.CaseBedID);
    text("yzlb", record.CaseInHospitalID);
    text("id", record.CaseIDCard);
    text("pace", record.CasePace);
    text("phone", record.CaseTel);
    text("caseAddr", record.CaseAddress);
    text("SampleType", record.SampleFasion);
    if (const XmlElement e = root.FirstChildElement("checktime")) {
        const std::string value = TextOf(e);
        SYSTEMTIME t;
        // "2024-02-29 10:30:00" has 19 characters; text of another length leaves CheckTime as it
        // was.
        if (value.size() == 19 && ParseSqlDateTime(value, t))
            record.CheckTime = t;
    }
    text("clinical_diagnosis", record.ClinicalDiagnosis);
    text("chief", record.ChiefComplaint);
    // With both elements filled, `caseorigin` wins because it is read last. atoi gives 0 for text
    // that does not start with a number.
    for (const char* name : {"casesource", "caseorigin"})
        if (const XmlElement e = root.FirstChildElement(name); e && !TextOf(e).empty())
            record.CaseSource = std::atoi(TextOf(e).c_str());
    if (const XmlElement e = root.FirstChildElement("devicename")) {
        std::string device = TextOf(e);
        // Both models are stored under one name; other names pass unchanged.
        if (device == "TAVROB" || device == "TAVROC")
            device = "TAVROX";
        record.DeviceModel = device;
    }
    return 1;
}
