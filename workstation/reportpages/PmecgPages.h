#pragma once

// The pacemaker ECG module's report page as its window shows it: the
// 12-lead page titled "PMECG" (page mode 2) from the window's first shown
// frame, at its speed and gain, with its shown leads where the window
// placed them, the case's diagnosis data and conclusion and the eight
// pacing ratios the window shows. Engine code: the window gathers its
// state into PmecgPageView.

#include "workstation/report/ReportDC.h"
#include "workstation/reportpages/EcgPageData.h"
#include "workstation/reportpages/EcgPageLayout.h"
#include "workstation/reportpages/PrintContext.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct PmecgPageView {
    int64_t startOffset = 0;           // byte offset of the first shown frame in the analysis copy
    int speedIndex = 1;                // 0 12.5, 1 25, 2 50 mm/s
    int gainIndex = 1;                 // 0 5, 1 10, 2 20 mm/mV
    std::vector<int> leadShown;        // per lead; empty: every lead
    std::vector<double> leadPositions; // per lead, baseline as a share of the wave area
    int singleLead = -1;               // a lead alone on the single-lead page; -1: the pacemaker page
    bool hasRatios = false;            // a paced case's pacing ratios
    std::array<double, 8> ratios {};   // classes 9 ... 16
};

struct PmecgPage {
    EcgPageData data;
    EcgPageOptions options;
};

// Reads the case folder's samples, diagnosis data and conclusion for the
// window's state. Without the diagnosis file the conclusion is the case
// folder's Ecg_advice.txt (when present) and the measurements are zero.
// Results: false with the reason when the samples cannot be read.
bool LoadPmecgPage(const std::string& caseFolder, int leads, const PmecgPageView& view, const PrintContext& context,
                   PmecgPage& page, std::string& error);
// The same of the case the pacemaker window read (casestore/CaseReadState.h).
class CCaseReadState;
bool LoadPmecgPage(const CCaseReadState& state, int leads, const PmecgPageView& view, const PrintContext& context,
                   PmecgPage& page, std::string& error);

// Draws the page on `rect` (1/600 inch). Results: the layout drawn.
EcgPageLayout DrawPmecgPage(CReportDC& dc, const ReportRect& rect, const PmecgPage& page);

// Whether the conclusion fits the page's diagnosis box on a sheet of
// `rect`'s size.
bool PmecgConclusionFits(const ReportRect& rect, const PmecgPage& page);
