/*
 * Creates the module's child frame and returns it as its base type.
 */
#include "workstation/modules/repolarisation/ui/CTWAFrame.h"

wxDocMDIChildFrame* CreateTWAFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent)
{
    return new CTWAFrame(doc, view, parent);
}
