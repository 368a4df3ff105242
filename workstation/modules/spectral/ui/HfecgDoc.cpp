#include "workstation/modules/spectral/ui/HfecgDoc.h"

#include "workstation/core/ProgramLog.h"

wxIMPLEMENT_DYNAMIC_CLASS(CHFECGDoc, CModuleDoc);

bool CHFECGDoc::OnNewDocument()
{
    if (!CModuleDoc::OnNewDocument())
        return false;
    return OpenCaseState() && Loaded();
}

bool CHFECGDoc::OpenCaseState(std::string* why)
{
    if (!CModuleDoc::OpenCaseState(why))
        return false;
    // A missing or stale result is made in the window's own copy of the
    // case: opening writes nothing into the case, the close saves it.
    *m_result = CHfeResult(LeadCount(), CaseState());
    if (m_result->LoadStored() != 1 && m_result->Load() != 1)
        WriteLog("HFECG模块: the HFECG result could not be made for " + std::to_string(LeadCount()) + " leads");
    return true;
}
