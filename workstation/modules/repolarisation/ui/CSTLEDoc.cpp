/*
 * Registers CSTLEDoc with wxWidgets' class information, for creation at run time.
 */
#include "workstation/modules/repolarisation/ui/CSTLEDoc.h"

wxIMPLEMENT_DYNAMIC_CLASS(CSTLEDoc, CModuleDoc);
