/*
 * Hands out the module's child frame through its wxDocMDIChildFrame base pointer.
 */
#include "workstation/modules/vector/ui/CTvcgFrame.h"

wxDocMDIChildFrame* CreateTvcgFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent)
{
    return new CTvcgFrame(doc, view, parent);
}
