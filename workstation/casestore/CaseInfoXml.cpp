#include "workstation/casestore/CaseInfoXml.h"

#include "platform/TextTrim.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/core/NumberUtils.h"

#include "aecg/XmlText.h"

namespace {

// Loads and parses the file, converting it to UTF-8 first when it is GBK,
// as every XML the system reads is parsed: the file is another program's,
// and the work and memory it can demand are bounded by what it holds.
// Result: the root element "CaseInfo", or none with `why` saying why.
XmlElement LoadCaseInfo(const std::string& path, CXmlTree& doc, std::string* why)
{
    // Only a regular file is read: a FIFO put in its place must not hold
    // New Patient in open().
    std::string bytes;
    switch (ReadProgramFile(ProgramFileKind::CaseInformation, path, bytes, why)) {
    case FileReadResult::Ok:
        break;
    case FileReadResult::Missing:
        if (why)
            *why = std::string(ProgramFileKindOf(ProgramFileKind::CaseInformation).what) + " " + path + " is not there";
        return {};
    case FileReadResult::Error:
        return {};
    }
    std::string text, problem;
    if (!WorkstationXmlToUtf8(bytes, text, &problem, CodePageRule::DeclarationFirst) ||
        !ParseXmlUtf8Text(text, doc, &problem)) {
        if (why)
            *why = ProgramFileProblem(ProgramFileKind::CaseInformation, path, problem);
        return {};
    }
    const XmlElement root = doc.RootElement();
    if (std::string(root.Name()) != "CaseInfo") {
        if (why)
            *why = ProgramFileProblem(ProgramFileKind::CaseInformation, path,
                                      "its root element is <" + std::string(root.Name()).substr(0, 40) +
                                          ">, not <CaseInfo>");
        return {};
    }
    return root;
}

// Text of a child element: true and `text` set (a missing text counts as
// empty) when the child exists.
bool ChildText(XmlElement root, const char* name, std::string& text)
{
    const XmlElement child = root.FirstChildElement(name);
    if (!child)
        return false;
    const char* value = child.GetText();
    text = value ? value : "";
    return true;
}

// Characters `from` .. `from + count` of the Birthday text as a number.
int DatePart(const std::string& text, size_t from, size_t count)
{
    const std::string part = text.substr(from, count);
    if (part.empty() || part[0] < '0' || part[0] > '9')
        return 0;
    return LeadingInt(part);
}

} // namespace

int ReadCaseInfoXml(const std::string& path, CASE_INFO& record, AcquisitionPlan& plan,
                    std::array<std::string, 4>& caseItems, const SYSTEMTIME& now, std::string* why)
{
    CXmlTree doc;
    const XmlElement root = LoadCaseInfo(path, doc, why);
    if (!root)
        return 0;

    std::string text;
    if (ChildText(root, "Name", text))
        record.CaseName = text;
    if (ChildText(root, "Sex", text))
        record.CaseSex = SexCodeFromText(text);
    if (ChildText(root, "Age", text))
        record.CaseAge = text;
    if (ChildText(root, "Birthday", text) && text.size() >= 10) {
        SYSTEMTIME birthday;
        birthday.wYear = static_cast<uint16_t>(DatePart(text, 0, 4));
        birthday.wMonth = static_cast<uint16_t>(DatePart(text, 5, 2));
        birthday.wDay = static_cast<uint16_t>(DatePart(text, 8, 2));
        int years = 0, days = 0;
        // An impossible or future date is ignored rather than stored.
        if (ComputeAge(birthday, now, years, days)) {
            birthday.wDayOfWeek = static_cast<uint16_t>(DayOfWeek(birthday.wYear, birthday.wMonth, birthday.wDay));
            record.CaseBirthday = birthday;
            record.CaseAge = std::to_string(years);
            record.CaseAgeDay = std::to_string(days);
        }
    }
    if (ChildText(root, "Pace", text))
        record.CasePace = PaceCodeFromText(text);
    struct Field {
        const char* element;
        std::string CASE_INFO::*member;
    };
    static const Field fields[] = {
        {"Height", &CASE_INFO::CaseHeight},
        {"Weight", &CASE_INFO::CaseWeight},
        {"Office", &CASE_INFO::Office},
        {"DoorID", &CASE_INFO::CaseDoorID},
        {"BedID", &CASE_INFO::CaseBedID},
        {"HisID", &CASE_INFO::CaseHistoryID},
        {"InHosID", &CASE_INFO::CaseInHospitalID},
        {"IDCard", &CASE_INFO::CaseIDCard},
        {"InSureID", &CASE_INFO::CaseInsureID},
        {"Tel", &CASE_INFO::CaseTel},
        {"Add", &CASE_INFO::CaseAddress},
        {"PhyName", &CASE_INFO::PhysicianName},
        {"PhyTel", &CASE_INFO::PhysicianTel},
        {"Remark", &CASE_INFO::CaseRemark},
        {"Item1", &CASE_INFO::Custom1},
        {"Item2", &CASE_INFO::Custom2},
        {"Item3", &CASE_INFO::Custom3},
        {"Item4", &CASE_INFO::Custom4},
    };
    for (const Field& field : fields) {
        if (ChildText(root, field.element, text))
            record.*field.member = text;
    }

    plan.m_wilsonLeadCode = 0;
    plan.m_wilsonState = 0;
    plan.m_frankOn = 0;
    plan.m_frankState = 0;
    plan.m_wilsonTimed = 0;
    plan.m_wilsonSeconds = 0;
    plan.m_frankTimed = 0;
    plan.m_frankSeconds = 0;
    plan.m_firstPart = 0;
    auto inRange = [](int value, int low, int high) { return value >= low && value <= high ? value : 0; };
    // A part's limit flag, then its seconds, which switch the flag off when
    // out of range.
    auto readPart = [&](const char* limitElement, const char* timeElement, int32_t& timed, int32_t& seconds) {
        if (ChildText(root, limitElement, text))
            timed = inRange(LeadingInt(text), 0, 1);
        if (ChildText(root, timeElement, text)) {
            seconds = LeadingInt(text);
            if (seconds < kMinPartLimit_s || seconds > kMaxPartLimit_s)
                timed = 0;
        }
    };
    if (ChildText(root, "Wilson", text))
        plan.m_wilsonLeadCode = inRange(LeadingInt(text), 0, 3);
    readPart("WilsonLimit", "WlimitTime", plan.m_wilsonTimed, plan.m_wilsonSeconds);
    if (ChildText(root, "Frank", text))
        plan.m_frankOn = inRange(LeadingInt(text), 0, 1);
    readPart("FrankLimit", "FlimitTime", plan.m_frankTimed, plan.m_frankSeconds);
    if (plan.m_wilsonLeadCode != 0 && plan.m_frankOn != 0 && ChildText(root, "SampleOrder", text)) {
        const int order = LeadingInt(text);
        if (order == 0 || order == 1)
            plan.m_firstPart = order;
    }

    caseItems = {record.Custom1, record.Custom2, record.Custom3, record.Custom4};
    return 1;
}

int ReadCaseInfoXml(const std::string& path, CASE_INFO& record, AcquisitionPlan& plan,
                    std::array<std::string, 4>& caseItems, std::string* why)
{
    SYSTEMTIME now;
    GetLocalTime(now);
    return ReadCaseInfoXml(path, record, plan, caseItems, now, why);
}

std::string GetCaseIdFromXml(const std::string& path)
{
    CXmlTree doc;
    const XmlElement root = LoadCaseInfo(path, doc, nullptr);
    std::string text;
    if (!root || !ChildText(root, "CaseID", text))
        return {};
    text = TrimBlanks(text);
    return IsCaseIdForm(text) ? text : std::string();
}
