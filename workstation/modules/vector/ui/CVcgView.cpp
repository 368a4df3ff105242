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

void CVcgView::FinishLoad()
{
    if (m_form != nullptr)
        m_form->FinishLoad();
}

void CVcgView::SaveData()
{
    if (m_form == nullptr)
        return;
    m_form->ReleaseWordDialog();
    std::string error;
    if (!m_form->Save(&error)) {
        WriteLog("VCG模块: " + error);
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
