#pragma once

// A landscape page drawn on portrait paper: the caller draws on a page as
// wide as the paper is high, and every point, shape, text and picture
// lands on the sheet a quarter turn clockwise (the page's top along the
// sheet's right edge, its time axis running down the sheet). Printers
// print landscape the same way; report readers that follow a trace down
// the sheet read such pages.

#include "workstation/report/ReportDC.h"

class CTurnedPageDC : public CReportDC {
public:
    // sheetWidth: the width of the portrait sheet in the device's units.
    CTurnedPageDC(CReportDC& sheet, int sheetWidth);

    ReportDeviceKind Kind() const override { return m_sheet.Kind(); }
    int GetDeviceCaps(int index) const override;

    ReportPen SelectPen(const ReportPen& pen) override { return m_sheet.SelectPen(pen); }
    ReportBrush SelectBrush(const ReportBrush& brush) override { return m_sheet.SelectBrush(brush); }
    ReportFont SelectFont(const ReportFont& font) override;
    uint32_t SetTextColor(uint32_t color) override { return m_sheet.SetTextColor(color); }
    uint32_t SetBkColor(uint32_t color) override { return m_sheet.SetBkColor(color); }
    int SetBkMode(int mode) override { return m_sheet.SetBkMode(mode); }
    int SetTextAlign(int flags) override { return m_sheet.SetTextAlign(flags); }
    uint32_t GetTextColor() const override { return m_sheet.GetTextColor(); }
    int GetBkMode() const override { return m_sheet.GetBkMode(); }
    int SetMapMode(int mode) override { return m_sheet.SetMapMode(mode); }
    ReportSize SetWindowExt(int cx, int cy) override { return m_sheet.SetWindowExt(cx, cy); }
    ReportSize SetViewportExt(int cx, int cy) override { return m_sheet.SetViewportExt(cx, cy); }

    ReportPoint MoveTo(int x, int y) override;
    bool LineTo(int x, int y) override;
    bool Polyline(const ReportPoint* points, int count) override;
    bool Rectangle(int left, int top, int right, int bottom) override;
    using CReportDC::Rectangle;
    bool Ellipse(int left, int top, int right, int bottom) override;
    using CReportDC::Ellipse;
    bool Arc(int left, int top, int right, int bottom, int startX, int startY, int endX, int endY) override;
    bool Polygon(const ReportPoint* points, int count) override;
    void FillSolidRect(const ReportRect& rect, uint32_t color) override;
    void FillDotRow(const ReportDotRow& row, uint32_t color) override;

    bool TextOut(int x, int y, const std::string& text) override;
    int DrawText(const std::string& text, ReportRect& rect, int format) override;
    using CReportDC::DrawText;
    ReportSize GetTextExtent(const std::string& text) override { return m_sheet.GetTextExtent(text); }
    ReportTextMetrics GetTextMetrics() override { return m_sheet.GetTextMetrics(); }

    int SaveDC() override { return m_sheet.SaveDC(); }
    bool RestoreDC(int saved) override { return m_sheet.RestoreDC(saved); }
    bool BeginPath() override { return m_sheet.BeginPath(); }
    bool EndPath() override { return m_sheet.EndPath(); }
    bool FillPath() override { return m_sheet.FillPath(); }
    bool StrokePath() override { return m_sheet.StrokePath(); }
    bool SelectClipPath() override { return m_sheet.SelectClipPath(); }
    bool IntersectClipRect(const ReportRect& rect) override { return m_sheet.IntersectClipRect(Turn(rect)); }
    bool DrawImage(const ReportRect& dest, const RgbImage& image) override;

    // The sheet's point of the page's point (x, y), and back.
    ReportPoint Turn(int x, int y) const { return {m_sheetWidth - y, x}; }
    ReportPoint Unturn(const ReportPoint& p) const { return {p.y, m_sheetWidth - p.x}; }
    ReportRect Turn(const ReportRect& r) const
    {
        return {m_sheetWidth - r.bottom, r.left, m_sheetWidth - r.top, r.right};
    }

private:
    CReportDC& m_sheet;
    int m_sheetWidth;
    ReportFont m_font; // as the caller selected it
};
