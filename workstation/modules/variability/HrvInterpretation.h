// The HRV form view's interpretation text for the user's own report
// templates: texts chosen from HRVResult.ini (program folder) by fixed value
// bands, and words and arrows chosen by fixed norms. No window: the form
// view and the report pages call these.
//
// HRVResult.ini holds one section per judged value ("LF", "HF", "LF/HF",
// "SDNN") with keys "CONTEXT0", "CONTEXT1", ...; its texts are the user's.
//
// One rule for every bound, of the bands and of the norms: a value exactly
// on a bound belongs to the band nearer the normal one. So the normal band
// holds both its bounds (LF 754 .. 1586 is "CONTEXT0"), LF 338 belongs to
// 338 .. 754 and LF 2002 to 1586 .. 2002.
#pragma once

#include <string>

class CIniFile;

// The judged values, in the order of their sections' band tables.
enum HrvJudgedValue {
    kHrvJudgeLF = 0,
    kHrvJudgeHF = 1,
    kHrvJudgeLFHF = 2,
    kHrvJudgeSDNN = 3,
};

// Results: the CONTEXT index of value's band for kind (0 the normal band);
// -1 for an unknown kind or a value that is not a number.
int HrvInterpretationBand(double value, int kind);

// Results: the text of key "CONTEXT<band>" of kind's section of ini,
// followed by CR LF; empty when no band matches or the key is missing or
// empty.
std::string HrvInterpretationText(const CIniFile& ini, double value, int kind);
// The same, reading HRVResult.ini at iniPath (a missing file gives empty
// texts).
std::string HrvInterpretationText(const std::string& iniPath, double value, int kind);

// Results: 0 below mean - deviation, 2 above mean + deviation, 1 otherwise
// (both bounds inside).
int HrvClassifyAgainstNorm(double value, double mean, double deviation);

// Norms (mean, deviation) of the values the templates judge.
struct HrvNorm {
    double mean;
    double deviation;
};
inline constexpr HrvNorm kHrvTotalPowerNorm {3466, 1018};
inline constexpr HrvNorm kHrvLFNorm {1170, 416};
inline constexpr HrvNorm kHrvHFNorm {975, 203};
inline constexpr HrvNorm kHrvSDNNNorm {141, 39};
inline constexpr HrvNorm kHrvRMSSDNorm {27, 12};

// Results: the class of an LF/HF ratio: 1 from 1.5 to 2 (both included),
// 2 above, 0 below.
int HrvRatioClass(double lfhf);

// Replaces the interpretation placeholders of one text element of an own
// template, each looked for once, in this order: "%CLF%", "%CHF%",
// "%CLF/HF%", "%CSDNN%" (interpretation texts), "%LOWHIGHT%", "%INCREACE%"
// (LF norm), "%HLOWHIGHT%", "%HINCREACE%" (HF norm), "%ENLAGE%",
// "%BALANCE%" (LF/HF) replace every occurrence; then the first of
// "%totalpower%", "%LF%", "%HF%", "%LF/HF%", "%SDNN%", "%Sqrt%" found makes
// the whole text its value with two decimals, a blank and its arrow.
// params are the 15 HRV parameters (HrvParam order).
// Results: the new text (text itself when it holds no placeholder).
std::string FillHrvPlaceholders(const std::string& text, const double* params, const CIniFile& ini);
