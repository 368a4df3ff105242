// The TVCG module's entry: its report page is the quick print's TVCG page
// (report_case tvcg); the module has no results of its own.
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/reportpages/QuickPrint.h"

void RegisterTvcgEntry(CModuleRegistry& registry)
{
    registry.SetPageDrawer(
        "tvcg", {nullptr, [](CReportDC& dc, const ReportRect& page, const ModuleCaseSource& source, int) {
                     // Without the Frank leads' samples the page would be an empty grid.
                     {
                         CCaseFolderRead held;
                         if (!held.Open(source.caseFolder, source.error))
                             return false;
                         const std::string& frank = held.Paths().filtered[kFrankLeads];
                         if (analysis::FileLength(frank) < 6) {
                             if (source.error != nullptr)
                                 *source.error =
                                     "cannot read the Frank leads' samples " + frank +
                                     (analysis::FileLength(frank) < 0 ? ": it is missing" : ": it is cut short");
                             return false;
                         }
                     }
                     DrawQuickPrintPage(dc, page, 12, source.context, source.leadCount);
                     return true;
                 }});
}
