// The FCG module's entry: its report pages A and B (report_case fcg-a,
// fcg-b), computed from the case folder's files as the quick print does,
// its template boxes (kinds 1-8, 15, 16, filled by the FCG window) and its
// results (module_case fcg).
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/modules/spectral/FcgPages.h"
#include "workstation/report/CDrawBox.h"
#include "workstation/reportpages/CPrintPages.h"
#include "workstation/reportpages/CReportBoxRenderer.h"
#include "workstation/reportpages/FcgBoxes.h"

namespace {

ModulePageDrawer FcgPageDrawer(bool pageB)
{
    return {nullptr, [pageB](CReportDC& dc, const ReportRect& page, const ModuleCaseSource& source, int) {
                CCaseFolderRead held;
                if (!held.Open(source.caseFolder))
                    return false;
                const FcgPageData data = ComputeFcgPage(held.Paths(), source.leadCount, pageB);
                FcgPrintInputs in = MakeFcgPrintInputs(data);
                in.physicianName = source.context.currentCase.PhysicianName;
                CPrint<CReportDC> print(source.context);
                print.DrawFcgPage(&dc, page, pageB, in);
                return true;
            }};
}

} // namespace

void RegisterFcgEntry(CModuleRegistry& registry)
{
    registry.SetPageDrawer("fcg-a", FcgPageDrawer(false));
    registry.SetPageDrawer("fcg-b", FcgPageDrawer(true));
    for (int kind : FcgBoxKinds())
        registry.SetBoxDrawer(kind, [kind](CReportDC& dc, const ReportRect& box, CDrawBox& source) {
            return DrawFcgBox(dc, box, kind, source.m_fcg, BoxPrintContext());
        });
    registry.SetResults(kModuleFcg, [](const CasePaths& paths, int leads, ModuleResults& results, std::string&) {
        results = FcgCaseResults(paths, leads);
        return true;
    });
}
