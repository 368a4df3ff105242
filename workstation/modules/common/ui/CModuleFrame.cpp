#include "workstation/modules/common/ui/CModuleFrame.h"

#include "workstation/modules/common/ui/CModuleDoc.h"
#include "workstation/modules/common/ui/CModuleHost.h"

#include <wx/sizer.h>

namespace {

// The size the frame takes as a page of the main frame. Made at the
// default size (a few pixels), the module's panes were laid out with
// negative heights before the real size came, and GTK complained each time
// a module opened.
wxSize PageSize(wxDocMDIParentFrame* parent)
{
    wxSize size;
    if (parent != nullptr)
        size =
            parent->GetClientWindow() != nullptr ? parent->GetClientWindow()->GetClientSize() : parent->GetClientSize();
    return size.x > 0 && size.y > 0 ? size : wxSize(1024, 700);
}

} // namespace

CModuleFrame::CModuleFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent)
    : wxDocMDIChildFrame(doc, view, parent, wxID_ANY, doc != nullptr ? doc->GetTitle() : wxString(), wxDefaultPosition,
                         PageSize(parent), wxCAPTION | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxMAXIMIZE)
{
    SetSizer(new wxBoxSizer(wxVERTICAL));
    if (auto* module = dynamic_cast<CModuleDoc*>(doc)) {
        SetTitle(wxString::FromUTF8(module->MakeTitle()));
        if (CModuleHost* host = module->Host())
            host->TranslateMainMenu();
    }
}
