#pragma once

// The twelve pages of the system-settings dialog. Most are item lists over
// the settings copy; the physician, customise, report, doctor-signature and
// signal pages add the lists and pictures the items cannot hold.

#include "workstation/settings/CNameList.h"
#include "workstation/settings/CSignatureStaging.h"
#include "workstation/settings/ui/CSettingsPagePanel.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class wxButton;
class wxCheckListBox;
class wxGauge;
class wxTimer;
class wxChoice;
class wxComboBox;
class wxStaticBitmap;
class wxTextCtrl;

// What a page's message is: a warning, or the news that a job asked for is
// done (a backup made, the defaults back), which is no warning.
enum class SettingsNotice { Warning, Done };
// How pages tell the user something (a message box in the program; tests
// record the text instead).
using SettingsMessage = std::function<void(const std::string& text, SettingsNotice kind)>;
// Runs the restore dialog on the backups of `folder`; method 0 backs the
// current database up first, 1 only restores.
using SettingsRestore = std::function<void(int method, const std::string& folder)>;
// Makes a backup set of the program's case database in `folder` (already
// made), on the backup page's own thread: the settings know no case
// database. Results: true when the set is in place.
using SettingsBackup = std::function<bool(const std::string& folder)>;

// Results: the BMP bytes of a picture file; "" when it is no picture.
std::string PictureFileAsBmp(const std::string& path);

class CSettingPhyDlg : public CSettingsPagePanel {
public:
    CSettingPhyDlg(wxWindow* parent, CSignatureStaging& staging, SettingsMessage message);
    void Load(const CSettingsCopy& copy) override;
    void Save(CSettingsCopy& copy) const override;

    // The page's operations, as its buttons run them.
    ListEditResult AppendPhysician(const std::string& name, const std::string& phone);
    ListEditResult DeletePhysician();
    ListEditResult AppendOffice(const std::string& name);
    ListEditResult DeleteOffice();
    // Holds the picture for the selected physician until OK. Results: false
    // (with a message) when no plain physician name is selected or the file
    // is no picture.
    bool ChooseSignature(const std::string& pictureFile);
    std::vector<std::string> PhysicianNames() const;

private:
    void ShowPhysicians();
    void ShowOffices();
    void ShowSignature();
    void Warn(ListEditResult result, bool office);

    CSignatureStaging& m_staging;
    SettingsMessage m_message;
    CNameList m_physicians;
    CNameList m_offices;
    wxComboBox* m_physicianCombo = nullptr;
    wxTextCtrl* m_phone = nullptr;
    wxComboBox* m_officeCombo = nullptr;
    wxStaticBitmap* m_signature = nullptr;
};

class CSettingCumDlg : public CSettingsPagePanel {
public:
    CSettingCumDlg(wxWindow* parent, std::string programDir, SettingsMessage message);
    void Load(const CSettingsCopy& copy) override;
    void Save(CSettingsCopy& copy) const override;

private:
    void Refill(int list);
    std::string m_programDir;
    SettingsMessage m_message;
    std::vector<CNameList> m_lists;
    std::vector<wxComboBox*> m_combos;
};

class CSettingReportDlg : public CSettingsPagePanel {
public:
    explicit CSettingReportDlg(wxWindow* parent);
    void Load(const CSettingsCopy& copy) override;
    void Save(CSettingsCopy& copy) const override;

private:
    std::vector<std::string> m_titles;
    wxChoice* m_kind = nullptr;
    wxTextCtrl* m_title = nullptr;
};

class CSettingDoctorSignDlg : public CSettingsPagePanel {
public:
    CSettingDoctorSignDlg(wxWindow* parent, CSignatureStaging& staging, SettingsMessage message);
    void Load(const CSettingsCopy& copy) override;
    void Save(CSettingsCopy& copy) const override;
    bool ChooseSignature(const std::string& pictureFile);

private:
    void ShowSign();
    CSignatureStaging& m_staging;
    SettingsMessage m_message;
    std::string m_path;
    wxStaticBitmap* m_picture = nullptr;
};

class CSettingSigDlg : public CSettingsPagePanel {
public:
    explicit CSettingSigDlg(wxWindow* parent);
    void Load(const CSettingsCopy& copy) override;
    void Save(CSettingsCopy& copy) const override;

private:
    wxCheckListBox* m_inputFields = nullptr;
};

// The import page: its FTP test runs on a thread of its own, at most 5 s.
class CSettingImportDlg : public CSettingsPagePanel {
public:
    CSettingImportDlg(wxWindow* parent, const std::string& programDir, SettingsMessage message);
    ~CSettingImportDlg() override;
    // Starts the test. Results: false while one runs.
    bool StartFtpTest();

private:
    SettingsMessage m_message;
    std::thread m_test;
    std::atomic<bool> m_testing {false};
    wxButton* m_testButton = nullptr;
};

// The backup page: its manual backup (shown when the program gives a backup
// job) copies the case database into the folder the page shows (also
// before OK), on a thread of its own while a bar moves.
class CSettingBackupDlg : public CSettingsPagePanel {
public:
    CSettingBackupDlg(wxWindow* parent, std::string programDir, SettingsMessage message, SettingsRestore restore = {},
                      SettingsBackup backup = {});
    ~CSettingBackupDlg() override;
    // Starts the backup. Results: false while one runs, when no folder is
    // shown or when the page has no backup job.
    bool StartManualBackup();
    bool IsBackingUp() const { return m_running; }

private:
    SettingsMessage m_message;
    SettingsRestore m_restore;
    SettingsBackup m_backup;
    std::thread m_worker;
    std::atomic<bool> m_running {false};
    wxButton* m_backupButton = nullptr;
    wxGauge* m_progress = nullptr;
    std::unique_ptr<wxTimer> m_pulse;
};

// The print page, with the button of the abnormal-value thresholds.
class CSettingPrintDlg : public CSettingsPagePanel {
public:
    CSettingPrintDlg(wxWindow* parent, std::string programDir, SettingsMessage message);

private:
    std::string m_programDir;
    SettingsMessage m_message;
};

// The page of `page`, built for the dialog. `programDir` ends with '/'.
CSettingsPagePanel* CreateSettingsPage(wxWindow* parent, SettingsPage page, const std::string& programDir,
                                       CSignatureStaging& staging, const SettingsMessage& message,
                                       const SettingsRestore& restore = {}, const SettingsBackup& backup = {});

// The page's language section and the key of its tree text.
const char* SettingsPageSection(SettingsPage page);
const char* SettingsPageTitleKey(SettingsPage page);
const char* SettingsPageTitle(SettingsPage page); // English
