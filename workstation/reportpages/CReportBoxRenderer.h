#pragma once

// What the content boxes of report templates show, drawn by the page
// renderer from the wave information the box holds: kind 0 the leads of
// the wave style (with the amplitude column when the print settings ask
// for it), 12 rhythm strips of II and V1, 13 the style rows and one lead
// over three lines. Kinds whose pages are not in this version, and boxes
// whose sample file is missing, stay empty (the box keeps its border and
// fill) and are counted.

#include "workstation/report/CDrawBox.h"
#include "workstation/reportpages/EcgPageData.h"
#include "workstation/reportpages/PrintContext.h"

#include <string>
#include <vector>

class CReportBoxRenderer : public IBoxContentRenderer {
public:
    void DrawBoxContent(int kind, CReportDC& dc, const ReportRect& box, CDrawBox& source) override;
    // Kinds asked for that drew nothing, in order.
    const std::vector<int>& EmptyKinds() const { return m_emptyKinds; }

private:
    std::vector<int> m_emptyKinds;
};

// The renderer's context for template boxes: the print and signal settings
// of the settings store and the language file's texts.
PrintContext BoxPrintContext();
