// The HRT module's entry: its report page (hrt; box kind 21) comes with the
// module's windows; its results (module_case hrt) are the variability
// engine's.
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/modules/variability/VariabilityCaseResults.h"

void RegisterHrtEntry(CModuleRegistry& registry)
{
    registry.SetResults(kModuleHrt, [](const std::string& caseFolder, int leads, ModuleResults& results, std::string&) {
        results = HrtCaseResults(caseFolder, leads);
        return true;
    });
}
