/*
 * Reads a cart's measurement texts from an XML file into a record of strings, without interpreting
 * them. The path goes through reading, conversion to UTF-8, parsing and a check of the two
 * expected elements, and the record is touched only after all of these succeed.
 */
#include "workstation/analysis/DeviceParamXml.h"

#include "aecg/XmlText.h"

#include <utility>

int ReadDiagnosisXml(const std::string& path, ECG_PARAM_INFO& info, std::string* why)
{
    if (why)
        why->clear();
    std::string bytes;
    // An empty path returns with the reason left empty, like a missing file.
    if (path.empty() || ReadProgramFile(ProgramFileKind::DeviceParameters, path, bytes, why) != FileReadResult::Ok)
        return 0;
    const auto refuse = [&](const std::string& problem) {
        if (why)
            *why = ProgramFileProblem(ProgramFileKind::DeviceParameters, path, problem);
        return 0;
    };
    // Another program's file, parsed as every XML the system reads; one of
    // the old code page is turned into UTF-8 first.
    std::string text, problem;
    CXmlTree doc;
    if (!WorkstationXmlToUtf8(bytes, text, &problem, CodePageRule::Utf8First, false) ||
        !ParseXmlUtf8Text(text, doc, &problem))
        return refuse(problem);
    const XmlElement data = doc.RootElement();
    if (std::string(data.Name()) != "Data")
        return refuse("its root element is <" + std::string(data.Name()).substr(0, 40) + ">, not <Data>");
    const XmlElement lead12 = data.FirstChildElement("Lead12");
    if (!lead12)
        return refuse("it holds no <Lead12>");

    using F = std::string ECG_PARAM_INFO::*;
    // Pairs each attribute with the member that receives it; a further attribute needs only a row
    // here and a field in the record.
    static const std::pair<const char*, F> kAttributes[] = {
        {"HR", &ECG_PARAM_INFO::HR},
        {"PR", &ECG_PARAM_INFO::PR},
        {"PDur", &ECG_PARAM_INFO::PDur},
        {"QRSDur", &ECG_PARAM_INFO::QRSDur},
        {"TDur", &ECG_PARAM_INFO::TDur},
        {"QTDur", &ECG_PARAM_INFO::QTDur},
        {"QTCDur", &ECG_PARAM_INFO::QTCDur},
        {"PAxis", &ECG_PARAM_INFO::PAxis},
        {"QRSAxis", &ECG_PARAM_INFO::QRSAxis},
        {"TAxis", &ECG_PARAM_INFO::TAxis},
        {"RV5", &ECG_PARAM_INFO::RV5},
        {"SV1", &ECG_PARAM_INFO::SV1},
        {"Diagnose", &ECG_PARAM_INFO::Diagnose},
    };
    for (const auto& [name, field] : kAttributes) {
        const char* v = lead12.Attribute(name);
        // Attribute() gives null for a missing attribute, and assigning null to a std::string is
        // undefined, hence the empty text.
        info.*field = v != nullptr ? v : "";
    }
    return 0;
}
