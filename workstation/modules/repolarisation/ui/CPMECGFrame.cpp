/*
 * Allocates the module's child frame; the caller receives the bare pointer.
 */
#include "workstation/modules/repolarisation/ui/CPMECGFrame.h"

wxDocMDIChildFrame* CreatePMECGFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent)
{
    return new CPMECGFrame(doc, view, parent);
}
