// The pacemaker ECG module's windows: document, frame and form with the
// wave pane, the lead-name column, the pacing ratios and the pacemaker
// parameter dialog.
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"

#include "workstation/modules/common/ui/ModuleWindows.h"
#include "workstation/modules/repolarisation/ui/CPMECGDoc.h"
#include "workstation/modules/repolarisation/ui/CPMECGFrame.h"
#include "workstation/modules/repolarisation/ui/CPMECGView.h"

void RegisterPmecgWindows(CModuleWindowRegistry& windows)
{
    windows.Register(kModulePmecg, {wxCLASSINFO(CPMECGDoc), wxCLASSINFO(CPMECGView), &CreatePMECGFrame});
}
