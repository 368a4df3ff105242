#pragma once

// Report units: template inches and points turned into device units at the
// resolution of the page being drawn. The resolution is one process-wide
// value, set before each page: pages are drawn on the interface thread, one
// at a time.

#include "workstation/report/ReportDC.h"

struct InchRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool operator==(const InchRect&) const = default;
};

void SetReportDpi(int dotsPerInch);
int GetReportDpi();

// Results: resolution x inches + 0.5, truncated toward zero.
int InchToDevice(double inches);
// Results: resolution / 72 x points + 0.5, truncated toward zero.
int PointToDevice(double points);
// Converts each value with InchToDevice, keeping them as doubles.
void RectInchToDevice(InchRect& rect);
// Moves the rectangle by minus the device's physical offsets, so positions
// count from the paper's corner rather than from the printable area's.
void RemovePrinterOffset(const CReportDC& dc, ReportRect& rect);
