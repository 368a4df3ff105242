#include "workstation/core/Startup.h"

#include "workstation/core/CLanguage.h"
#include "workstation/casestore/CaseTable.h"
#include "platform/IniFile.h"
