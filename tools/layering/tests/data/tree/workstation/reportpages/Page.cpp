// A page that reads a case by its paths: MakeCasePaths(folder) in this
// comment is no use of it, nor is /* g_casePaths */ this one.
#include "workstation/core/CaseMemberFiles.h"

int Draw(const std::string& folder)
{
    const CasePaths paths = MakeCasePaths(folder);
    const std::string note = "see MakeCasePaths // not a comment";
    const std::string copy = folder + "/tmpecg.kdx";
    return MakeCasePathsLater(folder) + Read(g_casePaths.hrv) + Read(CaseMember::kHrv);
}
