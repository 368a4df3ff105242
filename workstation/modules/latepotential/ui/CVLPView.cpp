/*
 * Builds the form inside the module's frame and passes the framework's load and save calls on to
 * it.
 */
#include "workstation/modules/latepotential/ui/CVLPView.h"

#include "workstation/modules/common/ui/CModuleHost.h"
#include "workstation/modules/latepotential/ui/CVLPFormView.h"

#include <wx/sizer.h>

wxIMPLEMENT_DYNAMIC_CLASS(CVLPView, CModuleView);

void CVLPView::CreateWindows(wxWindow* frame)
{
    // Leaving early keeps m_form null, which LoadData and SaveData test, so a view without its
    // host or module loads and saves nothing.
    CModuleHost* host = Host();
    const ModuleDescriptor* module = Module();
    if (host == nullptr || module == nullptr)
        return;
    m_form = new CVLPFormView(frame, *host, *module);
    if (wxSizer* sizer = frame->GetSizer())
        sizer->Add(m_form, 1, wxEXPAND);
}

void CVLPView::LoadData()
{
    if (m_form == nullptr)
        return;
    const CModuleHost* host = Host();
    m_form->LoadCase(host != nullptr && host->IsReanalysing());
}

void CVLPView::SaveData()
{
    if (m_form != nullptr)
        m_form->SaveCase();
}

CModuleFormView* CVLPView::CaseForm() const
{
    return m_form;
}
