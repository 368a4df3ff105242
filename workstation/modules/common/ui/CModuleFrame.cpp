#include "workstation/modules/common/ui/CModuleFrame.h"

#include "workstation/modules/common/ui/CModuleDoc.h"
#include "workstation/modules/common/ui/CModuleHost.h"

#include <wx/sizer.h>

CModuleFrame::CModuleFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent)
    : wxDocMDIChildFrame(doc, view, parent, wxID_ANY, doc != nullptr ? doc->GetTitle() : wxString(), wxDefaultPosition,
                         wxDefaultSize, wxCAPTION | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxMAXIMIZE)
{
    SetSizer(new wxBoxSizer(wxVERTICAL));
    if (auto* module = dynamic_cast<CModuleDoc*>(doc)) {
        SetTitle(wxString::FromUTF8(module->MakeTitle()));
        if (CModuleHost* host = module->Host())
            host->TranslateMainMenu();
    }
}
