/*
 * Gives wxWidgets the run-time class information for creating the document dynamically.
 */
#include "workstation/app/CStartDoc.h"

wxIMPLEMENT_DYNAMIC_CLASS(CStartDoc, wxDocument);
