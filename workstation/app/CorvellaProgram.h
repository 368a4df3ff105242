#pragma once

// The program: the application object with the windows of the libraries
// above it joined in. Corvella's main makes it; the whole-program window
// tests start it too.

#include "workstation/app/CQuillon2App.h"

class CCorvellaProgram : public CQuillon2App {
public:
    CCorvellaProgram();

    // The one word-selection dialog of the program, hidden until a view
    // shows it.
    void CreateWordSelectionDialog() override;
};
