#pragma once

// The system-settings dialog: a tree of the twelve pages over a copy of
// the settings store. OK checks every page, then puts the copy into the
// store, saves it and writes the chosen signature pictures; a failed check
// saves nothing and keeps the dialog open. Cancel reloads the store and
// leaves every file and folder as it was.

#include "workstation/settings/CSettingsCopy.h"
#include "workstation/settings/CSignatureStaging.h"
#include "workstation/settings/ui/SettingsPages.h"

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

class wxTreebook;

// What the dialog needs from the program around it.
struct SettingsDialogHost {
    std::string programDir;      // ends with '/'
    std::string documentsFolder; // the Default button's report folder
    std::string defaultLanguage;
    std::string deviceModel;                          // the cart in use, for reloading the store
    SettingsMessage message;                          // a message box when empty
    std::function<void()> refreshCaseList;            // the case-ID prefix changed
    std::function<void(int importMode)> importMode;   // post WM_AUTOIMPORT
    std::function<void(const std::string&)> language; // the language changed
    SettingsRestore restoreDatabase;                  // the backup page's Select File
    SettingsBackup backupDatabase;                    // the backup page's Manual BK
};

class CSystemSettingDlg : public wxDialog, public CSystemSettingStore {
public:
    CSystemSettingDlg(wxWindow* parent, SettingsDialogHost host);

    // A caller sets it before ShowModal to open on the import page.
    int m_openOnImportPage = 0;

    // The dialog's buttons. Results of OnOk: true when saved and closing.
    bool OnOk();
    void OnCancelPressed();
    void OnDefault();

    // Copies the store into the pages.
    void FillPages();
    CSettingsPagePanel* PageOf(SettingsPage page) const;
    wxTreebook* Tree() const { return m_tree; }
    void ShowPage(SettingsPage page);

private:
    bool CheckPages(CSettingsCopy& copy);
    void Message(const std::string& text, SettingsNotice kind = SettingsNotice::Warning);

    SettingsDialogHost m_host;
    CSettingsCopy m_copy;
    CSignatureStaging m_staging;
    wxTreebook* m_tree = nullptr;
    std::vector<CSettingsPagePanel*> m_pages; // by SettingsPage
};
