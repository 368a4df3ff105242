// The FCG module's entry: its report pages, template boxes and
// results (fcg-a, fcg-b; box kinds 1-8, 15, 16; module_case fcg). Nothing is registered until the module's pages and
// results exist; report_case and module_case then say it is not there yet.
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/modules/common/ModuleRegistry.h"

void RegisterFcgEntry(CModuleRegistry& /*registry*/) {}
