#pragma once

// The pacemaker ECG module's child frame: the common module frame
// (maximised, no system menu, the main menu translated again once made).

#include "workstation/modules/common/ui/CModuleFrame.h"

class CPMECGFrame : public CModuleFrame {
public:
    using CModuleFrame::CModuleFrame;
};

wxDocMDIChildFrame* CreatePMECGFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent);
