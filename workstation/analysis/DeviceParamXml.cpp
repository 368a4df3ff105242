#include "workstation/analysis/DeviceParamXml.h"

#include "platform/AtomicFile.h"

#include "aecg/XmlText.h"
#include "platform/TextEncoding.h"

#include <utility>

int ReadDiagnosisXml(const std::string& path, ECG_PARAM_INFO& info)
{
    std::string text;
    if (path.empty() || ReadWholeFile(path, text, nullptr, kDeviceParamLimit) != FileReadResult::Ok)
        return 0;
    // Another program's file, parsed as every XML the system reads; one of
    // the old code page is turned into UTF-8 first.
    CXmlTree doc;
    if (!ParseXmlUtf8Text(IsValidUtf8(text) ? text : GbkToUtf8(text), doc))
        return 0;
    const XmlElement data = doc.RootElement();
    if (!data || std::string(data.Name()) != "Data")
        return 0;
    const XmlElement lead12 = data.FirstChildElement("Lead12");
    if (!lead12)
        return 0;

    using F = std::string ECG_PARAM_INFO::*;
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
        info.*field = v != nullptr ? v : "";
    }
    return 0;
}
