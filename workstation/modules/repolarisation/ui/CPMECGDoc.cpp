/*
 * Gives wxWidgets the run-time class information that creates this document.
 */
#include "workstation/modules/repolarisation/ui/CPMECGDoc.h"

wxIMPLEMENT_DYNAMIC_CLASS(CPMECGDoc, CModuleDoc);
