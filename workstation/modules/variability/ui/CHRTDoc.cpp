/*
 * Registers the HRT document class with wxWidgets' run-time class information.
 */
#include "workstation/modules/variability/ui/CHRTDoc.h"

wxIMPLEMENT_DYNAMIC_CLASS(CHRTDoc, CModuleDoc);
