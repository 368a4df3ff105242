#pragma once

// A service dialog for one switch of the settings store that the
// system-settings dialog does not show: the factory switch: whether the check time of a stored case may change when it is edited or recorded again.
// OK writes it into Settings.ini only when it changed.

#include <wx/dialog.h>

#include <string>

class wxCheckBox;

class CDlgFactorySet : public wxDialog {
public:
    // `programDir` ends with '/'.
    CDlgFactorySet(wxWindow* parent, std::string programDir);

    wxCheckBox* Box() const { return m_box; }
    // What OK does. Results: false when the changed value could not be
    // written (the store holds it for this run all the same).
    bool Commit();

private:
    std::string m_programDir;
    wxCheckBox* m_box = nullptr;
    int m_value = 0;
};
