// The case store names its files.
#include "workstation/core/CaseMemberFiles.h"

CasePaths Paths(const std::string& folder)
{
    return MakeCasePaths(folder);
}
