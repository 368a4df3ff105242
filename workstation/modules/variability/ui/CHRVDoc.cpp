/*
 * Registers the document class with wxWidgets, so it can be created dynamically.
 */
#include "workstation/modules/variability/ui/CHRVDoc.h"

wxIMPLEMENT_DYNAMIC_CLASS(CHRVDoc, CModuleDoc);
