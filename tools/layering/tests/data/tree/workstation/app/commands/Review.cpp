#include "workstation/app/commands/Review.h"

#include "workstation/app/Application.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/review/ui/Window.h"
#include <wx/app.h>
