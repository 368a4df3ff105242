// The QT dispersion module's windows: document, frame and form view.
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"

#include "workstation/modules/common/ui/ModuleWindows.h"
#include "workstation/modules/repolarisation/ui/CQTDoc.h"
#include "workstation/modules/repolarisation/ui/CQTFrame.h"
#include "workstation/modules/repolarisation/ui/CQTView.h"

void RegisterQtWindows(CModuleWindowRegistry& windows)
{
    windows.Register(kModuleQt, {wxCLASSINFO(CQTDoc), wxCLASSINFO(CQTView), &CreateQTFrame});
}
