/*
 * Hands out new HRT child frames, which their MDI parent destroys.
 */
#include "workstation/modules/variability/ui/CHRTFrame.h"

wxDocMDIChildFrame* CreateHRTFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent)
{
    return new CHRTFrame(doc, view, parent);
}
