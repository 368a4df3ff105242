// Ways a reader named a case's files past a check of words alone; each
// line must show. A hold kept in a variable (held below) must not.
#include "workstation/core/CaseMemberFiles.h"

namespace CM = CaseMember;
using namespace CaseMember;

int Read(const std::string& folder)
{
    CCaseFolderRead held(folder);
    const std::string hrv = folder + "/" + CM::kHrv;
    const std::string qt = CCaseFolderRead(folder).Paths().qt;
    const std::string stle = CCaseFolderRead {folder}.Paths().stle;
    const std::string qtDiag = folder + "/QT.diag";
    const std::string vlpDiag = folder + "/vlp.diag";
    const std::string info = folder + "/CaseInfo.xml";
    const std::string digest = folder + "/ImportedFrom.sha256";
    const std::string named = folder + "/" + kImportedFromFile;
    return Read(held.Paths().hrv) + Read(hrv + qt + stle + qtDiag + vlpDiag + info + digest + named);
}
