// The pacemaker ECG module's entry: its report page is the quick print's
// pacemaker page (report_case pmecg); results (module_case pmecg) come
// with the module.
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/reportpages/QuickPrint.h"

void RegisterPmecgEntry(CModuleRegistry& registry)
{
    registry.SetPageDrawer("pmecg",
                           {nullptr, [](CReportDC& dc, const ReportRect& page, const ModuleCaseSource& source, int) {
                                DrawQuickPrintPage(dc, page, 13, source.context, source.leadCount);
                                return true;
                            }});
}
