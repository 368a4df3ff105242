#pragma once

// What the content boxes of report templates show, drawn by the page
// renderer from the wave information the box holds: kind 0 the leads of
// the wave style (with the amplitude column when the print settings ask
// for it), 12 rhythm strips of II and V1, 13 the style rows and one lead
// over three lines. The analysis modules' kinds are drawn by the drawer
// their module registered (IBoxKindDrawers); a kind without one, and a box
// whose sample file is missing, draws an empty frame with the kind's name
// and is counted.

#include "workstation/report/CDrawBox.h"
#include "workstation/reportpages/EcgPageData.h"
#include "workstation/reportpages/PrintContext.h"

#include <functional>
#include <string>
#include <vector>

// Draws one module box kind from the page inputs the box holds. Results:
// false when nothing could be drawn (the box then shows its frame and name).
using ModuleBoxDrawer = std::function<bool(CReportDC& dc, const ReportRect& box, CDrawBox& source)>;

// Where the renderer finds the drawers of the module box kinds.
class IBoxKindDrawers {
public:
    virtual ~IBoxKindDrawers() = default;
    // Results: the drawer of the kind; null when no module draws it.
    virtual const ModuleBoxDrawer* FindBoxDrawer(int kind) const = 0;
};

// The name a box kind is shown with when nothing draws it: the module it
// belongs to ("FCG", "HRV" ...), or "Box <kind>".
std::string BoxContentKindName(int kind);

class CReportBoxRenderer : public IBoxContentRenderer {
public:
    explicit CReportBoxRenderer(const IBoxKindDrawers* drawers = nullptr) : m_drawers(drawers) {}

    void DrawBoxContent(int kind, CReportDC& dc, const ReportRect& box, CDrawBox& source) override;
    // Kinds asked for that drew nothing, in order.
    const std::vector<int>& EmptyKinds() const { return m_emptyKinds; }

private:
    const IBoxKindDrawers* m_drawers;
    std::vector<int> m_emptyKinds;
};

// The renderer's context for template boxes: the print and signal settings
// of the settings store and the language file's texts.
PrintContext BoxPrintContext();
