// The T-wave alternans module's entry: no calculation and no results; its
// report page is the quick print's blank page (report_case twa).
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/reportpages/QuickPrint.h"

void RegisterTwaEntry(CModuleRegistry& registry)
{
    registry.SetPageDrawer("twa",
                           {nullptr, [](CReportDC& dc, const ReportRect& page, const ModuleCaseSource& source, int) {
                                DrawQuickPrintPage(dc, page, 9, source.context, source.leadCount);
                                return true;
                            }});
}
