/*
 * Ties the form to the document: CreateWindows makes the form, LoadData reads the case and shows
 * it, and SaveData has the form write it. m_form and m_loaded guard the later steps, so nothing is
 * written before LoadData has run with a form.
 */
#include "workstation/modules/repolarisation/ui/CQTView.h"

#include "workstation/core/ProgramLog.h"
#include "workstation/modules/common/ui/CModuleHost.h"
#include "workstation/modules/repolarisation/ui/CQTDoc.h"
#include "workstation/modules/repolarisation/ui/CQtForm.h"

#include <wx/sizer.h>

wxIMPLEMENT_DYNAMIC_CLASS(CQTView, CModuleView);

void CQTView::CreateWindows(wxWindow* frame)
{
    auto* doc = dynamic_cast<CQTDoc*>(GetDocument());
    CModuleHost* host = Host();
    if (doc == nullptr || host == nullptr || Module() == nullptr)
        return;
    m_form = new CQtForm(frame, *host, *Module(), *doc);
    if (wxSizer* sizer = frame->GetSizer())
        sizer->Add(m_form, 1, wxEXPAND);
}

void CQTView::LoadData()
{
    auto* doc = dynamic_cast<CQTDoc*>(GetDocument());
    if (doc == nullptr || m_form == nullptr)
        return;
    doc->LoadCase();
    // True at the first load only, which lets the form tell opening from a later reload.
    m_form->ShowCase(!m_loaded);
    m_loaded = true;
}

void CQTView::SaveData()
{
    auto* doc = dynamic_cast<CQTDoc*>(GetDocument());
    if (doc == nullptr || m_form == nullptr || !m_loaded)
        return;
    std::string why;
    // A failed save goes to the program log with its reason.
    if (!m_form->SaveCase(why))
        WriteLog("QTD模块: the QT results, marks and conclusion could not be written: " + why);
}

CModuleFormView* CQTView::CaseForm() const
{
    return m_form;
}
