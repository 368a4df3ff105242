#pragma once

// Lets the user choose a folder in the folder dialog, optionally starting at
// a given folder. Callers create one on the stack, set m_initialFolder when
// they have one and read m_path after Browse returned 1.

#include <string>

class wxWindow;

class CDirectoryPicker {
public:
    CDirectoryPicker() = default;
    virtual ~CDirectoryPicker() = default;

    // Shows the dialog modally over `owner` (the program's main window when
    // null). Results: 1 with m_path set when the user chose an existing
    // folder; 0 when the user cancelled, m_path then as it was.
    int Browse(wxWindow* owner = nullptr);

    std::string m_path;          // the chosen folder
    std::string m_initialFolder; // "" for the dialog's own start

protected:
    // Runs the folder dialog. Results: true with `chosen` set on OK.
    virtual bool RunDialog(wxWindow* owner, const std::string& initial, std::string& chosen);
};
