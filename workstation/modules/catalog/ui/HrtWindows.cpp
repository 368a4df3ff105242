// The HRT module's windows: document, frame and form with the wave and
// turbulence panes.
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"

#include "workstation/modules/common/ui/ModuleWindows.h"
#include "workstation/modules/variability/ui/CHRTDoc.h"
#include "workstation/modules/variability/ui/CHRTFrame.h"
#include "workstation/modules/variability/ui/CHRTView.h"

void RegisterHrtWindows(CModuleWindowRegistry& windows)
{
    windows.Register(kModuleHrt, {wxCLASSINFO(CHRTDoc), wxCLASSINFO(CHRTView), &CreateHRTFrame});
}
