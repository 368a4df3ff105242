#include "workstation/analysis/DeviceParamXml.h"

#include "platform/AtomicFile.h"

#include <tinyxml2.h>

#include <utility>

int ReadDiagnosisXml(const std::string& path, ECG_PARAM_INFO& info)
{
    std::string text;
    if (path.empty() || ReadWholeFile(path, text, nullptr, kDeviceParamLimit) != FileReadResult::Ok)
        return 0;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
        return 0;
    const tinyxml2::XMLElement* data = doc.FirstChildElement();
    if (data == nullptr || std::string(data->Name()) != "Data")
        return 0;
    const tinyxml2::XMLElement* lead12 = data->FirstChildElement("Lead12");
    if (lead12 == nullptr)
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
        const char* v = lead12->Attribute(name);
        info.*field = v != nullptr ? v : "";
    }
    return 0;
}
