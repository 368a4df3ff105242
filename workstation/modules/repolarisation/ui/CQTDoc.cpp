#include "workstation/modules/repolarisation/ui/CQTDoc.h"

#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/modules/common/ui/CModuleHost.h"

wxIMPLEMENT_DYNAMIC_CLASS(CQTDoc, CModuleDoc);

std::string CQTDoc::CaseFolder() const
{
    CModuleHost* host = Host();
    return host != nullptr ? host->CaseFolder() : std::string();
}

bool CQTDoc::LoadCase()
{
    CCaseFolderRead held;
    held.Open(CaseFolder());
    m_paths = held.Paths();
    m_data = std::make_unique<CQtCaseData>(LeadCount(), m_paths);
    return m_data->Open();
}
