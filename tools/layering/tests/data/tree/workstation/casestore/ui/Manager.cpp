#include "workstation/casestore/ui/Manager.h"

#include "workstation/settings/SettingStore.h"
