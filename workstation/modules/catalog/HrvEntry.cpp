// The HRV module's entry: its report pages, template boxes and
// results (hrv; box kinds 9, 10, 11, 19; module_case hrv). Nothing is registered until the module's pages and
// results exist; report_case and module_case then say it is not there yet.
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/modules/common/ModuleRegistry.h"

void RegisterHrvEntry(CModuleRegistry& /*registry*/) {}
