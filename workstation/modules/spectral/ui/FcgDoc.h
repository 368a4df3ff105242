#pragma once

// The FCG module's document and child frame: the common module document
// (no data of its own; closing has the view save, sets the open module to
// -1 and brings the start page back) and the common module frame.

#include "workstation/modules/common/ui/CModuleDoc.h"
#include "workstation/modules/common/ui/CModuleFrame.h"

class CFcgDoc : public CModuleDoc {
public:
    CFcgDoc() = default;

private:
    wxDECLARE_DYNAMIC_CLASS(CFcgDoc);
};

class CFcgFrm : public CModuleFrame {
public:
    using CModuleFrame::CModuleFrame;
};

wxDocMDIChildFrame* CreateFcgFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent);
