#include "workstation/modules/repolarisation/ui/CQTDoc.h"

#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/modules/common/ui/CModuleHost.h"
#include "workstation/modules/repolarisation/QtConclusion.h"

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
    auto files = std::make_shared<CCaseFileSet>();
    std::string error;
    // What the waves read (samples, beats, marks) and the colour map.
    const int w = kWilsonLeads;
    if (!files->Open({m_paths.filtered[w], m_paths.beats[w], m_paths.pace[w], m_paths.raw[w], m_paths.leadOff[w],
                      m_paths.overload[w]},
                     &error))
        WriteLog("QTD模块: " + error);
    m_files = std::move(files);
    m_conclusion = ReadQtConclusion(m_paths);
    m_data = std::make_unique<CQtCaseData>(LeadCount(), m_paths);
    return m_data->Open();
}
