/*
 * Strips trailing slashes so that "/p/" and "/p" name one folder, then takes its lock file through
 * AcquireShared.
 */
#include "workstation/casestore/ProgramFolderLock.h"

CSingleInstanceLock::Result HoldProgramFolder(const std::string& programDir, CSingleInstanceLock& lock)
{
    std::string folder = programDir;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return lock.AcquireShared(folder, kProgramFolderLockFile);
}
