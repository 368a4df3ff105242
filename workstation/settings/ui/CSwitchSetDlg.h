#pragma once

// A service dialog for one switch of the settings store that the
// system-settings dialog does not show. OK writes it into Settings.ini only
// when it changed.

#include "workstation/settings/CSystemSettingStore.h"

#include <wx/dialog.h>

#include <string>

class wxCheckBox;

class CSwitchSetDlg : public wxDialog {
public:
    wxCheckBox* Box() const { return m_box; }
    // What OK does. Results: false when the changed value could not be
    // written (the store holds it for this run all the same).
    bool Commit();

protected:
    // Which switch: the language section of the dialog's texts, their
    // fallbacks, the store member and its Settings.ini section and key.
    struct Switch {
        const char* dialogKey;
        const char* caption;
        const char* text;
        CSystemSettingStore::Number& store;
        const char* section;
        const char* key;
    };
    // `programDir` ends with '/'.
    CSwitchSetDlg(wxWindow* parent, std::string programDir, const Switch& setting);

private:
    std::string m_programDir;
    Switch m_switch;
    wxCheckBox* m_box = nullptr;
    int m_value = 0;
};
