#pragma once

// The TVCG module's child frame: the common module frame (maximised, no
// system menu: the form's Close closes it; the main menu translated again
// once made).

#include "workstation/modules/common/ui/CModuleFrame.h"

class CTvcgFrame : public CModuleFrame {
public:
    using CModuleFrame::CModuleFrame;
};

wxDocMDIChildFrame* CreateTvcgFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent);
