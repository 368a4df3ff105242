#include "workstation/modules/spectral/ui/HfecgDoc.h"

#include "workstation/core/ProgramLog.h"
#include "workstation/modules/common/ui/CModuleHost.h"

wxIMPLEMENT_DYNAMIC_CLASS(CHFECGDoc, CModuleDoc);

bool CHFECGDoc::OnNewDocument()
{
    if (!CModuleDoc::OnNewDocument())
        return false;
    return OpenCaseState() && Loaded();
}

bool CHFECGDoc::OpenCaseState(std::string* why)
{
    CModuleHost* host = Host();
    if (host == nullptr || LeadCount() <= 0)
        return CModuleDoc::OpenCaseState(why);
    // A missing or stale result is made first, through the case store's
    // stage; the state read after it holds it.
    std::string failure;
    if (PrepareHfeResult(LeadCount(), host->CaseFolder(), &failure) != 1) {
        WriteLog("HFECG模块: the HFECG result could not be made for " + host->CaseFolder() + ": " + failure);
        host->CaseNotSaved(failure);
    }
    if (!CModuleDoc::OpenCaseState(why))
        return false;
    *m_result = CHfeResult(LeadCount(), CaseState());
    if (m_result->LoadStored() != 1)
        WriteLog("HFECG模块: the HFECG result could not be loaded for " + std::to_string(LeadCount()) + " leads");
    return true;
}
