#pragma once

// A copy of the settings store that the system-settings dialog edits. The
// dialog's pages read and write the copy by field name; only OK puts it into
// the store, so Cancel and a failed check leave the store as it was.
//
// One table lists every field a page shows, with the page and the store
// member behind it; taking, putting and the Default button all walk that
// table, so no page copies its fields by hand.
//
// Field names are the store's value names: "HospitalName", "12LeadsData",
// "Print Style"; indexed families as "PhysicianName0" .. "PhysicianName10",
// "PhysicianPhone%d", "OfficeName0" .. "OfficeName49", "EditEnable0" ..
// "EditEnable21", "Custom%d_Index" (1-4), "Custom%d_Item%d" (1-4, 1-200),
// "ReportTitle1" .. "ReportTitle14"; "Language" and the [FTP] keys.

#include "workstation/settings/CSystemSettingStore.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum class SettingsPage {
    Hospital,
    Physician,
    Signal,
    Analysis,
    Customise,
    Backup,
    Interface,
    Print,
    Report,
    Others,
    DoctorSign,
    Import,
};

struct SettingsField {
    SettingsPage page;
    std::string name;
    CSystemSettingStore::Number* number = nullptr; // exactly one of the two is set
    std::string* text = nullptr;
    // What the dialog's Default button does with it.
    enum class Default { Initial, Keep, Value, Documents, Language, BackupFolder } onDefault = Default::Initial;
    int32_t defaultNumber = 0;
    std::string defaultText;
};

// Results: every field of the dialog's pages, in page order.
const std::vector<SettingsField>& SettingsFields();

// What OK changed that others must hear of.
struct SettingsChanges {
    bool caseIdPrefix = false; // the start page's case list shows it
    bool importMode = false;   // automatic import switched: post WM_AUTOIMPORT once
    bool language = false;
};

class CSettingsCopy {
public:
    // Copies every field from the store.
    void TakeFromStore();
    // Copies every field into the store. Results: what changed there.
    SettingsChanges PutIntoStore() const;

    // The Default button: factory values in every field except those a user
    // typed that no factory knows (hospital, physicians and offices, custom
    // captions and lists, report titles and texts, FTP texts).
    // `backupFolder` stands for the factory's backup folder on this system.
    void ApplyDefaults(const std::string& defaultLanguage, const std::string& documentsFolder,
                       const std::string& backupFolder);

    // Results: false for a name that is no field (the value is then 0 / "").
    bool Has(const std::string& name) const;
    int32_t Number(const std::string& name) const;
    std::string Text(const std::string& name) const;
    // Results: false (and no change) for a name that is no field of that kind.
    bool SetNumber(const std::string& name, int32_t value);
    bool SetText(const std::string& name, const std::string& value);

    bool operator==(const CSettingsCopy& other) const = default;

private:
    std::map<std::string, int32_t> m_numbers;
    std::map<std::string, std::string> m_texts;
};
