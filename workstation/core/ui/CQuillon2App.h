#pragma once

#include <wx/app.h>

#include <string>

// The workstation's application object. Owns the program-wide state for
// the life of the program.
class CQuillon2App : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;

    // Loads the language `name` into g_language; with `refresh` also
    // re-translates the main menu bar. Results: true.
    bool SetLanguage(const std::string& name, bool refresh);

    // Prepares and translates the menu bar that the main window shows.
    void TranslateMainMenu();
};

wxDECLARE_APP(CQuillon2App);
