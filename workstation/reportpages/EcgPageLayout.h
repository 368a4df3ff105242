#pragma once

// Geometry of the 12-lead page: header band, calibration band and wave
// area, the rows (strips across the page, one per lead group, time running
// down) and the cells (one lead over one time slice). Engine code.

#include "workstation/report/ReportDC.h"
#include "workstation/reportpages/EcgMeasurementTable.h"
#include "workstation/reportpages/PrintContext.h"
#include "workstation/review/WaveStyle.h"

#include <array>

#include <string>
#include <vector>

struct EcgPageData;

// What one 12-lead page shows and how; the report settings come with the
// renderer's context (PrintContext).
struct EcgPageOptions {
    int pageMode = 1;                  // 0 single lead, 1 12-lead, 2 pacemaker, 3 and 4 live strip
    int speedIndex = 1;                // 0 12.5, 1 25, 2 50 mm/s
    double gain = 10;                  // mm/mV
    int startFrame = 0;                // first frame shown; may lie outside the recording
    WaveStyle waveStyle;               // columns, rows, rhythm rows, same time, Cabrera
    std::vector<int> leadShown;        // per row; empty: every row
    std::vector<double> leadPositions; // per row, baseline as a share of the wave area; empty: (2i + 1) / 2n
    int singleLead = 0;                // the lead of the single-lead page
    bool headerBlock = false;          // the header block of page kinds 15 and 17
    int summaryValue = 0;              // live strips: the recording length shown
    bool hasPaceStats = false;         // pacemaker page: the eight pacing shares
    std::array<double, 8> paceStats {};
    // The page drawn a quarter turn on portrait paper: time runs down the
    // sheet (the output functions honour it; DrawEcgPage draws on the
    // page it is given).
    bool landscape = false;
    PrintContext context;
};

// The region rectangles of a page kind.
using PageRegions = std::array<ReportRect, 23>;

// One trace drawn on the 12-lead page: lead `lead` from frame firstFrame,
// count points; point i at x = left + RoundToInt((xIndex + i) / F * q) and
// y = baseline - offset (clamped).
struct EcgTraceInfo {
    int lead = 0;
    std::string name;
    int baseline = 0;
    int left = 0;
    int xIndex = 0;
    int firstFrame = 0;
    int count = 0;
    bool inverted = false;
};

struct EcgPageLayout {
    ReportRect frame;
    ReportRect header;
    ReportRect waves;
    double speed = 25;
    double gain = 10;
    double unitsPerSample = 0;
    double countsToUnits = 0;
    int startFrame = 0;
    int framesPerColumn = 0;
    // The 12-lead page: its kind and regions, the wave area as the traces
    // used it, samples per row and the traces drawn.
    int kind = 0;
    PageRegions regions {};
    int samplesPerRow = 0;
    std::vector<EcgTraceInfo> traces;
};

// The byte offset of frame `frame` in a 16-bit interleaved sample file of
// `channels` channels, and the frame of a byte offset (truncating).
inline long long SampleToByteOffset(long long frame, int channels)
{
    return frame * channels * 2;
}
inline long long ByteOffsetToSample(long long offset, int channels)
{
    return channels > 0 ? offset / channels / 2 : 0;
}

// Paper speed in mm/s by index; an unknown index is 25 mm/s.
double PaperSpeed(int speedIndex);
// Device units moved by one raw count at gain mm/mV.
double CountsToUnits(double gain, double scale);
// Lead name of channel `lead` ("I" ... "V6", then the extra leads).
std::string LeadName(int lead, int channels, bool cabrera);
