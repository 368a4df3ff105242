/*
 * Creates the module's child frame for the caller's document and view.
 */
#include "workstation/modules/variability/ui/CHRVFrame.h"

wxDocMDIChildFrame* CreateHRVFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent)
{
    return new CHRVFrame(doc, view, parent);
}
