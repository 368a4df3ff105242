// The measurement texts a cart leaves with a case (DeviceParam.xml in the
// case folder): root element Data, child element Lead12, whose attributes
// carry the heart rate, intervals and durations (ms), the three frontal
// axes (degrees, decimals allowed), R in V5 and S in V1 (uV) and a
// conclusion, all as text.
#pragma once

#include "workstation/core/ProgramFiles.h"

#include <cstddef>
#include <string>

// The file carries thirteen short attributes and one conclusion, the same
// text LatestDiagnosis.xml carries, so it gets that file's cap. A file
// past it is not read: parsed whole, 40 MB of empty elements cost a
// gigabyte of memory.
inline constexpr size_t kDeviceParamLimit = kDeviceParamFileLimit;

// Fifteen texts, empty after construction, named after the attributes of
// Lead12; the two between SV1 and Diagnose are not read from the file.
struct ECG_PARAM_INFO {
    std::string HR;
    std::string PR;
    std::string PDur;
    std::string QRSDur;
    std::string TDur;
    std::string QTDur;
    std::string QTCDur;
    std::string PAxis;
    std::string QRSAxis;
    std::string TAxis;
    std::string RV5;
    std::string SV1;
    std::string Rv5_Sv1_1;
    std::string Rv5_Sv1_2;
    std::string Diagnose;
};

// Copies the thirteen attributes of Data/Lead12 into `info` (a missing
// attribute gives an empty text). A missing or unreadable file, one that is
// not a regular file or is longer than kDeviceParamLimit bytes, a parse
// error, a first element other than Data or no Lead12 leave `info` as it
// was, and `why` (when given) says which, naming the file ("" when it was
// read or is missing). Results: 0 in every case; the record shows what was
// read.
int ReadDiagnosisXml(const std::string& path, ECG_PARAM_INFO& info, std::string* why = nullptr);
