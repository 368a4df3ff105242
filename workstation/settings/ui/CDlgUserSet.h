#pragma once

// A service dialog for one switch of the settings store that the
// system-settings dialog does not show: the user switch: prompt when a chest lead is off.
// OK writes it into Settings.ini only when it changed.

#include <wx/dialog.h>

#include <string>

class wxCheckBox;

class CDlgUserSet : public wxDialog {
public:
    // `programDir` ends with '/'.
    CDlgUserSet(wxWindow* parent, std::string programDir);

    wxCheckBox* Box() const { return m_box; }
    // What OK does. Results: false when the changed value could not be
    // written (the store holds it for this run all the same).
    bool Commit();

private:
    std::string m_programDir;
    wxCheckBox* m_box = nullptr;
    int m_value = 1;
};
