// The T-wave alternans module's windows: document, frame and form.
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"

#include "workstation/modules/common/ui/ModuleWindows.h"
#include "workstation/modules/repolarisation/ui/CTWADoc.h"
#include "workstation/modules/repolarisation/ui/CTWAFrame.h"
#include "workstation/modules/repolarisation/ui/CTWAView.h"

void RegisterTwaWindows(CModuleWindowRegistry& windows)
{
    // Nothing is constructed here: wxCLASSINFO yields the wxWidgets class records, which need both
    // full class declarations, and the frame function is passed by address.
    windows.Register(kModuleTwa, {wxCLASSINFO(CTWADoc), wxCLASSINFO(CTWAView), &CreateTWAFrame});
}
