#include "workstation/settings/ui/Pages.h"

#include "workstation/controls/ui/Picker.h"
#include "workstation/casestore/CaseBackup.h"
#include "workstation/casestore/ui/RestoreDialog.h"
#include <wx/panel.h>
