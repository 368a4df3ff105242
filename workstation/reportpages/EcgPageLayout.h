#pragma once

// Geometry of the 12-lead page: header band, calibration band and wave
// area, the rows (strips across the page, one per lead group, time running
// down) and the cells (one lead over one time slice). Engine code.

#include "workstation/report/ReportDC.h"
#include "workstation/reportpages/EcgMeasurementTable.h"

#include <string>
#include <vector>

struct EcgPageData;

struct EcgPageOptions {
    int speedIndex = 1; // 0 12.5, 1 25, 2 50 mm/s
    int gain = 10;      // mm/mV
    bool autoGain = false;
    bool cabrera = false;
    int startFrame = 0; // first frame shown; may lie outside the recording
    std::string title = "12-Lead ECG Report";
    std::string footer;
    // The measurement table: normal ranges and arrows, negative axes as
    // value + 360, the stored ranges (null: defaults) and the language texts
    // (null: English).
    bool showRange = false;
    bool setAxis = false;
    const CAbnormalParams* ranges = nullptr;
    EcgTextLookup text;
};

struct EcgRow {
    int left = 0;
    int right = 0;
    int baseline = 0;
    bool rhythm = false;
};

struct EcgCell {
    int row = 0;
    int lead = 0;
    int firstFrame = 0;
    int frameCount = 0;
    int top = 0;
};

struct EcgPageLayout {
    ReportRect frame;
    ReportRect header;
    int calibrationTop = 0;
    ReportRect waves;
    double speed = 25;
    int gain = 10;
    double unitsPerSample = 0;
    double countsToUnits = 0;
    int startFrame = 0;
    int framesPerColumn = 0;
    std::vector<EcgRow> rows;
    std::vector<EcgCell> cells; // the leads in lead order, then the rhythm strip
};

// Paper speed in mm/s by index; an unknown index is 25 mm/s.
double PaperSpeed(int speedIndex);
// Device units moved by one raw count at gain mm/mV.
double CountsToUnits(int gain, double scale);
// The standard layout with a lead II rhythm strip, fitted to the page:
// three strips of four leads (five for 15 channels, six for 18), each lead
// over its own slice of the 10 s.
EcgPageLayout LayoutEcgPage(const ReportRect& page, const EcgPageOptions& options, double scale, int channels = 12);
// The same leads filling a box of a report template, without header or
// caption: as many frames per slice as the box's height holds.
EcgPageLayout LayoutEcgBox(const ReportRect& box, const EcgPageOptions& options, double scale, int channels = 12);
// Lead name of channel `lead` ("I" ... "V6", then the extra leads).
std::string LeadName(int lead, int channels, bool cabrera);
// Automatic gain: the largest of 20 and 10 mm/mV, not above `current`, at
// which the peak-to-peak heights of the rows add up to less than the wave
// area's width; else 5. The first 300 ms of each column slice are skipped
// (filter settling after a lead switch).
int ChooseEcgAutoGain(const EcgPageData& data, const EcgPageLayout& layout, int current, double scale);
