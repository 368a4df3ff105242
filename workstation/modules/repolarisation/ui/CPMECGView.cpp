/*
 * Builds the pacemaker form inside the frame and passes the later load, finish and close calls on
 * to it. CreateWindows has to succeed first. Until then CaseForm returns null and the other calls
 * do nothing.
 */
#include "workstation/modules/repolarisation/ui/CPMECGView.h"

#include "workstation/modules/common/ui/CModuleDoc.h"
#include "workstation/modules/common/ui/CModuleHost.h"
#include "workstation/modules/repolarisation/ui/CPMECGForm.h"

#include <wx/sizer.h>

wxIMPLEMENT_DYNAMIC_CLASS(CPMECGView, CModuleView);

void CPMECGView::CreateWindows(wxWindow* frame)
{
    CModuleHost* host = Host();
    const ModuleDescriptor* module = Module();
    CModuleDoc* doc = ModuleDocument();
    // Leaving here keeps m_form null, which each method below tests before use.
    if (host == nullptr || module == nullptr || doc == nullptr)
        return;
    m_form = new CPMECGForm(frame, *host, *module, doc->LeadCount());
    if (wxSizer* sizer = frame->GetSizer())
        sizer->Add(m_form, 1, wxEXPAND);
}

void CPMECGView::LoadData()
{
    if (m_form != nullptr)
        m_form->LoadCase();
}

void CPMECGView::FinishLoad()
{
    if (m_form != nullptr)
        m_form->FinishLoad();
}

CModuleFormView* CPMECGView::CaseForm() const
{
    return m_form;
}

void CPMECGView::SaveOnClose()
{
    if (m_form != nullptr)
        m_form->SaveMadeClasses();
}
