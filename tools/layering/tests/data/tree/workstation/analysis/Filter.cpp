#include "workstation/analysis/Filter.h"

#include "workstation/core/ProgramLog.h"
#include "workstation/core/ui/MainFrame.h"

#include <vector>
#include <wx/string.h>
