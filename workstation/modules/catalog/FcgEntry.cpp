// The FCG module's entry: its report pages A and B (report_case fcg-a,
// fcg-b), computed from the case folder's files as the quick print does,
// and its results (module_case fcg).
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/modules/spectral/FcgPages.h"
#include "workstation/reportpages/CPrint.h"

namespace {

ModulePageDrawer FcgPageDrawer(bool pageB)
{
    return {nullptr, [pageB](CReportDC& dc, const ReportRect& page, const ModuleCaseSource& source, int) {
                const FcgPageData data = ComputeFcgPage(MakeCasePaths(source.caseFolder), source.leadCount, pageB);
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
    registry.SetResults(kModuleFcg, [](const std::string& caseFolder, int leads, ModuleResults& results, std::string&) {
        results = FcgCaseResults(caseFolder, leads);
        return true;
    });
}
