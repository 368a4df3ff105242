// The VCG loop-parameter record VCG_PARAM and the case file vcgrpt.kdx that
// holds it, plus the count-to-millivolt conversion shared by the vector and
// late-potential modules and their report pages.
//
// VCG_PARAM, 284 bytes, little-endian IEEE singles, every array indexed by
// plane (0 frontal X/Y, 1 right sagittal Z/Y, 2 horizontal X/Z):
//     0 fQrsMax[3]      12 fPMax[3]       24 fTMax[3]          (mV)
//    36 fQrsMaxAngle[3] 48 fPMaxAngle[3]  60 fTMaxAngle[3]     (degrees)
//    72 szQrsRotation[3][10] 102 szPRotation[3][10] 132 szTRotation[3][10]
//   162 2 reserved bytes (zero)
//   164 fQrs10[3] 176 fQrs10Angle[3] 188 fQrs20[3] 200 fQrs20Angle[3]
//   212 fQrs30[3] 224 fQrs30Angle[3] 236 fQrs40[3] 248 fQrs40Angle[3]
//   260 fQrsTAngle[3]   272 fQrsTRatio[3]
// Rotation texts are "CW", "CCW" or "8", NUL-terminated inside their slot.
//
// vcgrpt.kdx: the 284-byte record, then the VCG prompt text of the case
// (single-byte characters, no terminator; absent when empty).
//
// Rules for vcgrpt.kdx:
// 1. It is replaced as a whole (platform/AtomicFile.h); a failed write keeps
//    the old file.
// 2. A reader takes the record only from a file of at least 284 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct VCG_PARAM {
    static constexpr size_t kSize = 284;
    static constexpr size_t kRotationSize = 10;

    float fQrsMax[3] = {};
    float fPMax[3] = {};
    float fTMax[3] = {};
    float fQrsMaxAngle[3] = {};
    float fPMaxAngle[3] = {};
    float fTMaxAngle[3] = {};
    char szQrsRotation[3][kRotationSize] = {};
    char szPRotation[3][kRotationSize] = {};
    char szTRotation[3][kRotationSize] = {};
    float fQrs10[3] = {};
    float fQrs10Angle[3] = {};
    float fQrs20[3] = {};
    float fQrs20Angle[3] = {};
    float fQrs30[3] = {};
    float fQrs30Angle[3] = {};
    float fQrs40[3] = {};
    float fQrs40Angle[3] = {};
    float fQrsTAngle[3] = {};
    float fQrsTRatio[3] = {};

    // Writes exactly kSize bytes.
    void Encode(uint8_t* out) const;
    // Reads exactly kSize bytes; each rotation text is cut at its slot's end.
    static VCG_PARAM Decode(const uint8_t* in);
};

// The language key that names a stored rotation text to the reader ("CW",
// "CCW"), or nullptr for one shown as stored ("8" is a figure).
inline const char* RotationTextKey(const std::string& rotation)
{
    if (rotation == "CW")
        return "IDS_VCG_CW";
    if (rotation == "CCW")
        return "IDS_VCG_CCW";
    return nullptr;
}

// ADC counts (2.25 uV each) to millivolts.
float CountsToMv(double counts);

// Replaces vcgrpt.kdx at path with the record followed by the prompt text.
// Results: true when the new file is in place; false with the old file kept
// (error, when given, says why).
bool SaveVcgReportFile(const std::string& path, const VCG_PARAM& record, const std::string& prompt = {},
                       std::string* error = nullptr);

// Puts a fresh record at the start of vcgrpt.kdx and keeps the prompt text
// behind an old whole record; a missing or shorter file gets the record
// alone. Results: true when the new file is in place; false with the old
// file kept (also when it exists but cannot be read; error, when given,
// says why).
bool UpdateVcgReportRecord(const std::string& path, const VCG_PARAM& record, std::string* error = nullptr);

// Reads vcgrpt.kdx. Results: true when the file holds at least the record
// (record and prompt filled); false when it is missing, unreadable or
// shorter, outputs untouched.
bool LoadVcgReportFile(const std::string& path, VCG_PARAM& record, std::string& prompt);
