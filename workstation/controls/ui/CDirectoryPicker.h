#pragma once

// Lets the user choose a folder in the folder dialog, optionally starting at
// a given folder. Callers create one on the stack with the dialog's title
// (what the folder is for), set m_initialFolder when they have one and read
// m_path after Browse returned 1.

#include <string>
#include <utility>

class wxWindow;

class CDirectoryPicker {
public:
    explicit CDirectoryPicker(std::string title) : m_title(std::move(title)) {}
    virtual ~CDirectoryPicker() = default;

    // Shows the dialog modally over `owner` (the program's main window when
    // null). Results: 1 with m_path set when the user chose an existing
    // folder; 0 when the user cancelled, m_path then as it was.
    int Browse(wxWindow* owner = nullptr);

    std::string m_path;          // the chosen folder
    std::string m_initialFolder; // "" for the dialog's own start

protected:
    std::string m_title; // says what the folder is for

    // Runs the folder dialog. Results: true with `chosen` set on OK.
    virtual bool RunDialog(wxWindow* owner, const std::string& initial, std::string& chosen);
};
