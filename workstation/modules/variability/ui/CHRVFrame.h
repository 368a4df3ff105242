#pragma once

// The HRV module's child frame: the common module frame.

#include "workstation/modules/common/ui/CModuleFrame.h"

class CHRVFrame : public CModuleFrame {
public:
    using CModuleFrame::CModuleFrame;
};

wxDocMDIChildFrame* CreateHRVFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent);
