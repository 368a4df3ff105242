#pragma once

// The VCG module's document: no data of its own (the form holds the case's
// loops and writes them when the module closes); opening and closing as
// every module.

#include "workstation/modules/common/ui/CModuleDoc.h"

class CVcgDoc : public CModuleDoc {
public:
    CVcgDoc() = default;

private:
    wxDECLARE_DYNAMIC_CLASS(CVcgDoc);
};
