#include "workstation/review/ui/Command.h"

#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/app/CQuillon2App.h"
#include <wx/frame.h>
