// The text pages that close a thermal print-out: the report page (patient,
// measurements, statements, physician field) and the RR page (statistics,
// trend and histogram of the RR intervals). The print threads print them
// unless SetResultPagePrinters installs others.
#pragma once

#include "cart/analysis/AnalysisTypes.h"
#include "cart/printer/PrintTask.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

// The language text of an English default of the printed report (the key
// itself while no language is loaded).
std::string ReportText(const char* key);

// The conclusions title of a report page, "<<Conclusions>>" in the
// language: a language text already framed so (as the language loader
// stores it) is not framed twice.
std::string ConclusionsTitle(const std::string& languageText);

struct ReportPageInput {
    std::string szID;
    int status = -1; // of the analysis, 0 when it succeeded
    EcgGlobalMeasure global {};
    EcgLeadMeasure leads[12] {};
    int sex = 0;
    int nStyle = 0;
    bool rhythm = false;
    bool recgCase = false;
    std::vector<std::string> statements; // first statement first
};

// The 29 lines of the report page (line 28 printed first). When the
// measurements reach the conclusions line, the title and the statements
// move down instead of overwriting them.
std::array<std::string, 29> BuildReportLines(const ReportPageInput& input,
                                             const std::function<std::string(const char*)>& text);

// What the report page of a print job shows: the task's case and layout,
// the analysis and, unless the job prints pace marks (the statements are
// then left out), the statements in the conclusion file of the language.
ReportPageInput ReportInputOf(const PrintTask* task, int status, const EcgLeadMeasure* leads,
                              const EcgGlobalMeasure* global, int rhythm);

// Draws the report page into the thermal print bitmap from line 0 and sends
// it to the recorder. Results: 0 printed; 1 recorder failed; 2 stopped.
int PrintReport(PrintTask* task, int status, const EcgLeadMeasure* leads, const EcgGlobalMeasure* global, int rhythm);

// RR statistics of a beat list (intervals in ms).
struct RrStatistics {
    int n = 0;
    int minimum = 0;
    int maximum = 0;
    int mean = 0;
    int heartRate = 0;
    int deviation = 0;
    double maxOverMin = 0;
    int top = 0, low = 0, mid = 0; // trend axis, ms
    int histogramLow = 0, histogramSpan = 0;
    std::array<int, 11> edges {};
    std::array<int, 10> counts {};
    std::array<double, 10> percent {};
};
RrStatistics ComputeRrStatistics(const std::vector<int>& intervals);

// The RR intervals of a beat file (records of 32 bytes, the interval the
// int at byte 8). Results: false when the file cannot be read.
bool ReadRrIntervals(const std::string& path, std::vector<int>* intervals);

// The RR intervals of the task's case and its length in seconds, as the
// RR page counts and tells them: the analysis of the whole recording,
// whatever print came last (the page tells the whole length). The beat
// file is consumed. Results: false when stopped, or without beats.
bool TakeCaseRr(const PrintTask* task, std::vector<int>* intervals, int* seconds);

// Analyses the case, draws the RR page and sends it. Results: 0 printed; 1
// recorder failed; -1 stopped, no beat file or no memory.
int PrintRR(uint8_t* bitmap, PrintTask* task);
