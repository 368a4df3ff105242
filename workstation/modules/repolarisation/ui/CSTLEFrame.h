#pragma once

// The ST-level module's child frame: the common module frame.

#include "workstation/modules/common/ui/CModuleFrame.h"

class CSTLEFrame : public CModuleFrame {
public:
    using CModuleFrame::CModuleFrame;
};

wxDocMDIChildFrame* CreateSTLEFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent);
