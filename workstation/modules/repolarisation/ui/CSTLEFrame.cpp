/*
 * Creates the ST-level child frame; as a wxWidgets window it is destroyed through Destroy.
 */
#include "workstation/modules/repolarisation/ui/CSTLEFrame.h"

wxDocMDIChildFrame* CreateSTLEFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent)
{
    return new CSTLEFrame(doc, view, parent);
}
