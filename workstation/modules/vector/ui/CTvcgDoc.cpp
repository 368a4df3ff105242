/*
 * Registers the document class with wxWidgets' run-time class information for creation by name.
 */
#include "workstation/modules/vector/ui/CTvcgDoc.h"

wxIMPLEMENT_DYNAMIC_CLASS(CTvcgDoc, CModuleDoc);
