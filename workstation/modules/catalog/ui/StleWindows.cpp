// The ST-level module's windows: document, frame and form view.
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"

#include "workstation/modules/common/ui/ModuleWindows.h"
#include "workstation/modules/repolarisation/ui/CSTLEDoc.h"
#include "workstation/modules/repolarisation/ui/CSTLEFrame.h"
#include "workstation/modules/repolarisation/ui/CSTLEView.h"

void RegisterStleWindows(CModuleWindowRegistry& windows)
{
    // The third entry makes the module's own frame; modules that use the common module frame, such
    // as HFECG and SAECG, pass nullptr there instead.
    windows.Register(kModuleStle, {wxCLASSINFO(CSTLEDoc), wxCLASSINFO(CSTLEView), &CreateSTLEFrame});
}
