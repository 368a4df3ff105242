/*
 * Scales inches and points to device units by one shared atomic resolution, 600 until it is set;
 * values already converted do not follow a later change.
 */
#include "workstation/report/ReportUnits.h"

#include <atomic>

namespace {
std::atomic<int> g_reportDpi {600};
}

void SetReportDpi(int dotsPerInch)
{
    g_reportDpi = dotsPerInch;
}

int GetReportDpi()
{
    return g_reportDpi;
}

int InchToDevice(double inches)
{
    // At 600, 1.3 inches gives 780, while -0.01 inch gives -5.5, cut to -5 and not -6.
    return static_cast<int>(g_reportDpi * inches + 0.5);
}

int PointToDevice(double points)
{
    return static_cast<int>(g_reportDpi / 72.0 * points + 0.5);
}

void RectInchToDevice(InchRect& rect)
{
    rect.left = InchToDevice(rect.left);
    rect.top = InchToDevice(rect.top);
    rect.right = InchToDevice(rect.right);
    rect.bottom = InchToDevice(rect.bottom);
}

void RemovePrinterOffset(const CReportDC& dc, ReportRect& rect)
{
    const int dx = dc.GetDeviceCaps(kPhysicalOffsetX);
    const int dy = dc.GetDeviceCaps(kPhysicalOffsetY);
    rect.left -= dx;
    rect.right -= dx;
    rect.top -= dy;
    rect.bottom -= dy;
}
