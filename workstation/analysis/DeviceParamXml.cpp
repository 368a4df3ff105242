#include "workstation/analysis/DeviceParamXml.h"

#include <tinyxml2.h>

#include <filesystem>
#include <system_error>

int ReadDiagnosisXml(const std::string& path, ECG_PARAM_INFO& info)
{
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return 0;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) return 0;
    const tinyxml2::XMLElement* data = doc.FirstChildElement();
    if (data == nullptr || std::string(data->Name()) != "Data") return 0;
    const tinyxml2::XMLElement* lead12 = data->FirstChildElement("Lead12");
    if (lead12 == nullptr) return 0;

    const auto attr = [lead12](const char* name) {
        const char* v = lead12->Attribute(name);
        return v != nullptr ? std::string(v) : std::string();
    };
    info.HR = attr("HR");
    info.PR = attr("PR");
    info.PDur = attr("PDur");
    info.QRSDur = attr("QRSDur");
    info.TDur = attr("TDur");
    info.QTDur = attr("QTDur");
    info.QTCDur = attr("QTCDur");
    info.PAxis = attr("PAxis");
    info.QRSAxis = attr("QRSAxis");
    info.TAxis = attr("TAxis");
    info.RV5 = attr("RV5");
    info.SV1 = attr("SV1");
    info.Diagnose = attr("Diagnose");
    return 0;
}
