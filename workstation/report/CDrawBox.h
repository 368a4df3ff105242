#pragma once

// A content box: a rectangle with optional border and fill, inside which a
// piece of a module's report page is drawn. The piece is chosen by the
// content kind written as the box's name (0 to 21); the page renderer draws
// it through IBoxContentRenderer.

#include "workstation/report/BoxPrintParams.h"
#include "workstation/report/CDrawObject.h"

class CDrawBox;

// Draws the content of a box on a device; the report page renderer
// implements it for every device. kind is 0 to 21.
class IBoxContentRenderer {
public:
    virtual ~IBoxContentRenderer() = default;
    virtual void DrawBoxContent(int kind, CReportDC& dc, const ReportRect& box, CDrawBox& source) = 0;
};

class CDrawBox : public CDrawObject {
public:
    CDrawBox() { m_nType = kReportBox; }
    void Draw(int page, CReportDC* dc) override;

    // Results: the content kind of the name (atoi of its leading digits, so
    // a name that does not start with a number is 0); -1 for an empty name.
    int ContentKind() const;

    void SetContentRenderer(IBoxContentRenderer* renderer) { m_renderer = renderer; }
    void SetWavePrintInfo(const WavePrintInfo& info) { m_waveInfo = info; }
    void SetFcgPrintParams(const FcgPrintParams& params) { m_fcg = params; }
    void SetHrvPrintParams(const HrvPrintParams& params) { m_hrv = params; }
    void SetHfcgPrintParams(const HfcgPrintParams& params) { m_hfcg = params; }
    void SetQtdPrintParams(const QtdPrintParams& params) { m_qtd = params; }
    void SetStlePrintParams(const StlePrintParams& params) { m_stle = params; }
    void SetHrtPrintParams(const HrtPrintParams& params) { m_hrt = params; }

    WavePrintInfo m_waveInfo;
    FcgPrintParams m_fcg;
    HrvPrintParams m_hrv;
    HfcgPrintParams m_hfcg;
    QtdPrintParams m_qtd;
    StlePrintParams m_stle;
    HrtPrintParams m_hrt;

private:
    IBoxContentRenderer* m_renderer = nullptr;
};
