// The SAECG module's entry: its report pages, template boxes and
// results (saecg; module_case saecg). Nothing is registered until the module's pages and
// results exist; report_case and module_case then say it is not there yet.
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/modules/common/ModuleRegistry.h"

void RegisterSaecgEntry(CModuleRegistry& /*registry*/) {}
