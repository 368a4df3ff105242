// The VCG module's entry: its report pages, template boxes and
// results (vcg; module_case vcg). Nothing is registered until the module's pages and
// results exist; report_case and module_case then say it is not there yet.
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/modules/common/ModuleRegistry.h"

void RegisterVcgEntry(CModuleRegistry& /*registry*/) {}
