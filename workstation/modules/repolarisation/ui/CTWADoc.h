#pragma once

// The T-wave alternans module's document: no data of its own and no
// calculation; opening and closing as every module (closing sets the open
// module to -1 and brings the start page back).

#include "workstation/modules/common/ui/CModuleDoc.h"

class CTWADoc : public CModuleDoc {
public:
    CTWADoc() = default;

private:
    wxDECLARE_DYNAMIC_CLASS(CTWADoc);
};
