// The SAECG module's windows: document, view (its form and panes) and the
// common module frame.
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"

#include "workstation/modules/common/ui/ModuleWindows.h"
#include "workstation/modules/latepotential/ui/CVLPDoc.h"
#include "workstation/modules/latepotential/ui/CVLPView.h"

void RegisterSaecgWindows(CModuleWindowRegistry& windows)
{
    windows.Register(kModuleSaecg, {wxCLASSINFO(CVLPDoc), wxCLASSINFO(CVLPView), nullptr});
}
