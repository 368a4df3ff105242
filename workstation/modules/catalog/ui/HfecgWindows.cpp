// The HFECG module's windows: document, the common module frame, and the
// view with its form, six magnified panes and the rhythm strip.
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"

#include "workstation/modules/common/ui/ModuleWindows.h"
#include "workstation/modules/spectral/ui/HfecgDoc.h"
#include "workstation/modules/spectral/ui/HfecgView.h"

void RegisterHfecgWindows(CModuleWindowRegistry& windows)
{
    windows.Register(kModuleHfecg, {wxCLASSINFO(CHFECGDoc), wxCLASSINFO(CHFEcgView), nullptr});
}
