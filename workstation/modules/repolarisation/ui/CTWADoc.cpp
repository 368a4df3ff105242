/*
 * Registers the document class so that wxWidgets can create it dynamically.
 */
#include "workstation/modules/repolarisation/ui/CTWADoc.h"

wxIMPLEMENT_DYNAMIC_CLASS(CTWADoc, CModuleDoc);
