/*
 * Draws the rectangle's diagonal with the border's pen, then selects the black stock pen in its
 * place.
 */
#include "workstation/report/CDrawLine.h"

void CDrawLine::Draw(int, CReportDC* dc)
{
    CReportDC* device = OutputDevice(dc);
    if (!device) {
        return;
    }
    const ReportRect rect = DeviceRect(*device);
    device->SelectPen(m_border.ToPen());
    device->MoveTo(rect.left, rect.top);
    device->LineTo(rect.right, rect.bottom);
    device->SelectStockObject(kBlackPen);
}
