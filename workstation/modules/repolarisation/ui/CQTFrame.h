#pragma once

// The QT-dispersion module's child frame: the common module frame.

#include "workstation/modules/common/ui/CModuleFrame.h"

class CQTFrame : public CModuleFrame {
public:
    using CModuleFrame::CModuleFrame;
};

wxDocMDIChildFrame* CreateQTFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent);
