/*
 * Registers the document, view and frame of each module in one call by running the eleven
 * per-module functions in turn on the same registry, which the caller owns.
 */
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"

#include "workstation/modules/common/ui/ModuleWindows.h"

void RegisterModuleWindows(CModuleWindowRegistry& windows)
{
    RegisterFcgWindows(windows);
    RegisterHfecgWindows(windows);
    RegisterQtWindows(windows);
    RegisterHrvWindows(windows);
    RegisterStleWindows(windows);
    RegisterHrtWindows(windows);
    RegisterPmecgWindows(windows);
    RegisterTwaWindows(windows);
    RegisterSaecgWindows(windows);
    RegisterVcgWindows(windows);
    RegisterTvcgWindows(windows);
}
