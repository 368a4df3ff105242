#include "workstation/interchange/CaseInfoExport.h"

#include "platform/AtomicFile.h"
#include "workstation/analysis/BodyAmplitude.h"
#include "platform/TextEncoding.h"
#include "workstation/analysis/MeasureRecords.h"
#include "workstation/core/FileUtils.h"
#include "workstation/interchange/AecgCommon.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

constexpr size_t kMaxInfoXmlBytes = 4 << 20;

struct Value {
    const char* name;
    const char* unit;
    std::string text;
};

std::string IntText(int value, bool show)
{
    return show ? std::to_string(value) : std::string();
}

std::string FixedText(double value)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string AxisText(int heldTimesTen, bool axisAsPositive)
{
    if (heldTimesTen == 0)
        return {};
    double axis = heldTimesTen / 10.0;
    if (axis < 0 && axisAsPositive)
        axis += 360.0;
    return FixedText(axis);
}

// Empty for an amplitude too small to measure or beyond what a body gives.
std::string AmplitudeText(int microvolts)
{
    return (microvolts > 9 || microvolts < -9) && IsBodyAmplitude(microvolts) ? FixedText(microvolts / 1000.0)
                                                                              : std::string();
}

std::vector<Value> MeasureValues(const int* leads, const GlobalMeasure& m, bool axisAsPositive)
{
    const auto amp = [&](int lead, int index) { return leads[lead * kLeadMeasureInts + index]; };
    return {
        {"HeartRate", "bpm", IntText(m.m_nHR, m.m_nHR > 0)},
        {"PRInterval", "ms", IntText(m.m_nPR, m.m_nPR > 0)},
        {"PAxis", "deg", AxisText(m.m_nPAxis, axisAsPositive)},
        {"QRSAxis", "deg", AxisText(m.m_nQRSAxis, axisAsPositive)},
        {"TAxis", "deg", AxisText(m.m_nTAxis, axisAsPositive)},
        {"QTInterval", "ms", IntText(m.m_nQTDur, m.m_nQTDur > 0)},
        {"QTcInterval", "ms", IntText(m.m_nQTCDur, m.m_nQTCDur > 0)},
        {"PDuration", "ms", IntText(m.m_nPDur, m.m_nPDur > 0)},
        {"QRSDuration", "ms", IntText(m.m_nQRSDur, m.m_nQRSDur > 0)},
        {"TDuration", "ms", IntText(m.m_nTDur, m.m_nTDur > 0)},
        {"RV5", "mV", AmplitudeText(amp(10, kLeadMeasureR))},
        {"RV1", "mV", AmplitudeText(amp(6, kLeadMeasureR))},
        {"SV5", "mV", AmplitudeText(amp(10, kLeadMeasureS))},
        {"SV1", "mV", AmplitudeText(amp(6, kLeadMeasureS))},
    };
}

std::vector<Value> HrvValueList(const HrvValues& h)
{
    return {
        {"Total", "ms*ms", FixedText(h.totalPower)}, {"LF", "ms*ms", FixedText(h.lfPower)},
        {"HF", "ms*ms", FixedText(h.hfPower)},       {"LF-HF", "", FixedText(h.lfHfRatio)},
        {"SDNN", "ms", FixedText(h.sdnn)},           {"Sqrt", "ms", FixedText(h.rmssd)},
    };
}

std::string DateText(const SYSTEMTIME& t)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", t.wYear, t.wMonth, t.wDay);
    return text;
}

int CreateFile(const std::string& path, const CASE_INFO& c, const std::string& conclusion,
               const std::vector<Value>& values)
{
    CXmlWriter xml;
    xml.Open("CaseInfo");
    const std::pair<const char*, std::string> fields[] = {
        {"Name", c.CaseName},
        {"Sex", c.CaseSex},
        {"Birthday", DateText(c.CaseBirthday)},
        {"Height", c.CaseHeight},
        {"Weight", c.CaseWeight},
        {"Office", c.Office},
        {"DoorID", c.CaseDoorID},
        {"BedID", c.CaseBedID},
        {"HisID", c.CaseHistoryID},
        {"InHosID", c.CaseInHospitalID},
        {"IDCard", c.CaseIDCard},
        {"Pace", c.CasePace},
        {"InSureID", c.CaseInsureID},
        {"Tel", c.CaseTel},
        {"Fax", c.CaseFax},
        {"Add", c.CaseAddress},
        {"Email", c.CaseEmail},
        {"HosName", c.HospitalName},
        {"PhyName", c.PhysicianName},
        {"PhyTel", c.PhysicianTel},
        {"PhyFax", c.PhysicianFax},
        {"Remark", c.CaseRemark},
        {"Item1", c.Custom1},
        {"Item2", c.Custom2},
        {"Item3", c.Custom3},
        {"Item4", c.Custom4},
        {"Conclusion", conclusion},
    };
    for (const auto& [name, text] : fields)
        xml.TextElement(name, text);
    for (const Value& v : values) {
        xml.Open(v.name).Attribute("Unit", v.unit);
        if (!v.text.empty())
            xml.Text(v.text);
        xml.Close();
    }
    return WriteFileAtomically(path, xml.Finish()) ? 1 : 0;
}

int UpdateFile(const std::string& path, const std::string& conclusion, const std::vector<Value>& values)
{
    std::string bytes;
    if (ReadWholeFile(path, bytes, nullptr, kMaxInfoXmlBytes) != FileReadResult::Ok)
        return 0;
    // Older files were written in GBK under a GBK declaration.
    const size_t declEnd = bytes.compare(0, 5, "<?xml") == 0 ? bytes.find("?>") : std::string::npos;
    const std::string declaration = declEnd == std::string::npos ? std::string() : bytes.substr(0, declEnd);
    if (declaration.find("GB") != std::string::npos || declaration.find("gb") != std::string::npos)
        bytes = GbkToUtf8(bytes);
    XMLDocument doc;
    if (doc.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS)
        return 0;
    XMLElement* root = doc.RootElement();
    if (!root || std::strcmp(root->Name(), "CaseInfo") != 0)
        return 0;
    const auto set = [&](const char* name, const char* unit, const std::string& text, bool withUnit) {
        if (XMLElement* e = root->FirstChildElement(name)) {
            e->SetText(text.c_str());
            return;
        }
        XMLElement* e = doc.NewElement(name);
        if (withUnit)
            e->SetAttribute("Unit", unit);
        if (!text.empty())
            e->SetText(text.c_str());
        root->InsertEndChild(e);
    };
    set("Conclusion", "", conclusion, false);
    for (const Value& v : values)
        set(v.name, v.unit, v.text, true);
    // The file is UTF-8 from now on, and says so.
    if (doc.FirstChild() && doc.FirstChild()->ToDeclaration())
        doc.DeleteNode(doc.FirstChild());
    doc.InsertFirstChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    return WriteFileAtomically(path, std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1))) ? 1 : 0;
}

} // namespace

int ExportDataXml(const std::string& xmlPath, const CASE_INFO& caseInfo, const std::string& conclusion,
                  const int* leadMeasures, const GlobalMeasure* measure, const HrvValues* hrv, bool axisAsPositive)
{
    std::vector<Value> values;
    if (leadMeasures && measure)
        values = MeasureValues(leadMeasures, *measure, axisAsPositive);
    if (hrv) {
        std::vector<Value> more = HrvValueList(*hrv);
        values.insert(values.end(), more.begin(), more.end());
    }
    if (PathExists(xmlPath))
        return UpdateFile(xmlPath, conclusion, values);
    return CreateFile(xmlPath, caseInfo, conclusion, values);
}

int ExportDataXml(const std::string& xmlPath, const CASE_INFO& caseInfo, const std::string& conclusion,
                  const int* leadMeasures, const GlobalMeasure* measure, const HrvValues* hrv)
{
    return ExportDataXml(xmlPath, caseInfo, conclusion, leadMeasures, measure, hrv, CSystemSettingStore::SetAxis != 0);
}
