// The pacemaker ECG module's entry: its report page is the quick print's
// pacemaker page (report_case pmecg: the saved ratios, the strip where the
// case's report starts); its results (module_case pmecg) are the pacing
// classification as the window shows it.
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/modules/repolarisation/RepolarisationCaseResults.h"
#include "workstation/reportpages/QuickPrint.h"

void RegisterPmecgEntry(CModuleRegistry& registry)
{
    registry.SetPageDrawer("pmecg",
                           {nullptr, [](CReportDC& dc, const ReportRect& page, const ModuleCaseSource& source, int) {
                                DrawQuickPrintPage(dc, page, 13, source.context, source.leadCount);
                                return true;
                            }});
    registry.SetResults(kModulePmecg,
                        [](const CasePaths& paths, int leads, ModuleResults& results, std::string& error) {
                            results = PmecgCaseResults(paths, leads, &error);
                            return !results.empty();
                        });
}
