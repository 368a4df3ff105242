// The HRV module's windows: document, frame and form with the plot panes.
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"

#include "workstation/modules/common/ui/ModuleWindows.h"
#include "workstation/modules/variability/ui/CHRVDoc.h"
#include "workstation/modules/variability/ui/CHRVFrame.h"
#include "workstation/modules/variability/ui/CHRVView.h"

void RegisterHrvWindows(CModuleWindowRegistry& windows)
{
    windows.Register(kModuleHrv, {wxCLASSINFO(CHRVDoc), wxCLASSINFO(CHRVView), &CreateHRVFrame});
}
