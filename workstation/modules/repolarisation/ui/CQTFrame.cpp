/*
 * Makes the child frame, which adds nothing to its base.
 */
#include "workstation/modules/repolarisation/ui/CQTFrame.h"

wxDocMDIChildFrame* CreateQTFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent)
{
    return new CQTFrame(doc, view, parent);
}
