#pragma once

#include "workstation/settings/SettingKeys.h"

#include <atomic>
#include <cstdint>
#include <string>

class CRegistryStore;

// The settings store: every setting of the workstation, held in memory for
// the whole run as static members, named after the keys they are stored
// under. The system-settings dialog derives from this class, so code reads
// CSystemSettingDlg::FilterPerRate; code without a display reads
// CSystemSettingStore::FilterPerRate, the same member.
//
// Rules of the store:
// 1. Most values live in subkeys of the program's registry key (the
//    registry store), a few in Settings.ini of the program folder.
// 2. Texts load as stored, or empty when missing; a missing number keeps
//    the value it had (its initial value on the first load).
// 3. A subkey that is missing is skipped and the load goes on with the next
//    one, so one lost subkey never hides the settings stored after it.
// 4. A save writes the whole registry part in one atomic write of the
//    registry store: it is on disk whole or not at all.
// 5. The FTP password is kept in the registry store (a file only its owner
//    can read), never in Settings.ini; one found there (an older version's,
//    or a new one an administrator wrote) replaces the registry's on load
//    and is removed from Settings.ini once the registry holds it.
// 6. Number members are 32-bit atomics: worker threads read them while the
//    dialog may change them. Texts are read and written on the user-interface
//    thread.
// 7. Load and save run on the user-interface thread only.
class CSystemSettingStore {
public:
    using Number = std::atomic<int32_t>;

    static constexpr const char* kSettingsVersion = "V2.0.2";
    static constexpr int kPhysicianCount = 11;
    static constexpr int kOfficeCount = 50;
    static constexpr int kEditEnableCount = 22;
    static constexpr int kCustomFieldCount = 4;
    // Item slots per custom field; items 1 .. 200 are stored, slot 0 unused.
    static constexpr int kCustomItemSlots = 201;
    static constexpr int kCustomItemsStored = 200;
    // Report title slots 1 .. 14; slot 0 unused.
    static constexpr int kReportTitleSlots = 15;

#define CORVELLA_DECLARE_NUMBER(member, subkey, name, initial, kind) static Number member;
#define CORVELLA_DECLARE_TEXT(member, subkey, name, initial, kind, value) static std::string member;
    CORVELLA_NUMBER_SETTINGS(CORVELLA_DECLARE_NUMBER)
    CORVELLA_TEXT_SETTINGS(CORVELLA_DECLARE_TEXT)
#undef CORVELLA_DECLARE_NUMBER
#undef CORVELLA_DECLARE_TEXT

    // Indexed families.
    static std::string PhysicianName[kPhysicianCount];  // "Setting\Physician\%d" PhysicianName
    static std::string PhysicianPhone[kPhysicianCount]; // "Setting\Physician\%d" PhysicianPhone
    static std::string OfficeName[kOfficeCount];        // "Setting\Office\%d" OfficeName
    static Number EditEnable[kEditEnableCount];         // Setting\Signal "EditEnable%d", initial 1
    static Number CustomIndex[kCustomFieldCount];       // Setting\Customize "Custom%d_Index" (n = index + 1)
    static std::string CustomItem[kCustomFieldCount][kCustomItemSlots]; // "Custom%d_Item%d"
    static std::string ReportTitle[kReportTitleSlots];                  // Setting\ReportSet "ReportTitle%d"

    // Settings.ini keys of the store.
    static std::string Language; // [INTERFACE_SET], initial "English"
    static Number ModeSmpTime;   // [FACTORY_SET], 0 when missing
    static Number ShowLeadTip;   // [USER_SET], 1 when missing; never saved here
    static std::string IP;       // [FTP] ...
    static std::string PORT;
    static std::string LOGIN;
    static std::string PSWD; // kept in the registry store (rule 5)
    static std::string PATH;
    static std::string LOCALPATH;
    static Number PASV;
    static Number ANONYMOUS;
    static Number IMPORTMODE;
    static Number IMPORTSOURCE; // 1 when missing

    // Where the store is kept: Settings.ini of `programDir` (ending in '/')
    // and the registry store (the program's own one when null). Without a
    // call the program folder and the program's registry store are used.
    static void SetStorage(const std::string& programDir, CRegistryStore* registry = nullptr);

    // Fills the store from Settings.ini and the registry (rules 1 to 3).
    // `deviceModel` is the model name of the cart in use; for "TAVROX"
    // UsePrinterPDF becomes 1 whatever is stored.
    static void LoadSettings(const std::string& deviceModel = "");

    // Writes the store. Result: true when Settings.ini and the registry
    // store hold every value; false when either write failed (the registry
    // store then holds what it held before).
    static bool SaveSettings();

    // Start-up: puts `language` into Language; when the registry has no
    // settings version or another one than kSettingsVersion, sets
    // PrintSavePath to `documentsFolder` and saves the values held (the
    // initial ones at start-up); then loads, and puts `language` back.
    static void LoadAtStartup(const std::string& language, const std::string& documentsFolder,
                              const std::string& deviceModel = "");

    // What the dialog's Default button sets, apart from the values it takes
    // from its pages: every DefaultIsInitial / DefaultValue member, the
    // documents folder into PrintSavePath, `defaultLanguage` into Language,
    // IMPORTMODE 0, IMPORTSOURCE 1, PASV 0 and ANONYMOUS 0.
    static void ApplyDefaults(const std::string& defaultLanguage, const std::string& documentsFolder);

    // Puts every member back to its initial value (a fresh start).
    static void RestoreInitialValues();

private:
    static std::string SettingsIniPath();
    static CRegistryStore& Registry();

    static std::string m_programDir;
    static CRegistryStore* m_registry;
};
