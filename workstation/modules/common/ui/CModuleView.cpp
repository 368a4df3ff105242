#include "workstation/modules/common/ui/CModuleView.h"

#include "workstation/casestore/StagedCaseFolder.h"

#include "workstation/modules/common/ui/CModuleDoc.h"
#include "workstation/modules/common/ui/CModuleHost.h"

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
    {
        const CCaseFolderRead held(host != nullptr ? host->CaseFolder() : std::string());
        LoadData();
        if (host != nullptr)
            host->CaseReadHeld();
    }
    FinishLoad();
}
