// The HRV module's entry: its report page (report_case hrv), the template
// boxes of the HRV graphs (9 the RR scatter, 10 the LF/HF pie, 11 the LF
// and HF bars) and of the whole page (19), and its results (module_case
// hrv, the variability engine's).
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/modules/variability/VariabilityCaseResults.h"
#include "workstation/reportpages/CPrintPages.h"

#include <vector>

void RegisterHrvEntry(CModuleRegistry& registry)
{
    registry.SetPageDrawer("hrv",
                           {nullptr, [](CReportDC& dc, const ReportRect& page, const ModuleCaseSource& source, int) {
                                CPrint<CReportDC> renderer(source.context);
                                return renderer.DrawHrvPages(&dc, page, source.leadCount, false);
                            }});
    registry.SetBoxDrawer(9, [](CReportDC& dc, const ReportRect& box, CDrawBox& source) {
        const HrvPrintParams& p = source.m_hrv;
        std::vector<int16_t> rr(p.rrSeries.begin(), p.rrSeries.end());
        CPrint<CReportDC> renderer(BoxPrintContext());
        renderer.DrawRrScatter(&dc, box, rr, true, p.hrvDisplayMode);
        return true;
    });
    registry.SetBoxDrawer(10, [](CReportDC& dc, const ReportRect& box, CDrawBox& source) {
        const HrvPrintParams& p = source.m_hrv;
        CPrint<CReportDC> renderer(BoxPrintContext());
        renderer.DrawLfHfPie(&dc, box, p.hrvResults[kHrvLF], p.hrvResults[kHrvHF], p.hrvResults[kHrvLFHF],
                             p.hrvDisplayMode);
        return true;
    });
    registry.SetBoxDrawer(11, [](CReportDC& dc, const ReportRect& box, CDrawBox& source) {
        const HrvPrintParams& p = source.m_hrv;
        CPrint<CReportDC> renderer(BoxPrintContext());
        renderer.DrawLfHfBars(&dc, box, p.hrvResults[kHrvLF], p.hrvResults[kHrvHF], p.hrvDisplayMode);
        return true;
    });
    // The whole page inside the box, from the current case, with the
    // conclusion the window gave the box.
    registry.SetBoxDrawer(19, [](CReportDC& dc, const ReportRect& box, CDrawBox& source) {
        CPrint<CReportDC> renderer(BoxPrintContext());
        const int leads = source.m_hrv.hrvPageValue1 > 0 ? source.m_hrv.hrvPageValue1 : 12;
        return renderer.DrawHrvPages(&dc, box, leads, true, &source.m_hrv.hrvText);
    });
    registry.SetResults(kModuleHrv, [](const CasePaths& paths, int leads, ModuleResults& results, std::string&) {
        results = HrvCaseResults(paths, leads);
        return true;
    });
}
