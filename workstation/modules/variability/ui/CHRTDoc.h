#pragma once

// The HRT module's document: no data of its own (the graph view holds the
// events and hrt.kdx); opening and closing as every module.

#include "workstation/modules/common/ui/CModuleDoc.h"

class CHRTDoc : public CModuleDoc {
public:
    CHRTDoc() = default;

private:
    wxDECLARE_DYNAMIC_CLASS(CHRTDoc);
};
