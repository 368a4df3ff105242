/*
 * Draws the ellipse in the device rectangle, without outline or fill where those are off, then
 * selects the stock pen and brush again.
 */
#include "workstation/report/CDrawEllipse.h"

void CDrawEllipse::Draw(int, CReportDC* dc)
{
    CReportDC* device = OutputDevice(dc);
    if (!device) {
        return;
    }
    device->SelectPen(m_border.m_bOn ? m_border.ToPen() : ReportPen {kPenNull, 0, 0});
    device->SelectBrush(m_bFill ? ReportBrush {false, static_cast<uint32_t>(m_crFill)} : ReportBrush {true, 0});
    device->Ellipse(DeviceRect(*device));
    device->SelectStockObject(kBlackPen);
    device->SelectStockObject(kWhiteBrush);
}
