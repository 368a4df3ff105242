#pragma once

// The pacemaker ECG module's document: no data of its own (the views read
// and write the case files); opening and closing as every module.

#include "workstation/modules/common/ui/CModuleDoc.h"

class CPMECGDoc : public CModuleDoc {
public:
    CPMECGDoc() = default;

private:
    wxDECLARE_DYNAMIC_CLASS(CPMECGDoc);
};
