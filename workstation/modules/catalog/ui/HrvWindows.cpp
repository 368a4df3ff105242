// The HRV module's windows. None yet: its command says that the
// module is not in this version.
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"

#include "workstation/modules/common/ui/ModuleWindows.h"

void RegisterHrvWindows(CModuleWindowRegistry& /*windows*/) {}
