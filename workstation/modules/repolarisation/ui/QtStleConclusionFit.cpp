/*
 * Lays out the report page on a small off-screen surface with the page renderer and asks it
 * whether the conclusion fits its region. Where there is nothing to measure, the answer is that it
 * fits.
 */
#include "workstation/modules/repolarisation/ui/QtStleConclusionFit.h"

#include "workstation/modules/common/ModuleReportOutput.h"
#include "workstation/report/CRasterSurface.h"
#include "workstation/reportpages/CPrint.h"

bool ModuleConclusionFits(const ModuleReportJob& job, unsigned kind, int rows, int region)
{
    if (job.conclusion.empty() || region < 0 || region >= static_cast<int>(PageRegions {}.size()))
        return true;
    const ReportRect page = ModulePageRect(job.paper);
    CRasterSurface dc;
    if (!dc.Create(page.Width() / 5, page.Height() / 5))
        return true; // nothing to measure with: the page itself will show it
    dc.SetMapMode(kMapIsotropic);
    // Layout works in full page units while the viewport has a fifth of them per side.
    dc.SetWindowExt(page.Width(), page.Height());
    dc.SetViewportExt(dc.Width(), dc.Height());
    PrintContext context = ModulePageContext(job);
    CPrint<CReportDC> renderer(context);
    PageRegions regions {};
    renderer.LayoutPage(kind, regions, nullptr, page, rows, 0);
    return renderer.DiagnosisTextFits(&dc, regions[static_cast<size_t>(region)], job.conclusion, 0) != 0;
}
