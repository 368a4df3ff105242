/*
 * Tells whether a case folder holds a recording by looking up two file names; either is enough,
 * and a directory of that name does not count.
 */
#include "workstation/casestore/CaseFolderFiles.h"

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/FileUtils.h"

namespace {

bool IsRegularFile(const std::string& path)
{
    return PathExists(path) && !DirectoryExists(path);
}

} // namespace

bool CaseFolderHasRecording(const std::string& caseFolder)
{
    const CasePaths paths = MakeCasePaths(caseFolder);
    return !caseFolder.empty() && (IsRegularFile(paths.raw[kWilsonLeads]) || IsRegularFile(paths.raw[kFrankLeads]));
}
