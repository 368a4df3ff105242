#pragma once

// The ST-level module's document: it keeps no case data; the form and the
// trend pane read the case files themselves.

#include "workstation/modules/common/ui/CModuleDoc.h"

class CSTLEDoc : public CModuleDoc {
public:
    CSTLEDoc() = default;

private:
    wxDECLARE_DYNAMIC_CLASS(CSTLEDoc);
};
