#pragma once

// The base of every report template element: rectangle in inches, text,
// name, value, pens, fill, font attributes, type code and the output device
// of the current drawing.
//
// Every element draws on the device of its output kind (0 the given device,
// 1 the PDF device, 2 the image device), so that it appears in printed, PDF
// and picture output alike; the printer's unprintable margin is removed
// only for kind 0.

#include "workstation/report/ReportDC.h"
#include "workstation/report/ReportUnits.h"

#include <string>

class CPdfDC;

// A pen description: drawn when on; width in inches.
class CBorderLine {
public:
    virtual ~CBorderLine() = default;
    int m_bOn = 0;
    int m_nStyle = 0;
    int m_crColor = 0;
    double m_dWidth = 0;

    // The pen to draw with (width converted at the report resolution).
    ReportPen ToPen() const { return {m_nStyle, InchToDevice(m_dWidth), static_cast<uint32_t>(m_crColor)}; }
};

enum ReportObjectType {
    kReportGrid = 1,
    kReportField = 2,
    kReportLabel = 3,
    kReportBox = 4,
    kReportEllipse = 5,
    kReportLine = 6,
    kReportPicture = 7,
};

enum ReportOutputKind {
    kOutputDevice = 0,
    kOutputPdf = 1,
    kOutputImage = 2,
};

class CDrawObject {
public:
    CDrawObject() = default;
    virtual ~CDrawObject() = default;
    CDrawObject(const CDrawObject&) = delete;
    CDrawObject& operator=(const CDrawObject&) = delete;

    // Draws the element for page (counted from 1) on the device of its
    // output kind; dc is the device of kind 0.
    virtual void Draw(int page, CReportDC* dc) = 0;
    // Returns the element to its state before the report code filled it.
    virtual void Reset() {}

    void SetOutput(int kind, CPdfDC* pdf, CReportDC* image)
    {
        m_nOutputKind = kind;
        m_pPdfDC = pdf;
        m_pImageDC = image;
    }

    const InchRect& GetRect() const { return m_rect; }
    void SetRect(const InchRect& rect) { m_rect = rect; }
    int GetType() const { return m_nType; }

    InchRect m_rect;
    std::string m_strName;
    std::string m_strValue;
    CBorderLine m_border;
    CBorderLine m_columnLines;
    CBorderLine m_rowLines;
    int m_bFill = 0;
    int m_crFill = 0;
    std::string m_strFontName;
    int m_nFontSize = 0;
    int m_bBold = 0;
    int m_bItalic = 0;
    int m_bUnderline = 0;
    int m_bStrikeOut = 0;
    int m_crText = 0;
    int m_nFormat = 0;
    int m_nCharSet = 0;
    std::string m_strText;
    int m_nType = 0;
    int m_nOutputKind = 0;
    CPdfDC* m_pPdfDC = nullptr;
    CReportDC* m_pImageDC = nullptr;

protected:
    // Results: the device of the output kind; null for an unknown kind or
    // a device that was not given.
    CReportDC* OutputDevice(CReportDC* dc) const;
    // The element's rectangle in device units on target (printer margin
    // removed for kind 0).
    ReportRect DeviceRect(const CReportDC& target) const;
    // The font of a text element (TemplateFont).
    ReportFont MakeFont() const;
};

// The font of the template's font fields, which elements and grid columns
// both carry: height PointToDevice(size / 10), weight 700 when bold.
template <class FontFields>
ReportFont TemplateFont(const FontFields& fields)
{
    ReportFont font;
    font.faceName = fields.m_strFontName;
    font.height = PointToDevice(fields.m_nFontSize / 10.0);
    font.weight = fields.m_bBold ? 700 : 400;
    font.italic = fields.m_bItalic != 0;
    font.underline = fields.m_bUnderline != 0;
    font.strikeOut = fields.m_bStrikeOut != 0;
    font.charSet = fields.m_nCharSet;
    return font;
}
