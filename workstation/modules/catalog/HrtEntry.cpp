// The HRT module's entry: its report page (report_case hrt), the template
// box of kind 21 (the page inside a box, from the inputs the window gave
// it) and its results (module_case hrt, the variability engine's).
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/modules/variability/VariabilityCaseResults.h"
#include "workstation/reportpages/CPrintPages.h"

void RegisterHrtEntry(CModuleRegistry& registry)
{
    registry.SetPageDrawer("hrt",
                           {nullptr, [](CReportDC& dc, const ReportRect& page, const ModuleCaseSource& source, int) {
                                CPrint<CReportDC> renderer(source.context);
                                return renderer.PrintHrtReport(&dc, page, source.leadCount);
                            }});
    registry.SetBoxDrawer(21, [](CReportDC& dc, const ReportRect& box, CDrawBox& source) {
        const HrtFileContents contents = HrtContentsOf(source.m_hrt);
        CPrint<CReportDC> renderer(BoxPrintContext());
        renderer.DrawHrtPages(&dc, box, contents, true);
        return true;
    });
    registry.SetResults(kModuleHrt, [](const CasePaths& paths, int leads, ModuleResults& results, std::string&) {
        results = HrtCaseResults(paths, leads);
        return true;
    });
}
