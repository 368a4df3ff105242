/*
 * Gives CStartDoc the wx class information that creates it at run time.
 */
#include "workstation/core/ui/CStartDoc.h"

wxIMPLEMENT_DYNAMIC_CLASS(CStartDoc, wxDocument);
