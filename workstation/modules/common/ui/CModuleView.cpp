/*
 * Carries out the initial update of a module view: windows once, then the case state, then the
 * data. The state goes to the form first, LoadData shows what it holds, and FinishLoad saves last.
 * Host, module and state are reached through the document, so each lookup gives null when the view
 * has no CModuleDoc. The two host methods at the end are message boxes for a failed read and a
 * failed save.
 */
#include "workstation/modules/common/ui/CModuleView.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/modules/common/ui/CModuleDoc.h"
#include "workstation/modules/common/ui/CModuleFormView.h"
#include "workstation/modules/common/ui/CModuleHost.h"

#include <wx/msgdlg.h>

wxIMPLEMENT_ABSTRACT_CLASS(CModuleView, CFramedView);

CModuleDoc* CModuleView::ModuleDocument() const
{
    return dynamic_cast<CModuleDoc*>(GetDocument());
}

CModuleHost* CModuleView::Host() const
{
    CModuleDoc* doc = ModuleDocument();
    return doc != nullptr ? doc->Host() : nullptr;
}

const ModuleDescriptor* CModuleView::Module() const
{
    CModuleDoc* doc = ModuleDocument();
    return doc != nullptr ? doc->Module() : nullptr;
}

void CModuleView::OnInitialUpdate()
{
    // A second initial update comes from the Reanalyse command: the windows
    // stay, the data are loaded again.
    if (!m_windowsMade) {
        if (wxWindow* frame = GetFrame()) {
            CreateWindows(frame);
            frame->Layout();
        }
        m_windowsMade = true;
    }
    CModuleHost* host = Host();
    CModuleDoc* doc = ModuleDocument();
    std::string why = "the module has no document";
    // Without a document the first test decides and `why` keeps its initial text; otherwise
    // OpenCaseState can replace it with its own reason.
    if (doc == nullptr || !doc->OpenCaseState(&why)) {
        // Nothing read rather than files of two analyses.
        WriteLog("module view: " + why);
        if (host != nullptr)
            host->CaseUnreadable(why);
        return;
    }
    if (host != nullptr)
        host->CaseStateRead();
    // The form must have the new state before LoadData runs, or it would still work on that of the
    // previous load.
    if (CModuleFormView* form = CaseForm())
        form->SetCaseState(doc->CaseState());
    LoadData();
    FinishLoad();
}

std::shared_ptr<CCaseReadState> CModuleView::State() const
{
    CModuleDoc* doc = ModuleDocument();
    return doc != nullptr ? doc->CaseState() : nullptr;
}

void CModuleHost::CaseUnreadable(const std::string& why)
{
    wxMessageBox(wxString::FromUTF8(why), "Corvella", wxOK | wxICON_WARNING, MainWindow());
}

void CModuleHost::CaseNotSaved(const std::string& why)
{
    const std::string text = g_language.GetString("IDS_TXT_MODULE_NOTSAVED");
    wxMessageBox(
        wxString::FromUTF8((text.empty() ? "The results of this window could not be saved:" : text) + "\n" + why),
        "Corvella", wxOK | wxICON_ERROR, MainWindow());
}
