#include "workstation/core/ui/CQuillon2App.h"

wxIMPLEMENT_APP(CQuillon2App);
