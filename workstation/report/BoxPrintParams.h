#pragma once

// The data blocks a content box carries for the report page piece it draws.
// Each block is copied into the box whole (texts and arrays included), so a
// box never points into a view that may close.

#include "workstation/analysis/MeasureRecords.h"
#include "workstation/review/WaveStyle.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The wave-view state handed to printing (fields numbered 1 to 13 in the
// order the content kinds use them).
struct WavePrintInfo {
    int leadCount = 0;                         // 1 channels per sample frame
    std::vector<int> leadShown;                // 2 per row or lead, nonzero drawn
    int64_t start = 0;                         // 3 start byte offset in the sample file
    std::string sampleFile;                    // 4
    std::string beatFile;                      // 5
    int speedIndex = 0;                        // 6 0 12.5, 1 25, 2 50 mm/s
    float gain = 0;                            // 7 mm/mV
    std::vector<double> leadPositions;         // 8 baseline as a fraction of the wave area
    WaveStyle layout;                          // 9
    std::vector<LeadMeasure> amplitudeRecords; // 10
    int amplitudeLabelValue = 0;               // 11
    int layoutFlag = 0;                        // 12 1 multi-lead, 0 single-lead layout
    int singleLead = 0;                        // 13
};

struct FcgPrintParams {
    int tabIndex = 0;
    std::array<int, 18> leadOrder {};
    int axisValue1 = 0;
    int axisValue2 = 0;
    std::vector<int> leadSpectra = std::vector<int>(1854, 0);
    double rowScale = 0;
    std::vector<float> phasePanelData = std::vector<float>(410, 0.0f);
    std::vector<float> spectrumPanel2Data = std::vector<float>(410, 0.0f);
    std::vector<float> timePanelData = std::vector<float>(3000, 0.0f);
    std::vector<float> spectrumPanelData = std::vector<float>(410, 0.0f);
    std::vector<int> timePanel2Data = std::vector<int>(16384, 0);
    std::array<int, 5> panelPoints {};
    std::array<int, 5> phasePanelPoints {};
    int leadTableValue1 = 0;
    int leadTableValue2 = 0;
    std::string caption;
    std::array<float, 12> rowMax {};
};

struct HrvPrintParams {
    std::array<double, 15> hrvResults {};
    int rrCount = 0;
    std::vector<uint16_t> rrSeries;
    int hrvDisplayMode = 0;
    int hrvPageValue1 = 0;
    int hrvPageValue2 = 0;
    std::string hrvText;
};

struct HfcgPrintParams {
    int hfcgValue0 = 0;
    int hfcgValue1 = 0;
    int hfcgValue2 = 0;
    int hfcgValue3 = 0;
    int hfcgValue4 = 0;
    std::string hfcgText;
    int hfcgValue5 = 0;
    // The count table and the whole mark table (the values 2 and 3).
    std::vector<int32_t> counts;
    std::vector<uint8_t> marks;
};

struct QtdPrintParams {
    int qtdValue0 = 0;
    int qtdValue1 = 0;
    int qtdValue2 = 0;
    int qtdValue3 = 0;
    std::array<std::array<uint8_t, 288>, 5> records288 {};
    std::array<std::array<uint8_t, 216>, 5> records216 {};
    std::array<uint8_t, 80> record80 {};
    int qtdValue4 = 0;
    int qtdValue5 = 0;
    int qtdValue6 = 0;
    std::string qtdText;
};

struct StlePrintParams {
    int stleValue0 = 0;
    int stleValue1 = 0;
    std::string stleText0;
    std::string stleText1;
    std::string stleText2;
    int stleValue2 = 0;
};

struct HrtPrintParams {
    int hrtValue0 = 0;
    int hrtValue1 = 0;
    int hrtValue2 = 0;
    std::vector<uint32_t> array0;
    std::array<double, 5> doubles0 {};
    std::vector<uint32_t> array1;
    std::vector<uint32_t> array2;
    std::vector<uint32_t> array3;
    std::array<double, 5> doubles1 {};
};
