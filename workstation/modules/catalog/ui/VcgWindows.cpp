// The VCG module's windows: document, common module frame and view.
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"

#include "workstation/modules/common/ui/ModuleWindows.h"
#include "workstation/modules/vector/ui/CVcgDoc.h"
#include "workstation/modules/vector/ui/CVcgView.h"

void RegisterVcgWindows(CModuleWindowRegistry& windows)
{
    windows.Register(kModuleVcg, {wxCLASSINFO(CVcgDoc), wxCLASSINFO(CVcgView), nullptr});
}
