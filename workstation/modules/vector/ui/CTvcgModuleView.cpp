/*
 * Makes the form once both the host and the module are known, then passes loading and saving on to
 * it. Without them m_form stays null, and LoadData() and SaveData() do nothing.
 */
#include "workstation/modules/vector/ui/CTvcgModuleView.h"

#include "workstation/modules/common/ui/CModuleHost.h"
#include "workstation/modules/vector/ui/CTvcgFormView.h"

#include <wx/sizer.h>

wxIMPLEMENT_DYNAMIC_CLASS(CTvcgModuleView, CModuleView);

void CTvcgModuleView::CreateWindows(wxWindow* frame)
{
    CModuleHost* host = Host();
    const ModuleDescriptor* module = Module();
    if (host == nullptr || module == nullptr)
        return;
    m_form = new CTvcgFormView(frame, *host, *module);
    // Proportion 1 with wxEXPAND lets the form grow with the frame.
    if (wxSizer* sizer = frame->GetSizer())
        sizer->Add(m_form, 1, wxEXPAND);
}

void CTvcgModuleView::LoadData()
{
    if (m_form != nullptr && Host() != nullptr)
        m_form->LoadCase();
}

void CTvcgModuleView::SaveData()
{
    if (m_form != nullptr)
        m_form->SaveOnClose();
}

CModuleFormView* CTvcgModuleView::CaseForm() const
{
    return m_form;
}
