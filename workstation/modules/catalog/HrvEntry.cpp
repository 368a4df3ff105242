// The HRV module's entry: its report page (hrv; box kinds 9, 10, 11, 19)
// comes with the module's windows; its results (module_case hrv) are the
// variability engine's.
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/modules/variability/VariabilityCaseResults.h"

void RegisterHrvEntry(CModuleRegistry& registry)
{
    registry.SetResults(kModuleHrv, [](const std::string& caseFolder, int leads, ModuleResults& results, std::string&) {
        results = HrvCaseResults(caseFolder, leads);
        return true;
    });
}
