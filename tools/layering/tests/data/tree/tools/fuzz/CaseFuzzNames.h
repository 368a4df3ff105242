// The fuzz targets' table of member names.
#pragma once

#include "workstation/core/CaseMemberFiles.h"

inline const char* FuzzName()
{
    return CaseMember::kBeats[0];
}
