/*
 * Gives wxWidgets the class information to create the document dynamically.
 */
#include "workstation/modules/vector/ui/CVcgDoc.h"

wxIMPLEMENT_DYNAMIC_CLASS(CVcgDoc, CModuleDoc);
