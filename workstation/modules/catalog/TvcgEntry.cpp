// The TVCG module's entry: its report page is the quick print's TVCG page
// (report_case tvcg); the module has no results of its own.
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/reportpages/QuickPrint.h"

void RegisterTvcgEntry(CModuleRegistry& registry)
{
    registry.SetPageDrawer("tvcg",
                           {nullptr, [](CReportDC& dc, const ReportRect& page, const ModuleCaseSource& source, int) {
                                DrawQuickPrintPage(dc, page, 12, source.context, source.leadCount);
                                return true;
                            }});
}
