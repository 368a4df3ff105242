/*
 * Puts the VCG form into the module's frame, has it load the case, and has it save the results,
 * reporting a save that fails. CreateWindows must have made the form first: without a host or
 * module none is made, m_form stays null, and loading and saving do nothing.
 */
#include "workstation/modules/vector/ui/CVcgView.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/modules/common/ui/CModuleDoc.h"
#include "workstation/modules/common/ui/CModuleHost.h"
#include "workstation/modules/vector/ui/CVcgForm.h"

#include <wx/msgdlg.h>
#include <wx/sizer.h>

wxIMPLEMENT_DYNAMIC_CLASS(CVcgView, CModuleView);

void CVcgView::CreateWindows(wxWindow* frame)
{
    CModuleHost* host = Host();
    const ModuleDescriptor* module = Module();
    if (host == nullptr || module == nullptr)
        return;
    m_form = new CVcgForm(frame, *host, *module, ModuleDocument()->LeadCount());
    if (wxSizer* sizer = frame->GetSizer())
        sizer->Add(m_form, 1, wxEXPAND);
    m_form->PlaceWordDialog();
}

void CVcgView::LoadData()
{
    if (m_form != nullptr)
        m_form->Load();
}

// Save fills both error and outcome, and a failure is logged whatever its kind. The user then gets
// one message: the form's own where the outcome has a refusal key, otherwise the error text under
// a translated heading.
void CVcgView::SaveData()
{
    if (m_form == nullptr)
        return;
    // Done before the save, so the dialog is released even when saving fails.
    m_form->ReleaseWordDialog();
    std::string error;
    CaseSaveOutcome outcome = CaseSaveOutcome::Failed;
    if (!m_form->Save(&error, &outcome)) {
        WriteLog("VCG模块: " + error);
        // A case changed under the window says so; a write that failed, why.
        if (*CaseSaveRefusalKey(outcome) != '\0') {
            m_form->TellSaveOutcome(outcome);
            return;
        }
        const std::string text = g_language.GetString("IDS_VCG_SAVEERROR");
        if (m_form->onAsk)
            m_form->onAsk(
                wxString::FromUTF8((text.empty() ? "The VCG results could not be saved:" : text) + "\n" + error),
                wxOK | wxICON_ERROR);
        else
            wxMessageBox(
                wxString::FromUTF8((text.empty() ? "The VCG results could not be saved:" : text) + "\n" + error),
                "Corvella", wxOK | wxICON_ERROR);
    }
}

CModuleFormView* CVcgView::CaseForm() const
{
    return m_form;
}
