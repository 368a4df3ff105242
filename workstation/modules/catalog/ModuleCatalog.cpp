#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/modules/common/ModuleRegistry.h"

void RegisterModuleEntries(CModuleRegistry& registry)
{
    RegisterFcgEntry(registry);
    RegisterHfecgEntry(registry);
    RegisterQtEntry(registry);
    RegisterHrvEntry(registry);
    RegisterStleEntry(registry);
    RegisterHrtEntry(registry);
    RegisterPmecgEntry(registry);
    RegisterTwaEntry(registry);
    RegisterSaecgEntry(registry);
    RegisterVcgEntry(registry);
    RegisterTvcgEntry(registry);
}
