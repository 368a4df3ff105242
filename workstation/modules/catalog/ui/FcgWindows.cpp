// The FCG module's windows: document, frame and the form with its tabs.
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"

#include "workstation/modules/common/ui/ModuleWindows.h"
#include "workstation/modules/spectral/ui/FcgDoc.h"
#include "workstation/modules/spectral/ui/FcgView.h"

void RegisterFcgWindows(CModuleWindowRegistry& windows)
{
    windows.Register(kModuleFcg, {wxCLASSINFO(CFcgDoc), wxCLASSINFO(CFcgView), &CreateFcgFrame});
}
