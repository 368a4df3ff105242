#include "workstation/modules/spectral/ui/HfecgDoc.h"

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/modules/common/ui/CModuleHost.h"

wxIMPLEMENT_DYNAMIC_CLASS(CHFECGDoc, CModuleDoc);

bool CHFECGDoc::OnNewDocument()
{
    if (!CModuleDoc::OnNewDocument())
        return false;
    return Reload() == 1;
}

int CHFECGDoc::Reload()
{
    CModuleHost* host = Host();
    if (host == nullptr || LeadCount() <= 0)
        return 0;
    // A missing or stale result is made first, through the case store's
    // stage; the load itself only reads.
    std::string why;
    if (PrepareHfeResult(LeadCount(), host->CaseFolder(), &why) != 1) {
        WriteLog("HFECG模块: hfe.kdx could not be made for " + host->CaseFolder() + ": " + why);
        host->CaseNotSaved(why);
    }
    CCaseFolderRead held;
    if (!held.Open(host->CaseFolder()))
        return 0;
    *m_result = CHfeResult(LeadCount(), held.Paths());
    if (m_result->LoadStored() == 1)
        return 1;
    WriteLog("HFECG模块: hfe.kdx could not be loaded for " + std::to_string(LeadCount()) + " leads");
    return 0;
}
