// The TVCG module's windows: document, frame and the view of the form with
// the Frank wave pane and the loop pane.
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"

#include "workstation/modules/common/ui/ModuleWindows.h"
#include "workstation/modules/vector/ui/CTvcgDoc.h"
#include "workstation/modules/vector/ui/CTvcgFrame.h"
#include "workstation/modules/vector/ui/CTvcgModuleView.h"

void RegisterTvcgWindows(CModuleWindowRegistry& windows)
{
    windows.Register(kModuleTvcg, {wxCLASSINFO(CTvcgDoc), wxCLASSINFO(CTvcgModuleView), &CreateTvcgFrame});
}
