#include "workstation/analysis/DeviceParamXml.h"

#include <tinyxml2.h>

#include <filesystem>
#include <utility>
#include <system_error>

int ReadDiagnosisXml(const std::string& path, ECG_PARAM_INFO& info)
{
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return 0;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS)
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
