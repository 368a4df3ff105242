#pragma once

#include <wx/app.h>

// The workstation's application object. Owns the program-wide state for
// the life of the program.
class CQuillon2App : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;
};

wxDECLARE_APP(CQuillon2App);
