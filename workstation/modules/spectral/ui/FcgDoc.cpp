/*
 * Makes the FCG document creatable through wxWidgets' class information and builds its child
 * frame.
 */
#include "workstation/modules/spectral/ui/FcgDoc.h"

wxIMPLEMENT_DYNAMIC_CLASS(CFcgDoc, CModuleDoc);

wxDocMDIChildFrame* CreateFcgFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent)
{
    return new CFcgFrm(doc, view, parent);
}
