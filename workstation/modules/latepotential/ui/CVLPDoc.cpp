/*
 * Registers the document class with wxWidgets' run-time class information, so it can be created
 * dynamically.
 */
#include "workstation/modules/latepotential/ui/CVLPDoc.h"

wxIMPLEMENT_DYNAMIC_CLASS(CVLPDoc, CModuleDoc);
