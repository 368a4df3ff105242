#pragma once

// The T-wave alternans module's child frame: the common module frame
// (maximised, no system menu, the main menu translated again once made).

#include "workstation/modules/common/ui/CModuleFrame.h"

class CTWAFrame : public CModuleFrame {
public:
    using CModuleFrame::CModuleFrame;
};

wxDocMDIChildFrame* CreateTWAFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent);
