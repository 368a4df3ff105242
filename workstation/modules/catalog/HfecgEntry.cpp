// The HFECG module's entry: its report pages, template boxes and
// results (hfcg; box kind 17; module_case hfecg). Nothing is registered until the module's pages and
// results exist; report_case and module_case then say it is not there yet.
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/modules/common/ModuleRegistry.h"

void RegisterHfecgEntry(CModuleRegistry& /*registry*/) {}
