#include "workstation/analysis/Filter.h"

#include "workstation/core/ProgramLog.h"
#include "workstation/core/ui/LanguageWindows.h"

#include <vector>
#include <wx/string.h>
