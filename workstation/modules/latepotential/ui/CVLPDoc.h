#pragma once

// The SAECG module's document: no data of its own (the form's analysis
// reads and writes the case files); opening and closing as every module.

#include "workstation/modules/common/ui/CModuleDoc.h"

class CVLPDoc : public CModuleDoc {
public:
    CVLPDoc() = default;

private:
    wxDECLARE_DYNAMIC_CLASS(CVLPDoc);
};
