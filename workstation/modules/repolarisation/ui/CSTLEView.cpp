/*
 * Connects the ST-level form to the document and view framework: CreateWindows makes the form,
 * LoadData fills it and SaveData writes its result, with m_form and m_loaded telling whether there
 * is anything to do.
 */
#include "workstation/modules/repolarisation/ui/CSTLEView.h"

#include "workstation/core/ProgramLog.h"
#include "workstation/modules/common/ui/CModuleDoc.h"
#include "workstation/modules/common/ui/CModuleHost.h"
#include "workstation/modules/repolarisation/ui/CStleForm.h"

#include <wx/sizer.h>

wxIMPLEMENT_DYNAMIC_CLASS(CSTLEView, CModuleView);

void CSTLEView::CreateWindows(wxWindow* frame)
{
    CModuleHost* host = Host();
    CModuleDoc* doc = ModuleDocument();
    // m_form then stays null, and loading and saving do nothing.
    if (host == nullptr || doc == nullptr || Module() == nullptr)
        return;
    m_form = new CStleForm(frame, *host, *Module(), doc->LeadCount());
    if (wxSizer* sizer = frame->GetSizer())
        sizer->Add(m_form, 1, wxEXPAND);
}

void CSTLEView::LoadData()
{
    if (m_form == nullptr)
        return;
    m_form->ShowCase(!m_loaded);
    m_loaded = true;
}

void CSTLEView::SaveData()
{
    std::string why;
    // A form not yet loaded is not written. A failure goes to the log only.
    if (m_form != nullptr && m_loaded && !m_form->SaveResult(why))
        WriteLog("STLE模块: the ST-level result could not be written: " + why);
}

CModuleFormView* CSTLEView::CaseForm() const
{
    return m_form;
}
