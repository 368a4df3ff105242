#pragma once

// The HRT module's child frame: the common module frame.

#include "workstation/modules/common/ui/CModuleFrame.h"

class CHRTFrame : public CModuleFrame {
public:
    using CModuleFrame::CModuleFrame;
};

wxDocMDIChildFrame* CreateHRTFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent);
