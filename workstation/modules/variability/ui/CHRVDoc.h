#pragma once

// The HRV module's document: no data of its own (the form view holds the
// one calculation of the open module); opening and closing as every
// module.

#include "workstation/modules/common/ui/CModuleDoc.h"

class CHRVDoc : public CModuleDoc {
public:
    CHRVDoc() = default;

private:
    wxDECLARE_DYNAMIC_CLASS(CHRVDoc);
};
