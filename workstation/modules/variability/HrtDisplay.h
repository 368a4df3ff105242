// What the HRT window and page show beside the turbulence results: the
// beat counts of the case's Wilson beat file.
#pragma once

#include "workstation/modules/variability/CCalcHRT.h"

#include <string>

struct HrtBeatCounts {
    int total = 0;       // whole 504-byte records
    int normal = 0;      // kind 1
    int ventricular = 0; // kind 2
};

// Results: the counts of the beat file at path; zeros when it is missing.
HrtBeatCounts CountHrtBeats(const std::string& path);
// The same of the Wilson beat file of the case a window read.
class CCaseReadState;
HrtBeatCounts CountHrtBeats(const CCaseReadState& state);

// Which risk rows of a window's result lie in their normal range (drawn
// green; red otherwise): TO not above 0, TS above 2.5 ms per RR interval
// (Schmidt et al.), age below 65 years, heart rate 75 bpm or less, RR
// deviation above 20 ms (its whole part).
struct HrtRiskRows {
    bool onset = false;
    bool slope = false;
    bool age = false;
    bool heartRate = false;
    bool deviation = false;
};
HrtRiskRows HrtNormalRows(const HrtResult& result, int age);

// The patient's age in years from the case's age text; kUnknownAge when it
// holds no number (an age not entered is no age of 0).
constexpr int kUnknownAge = -1;
int HrtAgeYears(const std::string& caseAge);
