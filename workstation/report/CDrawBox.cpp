/*
 * Draws a box's frame and fill, then passes its rectangle to the content renderer, which reads the
 * box's parameter blocks through the reference it gets.
 */
#include "workstation/report/CDrawBox.h"

#include "workstation/core/NumberUtils.h"

int CDrawBox::ContentKind() const
{
    // An unnamed box gets -1 because 0 is itself a valid kind.
    if (m_strName.empty()) {
        return -1;
    }
    return LeadingInt(m_strName);
}

void CDrawBox::Draw(int, CReportDC* dc)
{
    CReportDC* device = OutputDevice(dc);
    if (!device) {
        return;
    }
    const int kind = ContentKind();
    device->SelectPen(m_border.m_bOn ? m_border.ToPen() : ReportPen {kPenNull, 0, 0});
    const bool fill = m_bFill && !(device->IsPdfDevice() && kind == 16);
    device->SelectBrush(fill ? ReportBrush {false, static_cast<uint32_t>(m_crFill)} : ReportBrush {true, 0});
    const ReportRect rect = DeviceRect(*device);
    device->Rectangle(rect);
    device->SelectStockObject(kBlackPen);
    device->SelectStockObject(kWhiteBrush);
    // Kind 14 and kinds out of range end as a plain frame.
    if (kind < 0 || kind > 21 || kind == 14 || !m_renderer) {
        return;
    }
    m_renderer->DrawBoxContent(kind, *device, rect, *this);
}
