/*
 * Gives element classes the device, device rectangle and font their drawing needs; the output kind
 * stored by SetOutput decides the first two.
 */
#include "workstation/report/CDrawObject.h"

#include "workstation/report/CPdfDC.h"

CReportDC* CDrawObject::OutputDevice(CReportDC* dc) const
{
    switch (m_nOutputKind) {
    case kOutputDevice:
        return dc;
    case kOutputPdf:
        return m_pPdfDC;
    case kOutputImage:
        return m_pImageDC;
    default:
        return nullptr;
    }
}

ReportRect CDrawObject::DeviceRect(const CReportDC& target) const
{
    // Works on a copy because the conversion is done in place and m_rect must stay in inches.
    InchRect inches = m_rect;
    RectInchToDevice(inches);
    ReportRect rect {static_cast<int>(inches.left), static_cast<int>(inches.top), static_cast<int>(inches.right),
                     static_cast<int>(inches.bottom)};
    if (m_nOutputKind == kOutputDevice) {
        RemovePrinterOffset(target, rect);
    }
    return rect;
}

ReportFont CDrawObject::MakeFont() const
{
    return TemplateFont(*this);
}
