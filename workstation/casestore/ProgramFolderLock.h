#pragma once

// One program per program folder, whoever starts it: the folder's case
// database and Archive are the program's alone while it runs.
//
// Rules:
// 1. The running program holds the lock file kProgramFolderLockFile of its
//    program folder for its whole life (beside the per-user lock of a
//    single instance); a second program on the folder, under any user
//    account, finds it held and ends as a second start does.
// 2. Whatever takes a folder's cases away from it (Import Cases moving them
//    into another program folder) holds the same lock meanwhile, and takes
//    nothing while the folder's program holds it.
// 3. The lock file is made readable by every account and taken read-only
//    where it cannot be written, so another account's program is told from
//    none. Where it can be neither made nor opened nothing is known, and
//    the answer is Unavailable.

#include "platform/SingleInstanceLock.h"

#include <string>

inline constexpr const char* kProgramFolderLockFile = "Corvella.lock";

// Rules 1 to 3 for the program folder `programDir` (a trailing '/' or none).
CSingleInstanceLock::Result HoldProgramFolder(const std::string& programDir, CSingleInstanceLock& lock);
