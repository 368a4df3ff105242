#pragma once

// The state every report device keeps (pen, brush, font, colours, text
// alignment, current point, path) and the device-independent half of the
// text operations. A device supplies the painting of placed characters.

#include "workstation/report/ReportDC.h"
#include "workstation/report/ReportTextLayout.h"

#include <vector>

class CReportDeviceBase : public CReportDC {
public:
    CReportDeviceBase();

    ReportPen SelectPen(const ReportPen& pen) override;
    ReportBrush SelectBrush(const ReportBrush& brush) override;
    ReportFont SelectFont(const ReportFont& font) override;
    uint32_t SetTextColor(uint32_t color) override;
    uint32_t SetBkColor(uint32_t color) override;
    int SetBkMode(int mode) override;
    int SetTextAlign(int flags) override;
    uint32_t GetTextColor() const override { return m_textColor; }
    int GetBkMode() const override { return m_bkMode; }
    int SetMapMode(int mode) override;
    ReportSize SetWindowExt(int cx, int cy) override;
    ReportSize SetViewportExt(int cx, int cy) override;

    bool TextOut(int x, int y, const std::string& text) override;
    int DrawText(const std::string& text, ReportRect& rect, int format) override;
    using CReportDC::DrawText;
    ReportSize GetTextExtent(const std::string& text) override;
    ReportTextMetrics GetTextMetrics() override;

    const ReportPen& CurrentPen() const { return m_pen; }
    const ReportBrush& CurrentBrush() const { return m_brush; }
    const ReportFont& CurrentFont() const { return m_font; }
    double FontSize() const { return m_fontSize; }
    // The base-14 font name text is drawn in for the selected font.
    const PdfFontChoice& FontChoice() const { return m_fontChoice; }

    // The font every page starts with: Times, height 75, weight 600 (drawn
    // as Helvetica at 67.5 units).
    static ReportFont PageStartFont();

protected:
    // Paints the pieces at their places (offset added to lineStartX of their
    // line, baseline) in the text colour; with angle != 0 turned about
    // (originX, originY) by angle degrees counter-clockwise.
    struct PlacedText {
        std::vector<TextPiece> pieces;
        std::vector<double> lineStartX;
        double angle = 0;
        double originX = 0;
        double originY = 0;
    };
    virtual void PaintText(const PlacedText& text) = 0;
    // Fills a rectangle (floats, device units) in the background colour.
    virtual void PaintTextBackground(double left, double top, double width, double height) = 0;
    // The device's response to a changed pen, brush or font (PDF sends them).
    virtual void OnPenChanged() {}
    virtual void OnFontChanged() {}

    void MeasurePieces(std::vector<TextPiece>& pieces) const;

    ReportPen m_pen;
    ReportBrush m_brush;
    ReportFont m_font;
    PdfFontChoice m_fontChoice;
    double m_fontSize = 10;
    uint32_t m_textColor = 0;
    uint32_t m_bkColor = Rgb(255, 255, 255);
    int m_bkMode = kOpaque;
    int m_textAlign = 0;
    int m_mapMode = kMapText;
    ReportSize m_windowExt {1, 1};
    ReportSize m_viewportExt {1, 1};
    ReportPoint m_current;
    bool m_inPath = false;

private:
    CPdfFontMetrics m_metrics;
};
