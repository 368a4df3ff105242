/*
 * Ties a module's views to the case the host holds open. Host and module descriptor are looked up
 * through the document's template at each call, so a document without a module template has
 * neither and refuses to open. Opening checks the lead count and then sets the title; closing has
 * the views save before the class library closes the document and the host is told.
 */
#include "workstation/modules/common/ui/CModuleDoc.h"

#include "workstation/casestore/CaseReadState.h"
#include "workstation/core/CLanguage.h"
#include "workstation/modules/common/ui/CModuleHost.h"
#include "workstation/modules/common/ui/CModuleView.h"
#include "workstation/modules/common/ui/ModuleWindows.h"

wxIMPLEMENT_DYNAMIC_CLASS(CModuleDoc, wxDocument);

CModuleHost* CModuleDoc::Host() const
{
    CModuleDocTemplate* tmpl = ModuleTemplateOf(this);
    return tmpl != nullptr ? &tmpl->Host() : nullptr;
}

const ModuleDescriptor* CModuleDoc::Module() const
{
    CModuleDocTemplate* tmpl = ModuleTemplateOf(this);
    return tmpl != nullptr ? &tmpl->Module() : nullptr;
}

std::string CModuleDoc::MakeTitle() const
{
    const CModuleHost* host = Host();
    const ModuleDescriptor* module = Module();
    if (host == nullptr || module == nullptr)
        return std::string();
    std::string name = g_language.GetString(module->titleKey);
    if (name.empty())
        name = module->title;
    const CASE_INFO& info = host->CurrentCase();
    return info.CaseID + " " + info.CaseName + " " + name;
}

bool CModuleDoc::OpenCaseState(std::string* why)
{
    CModuleHost* host = Host();
    if (host == nullptr) {
        if (why != nullptr)
            *why = "no case is open";
        return false;
    }
    auto state = std::make_shared<CCaseReadState>();
    if (!ReadModuleCaseState(*host, *state, why))
        return false;
    // The read filled a fresh object, not the one that views may still share.
    m_case = std::move(state);
    return true;
}

bool CModuleDoc::OnNewDocument()
{
    if (!wxDocument::OnNewDocument())
        return false;
    CModuleHost* host = Host();
    // Without a host the count is 0, so the one test below refuses both cases.
    m_leadCount = host != nullptr ? host->LeadCount() : 0;
    if (m_leadCount <= 0)
        return false;
    // The title replaces the class library's "unnamed" name in the frame.
    SetTitle(wxString::FromUTF8(MakeTitle()));
    for (wxView* view : GetViewsVector())
        view->OnChangeFilename();
    return true;
}

bool CModuleDoc::OnCloseDocument()
{
    if (!m_closed) {
        // Set before the saves, so that a second close does not save the views again.
        m_closed = true;
        for (wxView* view : GetViewsVector())
            if (auto* module = dynamic_cast<CModuleView*>(view))
                module->SaveOnClose();
    }
    const bool closed = wxDocument::OnCloseDocument();
    if (CModuleHost* host = Host())
        CloseModule(*host);
    return closed;
}
