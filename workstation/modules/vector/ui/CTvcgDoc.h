#pragma once

// The TVCG module's document: no data of its own; its views read and write
// the case's Frank files. Closing has the views save first (the selection,
// and the Frank averaged beat only after a change), then brings the start
// page back.

#include "workstation/modules/common/ui/CModuleDoc.h"

class CTvcgDoc : public CModuleDoc {
public:
    CTvcgDoc() = default;

private:
    wxDECLARE_DYNAMIC_CLASS(CTvcgDoc);
};
