// The SAECG module's entry: its report page from the case folder (the
// module's own calculation on its saved selection, band, gain and marks,
// or on the default selection computed in memory where the case has none;
// report_case saecg) and its results (module_case saecg).
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/casestore/StagedCaseFolder.h"

#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/modules/latepotential/SaecgCaseResults.h"
#include "workstation/reportpages/SaecgPage.h"

void RegisterSaecgEntry(CModuleRegistry& registry)
{
    ModulePageDrawer drawer;
    drawer.draw = [](CReportDC& dc, const ReportRect& page, const ModuleCaseSource& source, int) {
        CCaseFolderRead held;
        if (!held.Open(source.caseFolder))
            return false;
        const SaecgPageData data = ComputeSaecgPage(held.Paths(), false);
        DrawSaecgPage(dc, page, data, source.context);
        return true;
    };
    registry.SetPageDrawer("saecg", drawer);
    registry.SetResults(kModuleSaecg, [](const CasePaths& paths, int, ModuleResults& results, std::string& error) {
        const CaseResultPairs pairs = SaecgCaseResults(paths);
        if (pairs.empty()) {
            error = "no SAECG results for this case";
            return false;
        }
        results.assign(pairs.begin(), pairs.end());
        return true;
    });
}
