#pragma once

#include "workstation/casestore/CaseInfo.h"

#include <cstdint>
#include <string>
#include <vector>

class CADODatabase;

// What the case comparison needs besides its windows: which cases can be
// compared, the grid of panes, the display scale and the ruler.

inline constexpr int kCompareMaxCases = 9;

// Wilson lead count of a lead-system code: 12, 15 or 18; 0 for none.
int WilsonLeadCount(const std::string& sampleFasion);

// The sample file of a case: Archive/<id>/tmpecg.kdx when it exists, else
// Archive/<id>/ecg.kdx; "" when neither exists.
std::string CompareDataPath(const std::string& archiveDir, const std::string& caseId);
// The pace marks beside that sample file (its folder's pmsW.kdx).
std::string ComparePacePath(const std::string& dataPath);

// The selected cases that can be compared: those with Wilson leads whose
// sample file exists, in CaseID order. The Compare command hands over
// exactly these, so the button and the dialog agree.
bool LoadComparableCases(CADODatabase& db, const std::vector<std::string>& caseIds, const std::string& archiveDir,
                         std::vector<CASE_INFO>& cases);

// Result: true when that many comparable cases may be compared (2, 3, 4,
// 6 or 8: counts that fill the grid).
bool IsComparableCount(size_t count);

// Rows and columns of the pane grid for a case count; 0 x 0 beyond nine.
struct PaneGrid {
    int rows = 0;
    int columns = 0;
};
PaneGrid ComparePaneGrid(int count);

// Gain in mm/mV of a gain index (0 to 8); any other index gives 10.
int CompareGainMm(int gainIndex);
// Lead groups of a gain index: 1, 2, 3 or 4.
int CompareGroupCount(int gainIndex);
// Leads per group for a lead count and group count.
int CompareGroupSize(int leadCount, int groups);
// Speed in mm/s of a speed index (0 to 2; others 25) and samples per pixel
// column at 4 pixels per mm and 1000 samples per second.
double CompareSpeedMm(int speedIndex);
int CompareSamplesPerColumn(int speedIndex);

// Pixel columns of data from column `firstColumn` on, at most `width`:
// never negative, also past the end of the data.
int CompareVisibleColumns(int64_t fileBytes, int leadCount, int samplesPerColumn, int64_t firstColumn, int width);

// Heart rate of an RR interval in milliseconds, rounded; 0 for none.
int RulerHeartRate(double rrMs);

// Samples between a sample of the shown file and its pace mark: 1109 when
// the case's analysis copy and raw file differ in length and the shown file
// is the analysis copy, else 0.
int CasePaceOffset(const std::string& archiveDir, const std::string& caseId, const std::string& dataPath);

// One value per column of one channel: the sample farthest from mid-scale
// among the column's samples (interleaved frames of `leads` channels).
int PickColumnValue(const int16_t* frames, int sampleCount, int leads, int channel);
