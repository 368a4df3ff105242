/*
 * Keeps the workstation's settings in static members and moves them between memory, Settings.ini
 * and the registry store. The lists of SettingKeys.h are expanded first into member definitions
 * and then into tables that hold each member's address, so the same few loops load, save and reset
 * every listed setting. The indexed families, such as physicians and offices, have loops of their
 * own beside the tables. LoadAtStartup saves the held values first when the stored version
 * differs, and then loads. ApplyDefaults and RestoreInitialValues change memory only, so nothing
 * they set is stored until SaveSettings runs.
 */
#include "workstation/settings/CSystemSettingStore.h"

#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/RegistryStore.h"
#include "platform/TextTrim.h"

#include <utility>
#include <vector>

namespace {

// ApplyDefaults acts on DefaultIsInitial for numbers only, and on DefaultValue and
// DefaultDocuments for texts only; a row of any other kind keeps its value. The names have to be
// declared before the tables below, because SettingKeys.h uses them as bare words.
enum DefaultKind { DefaultIsInitial, DefaultFromPage, DefaultUnchanged, DefaultValue, DefaultDocuments };

using Store = CSystemSettingStore;

// One table row of a number: where it is stored and which static member it fills. The row points
// at the member itself, so a loop over the table reads and writes the live setting.
struct NumberSetting {
    const char* subkey;
    const char* name;
    Store::Number* member;
    int32_t initial;
    DefaultKind kind;
};

// One table row of a text. The initial value and the Default button's value are separate because
// they can differ: SavePath starts as "C:\Backup3", while the button sets "C:\Backup".
struct TextSetting {
    const char* subkey;
    const char* name;
    std::string* member;
    const char* initial;
    DefaultKind kind;
    const char* defaultValue;
};

} // namespace

// The members, with their initial values.
#define CORVELLA_DEFINE_NUMBER(member, subkey, name, initial, kind) Store::Number Store::member {initial};
// The kind and the button's value are dropped here; the table rows further down pick them up.
#define CORVELLA_DEFINE_TEXT(member, subkey, name, initial, kind, value) std::string Store::member {initial};
CORVELLA_NUMBER_SETTINGS(CORVELLA_DEFINE_NUMBER)
CORVELLA_TEXT_SETTINGS(CORVELLA_DEFINE_TEXT)
#undef CORVELLA_DEFINE_NUMBER
#undef CORVELLA_DEFINE_TEXT

std::string Store::PhysicianName[kPhysicianCount];
std::string Store::PhysicianPhone[kPhysicianCount];
std::string Store::OfficeName[kOfficeCount];
// There has to be a 1 for each slot: slots beyond the end of the list would start as 0, so raising
// kEditEnableCount means adding to this list as well.
Store::Number Store::EditEnable[kEditEnableCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
Store::Number Store::CustomIndex[kCustomFieldCount] = {0, 0, 0, 0};
std::string Store::CustomItem[kCustomFieldCount][kCustomItemSlots];
std::string Store::ReportTitle[kReportTitleSlots];

std::string Store::Language {"English"};
Store::Number Store::ModeSmpTime {0};
Store::Number Store::ShowLeadTip {1};
std::string Store::IP;
std::string Store::PORT;
std::string Store::LOGIN;
std::string Store::PSWD;
std::string Store::PATH;
std::string Store::LOCALPATH;
Store::Number Store::PASV {0};
Store::Number Store::ANONYMOUS {0};
Store::Number Store::IMPORTMODE {0};
Store::Number Store::IMPORTSOURCE {1};

std::string Store::m_programDir;
CRegistryStore* Store::m_registry = nullptr;

namespace {

#define CORVELLA_NUMBER_ROW(member, subkey, name, initial, kind) {subkey, name, &Store::member, initial, kind},
#define CORVELLA_TEXT_ROW(member, subkey, name, initial, kind, value)                                                  \
    {subkey, name, &Store::member, initial, kind, value},
// A setting added to SettingKeys.h lands in these tables by itself. It is loaded and saved only if
// its subkey also stands in kSubkeys, since both loops go through that list.
const NumberSetting kNumbers[] = {CORVELLA_NUMBER_SETTINGS(CORVELLA_NUMBER_ROW)};
const TextSetting kTexts[] = {CORVELLA_TEXT_SETTINGS(CORVELLA_TEXT_ROW)};
#undef CORVELLA_NUMBER_ROW
#undef CORVELLA_TEXT_ROW

const char* const kVersionKey = "Version";
// These texts have to match the subkey column of SettingKeys.h letter for letter. The branches
// below compare against them to find the subkeys that need more than the table loops.
const char* const kPhysicianKey = "Setting\\Physician";
const char* const kOfficeKey = "Setting\\Office";
const char* const kSignalKey = "Setting\\Signal";
const char* const kCustomizeKey = "Setting\\Customize";
const char* const kInterfaceKey = "Setting\\Interface";
const char* const kPrintKey = "Setting\\Print";
const char* const kReportSetKey = "Setting\\ReportSet";
// Not a subkey of the older versions: the FTP password's safe place.
const char* const kFtpKey = "Setting\\FTP";

// The subkeys in the order the store reads them; the numbered physician and
// office subkeys follow their parents.
const char* const kSubkeys[] = {
    kVersionKey,         "Setting\\Hospital",   kPhysicianKey,     kOfficeKey,    kSignalKey,
    "Setting\\Analysis", kCustomizeKey,         "Setting\\Backup", kInterfaceKey, kPrintKey,
    kReportSetKey,       "Setting\\DoctorSign", "Setting\\Others",
};

// Compared with the whole model name, letter case included.
const char* const kDeviceModelForcingPdf = "TAVROX";

// The number follows the base directly, so a subkey base has to bring its own trailing backslash:
// "Setting\Office\" with 7 gives "Setting\Office\7".
std::string Indexed(const char* base, int index)
{
    return std::string(base) + std::to_string(index);
}

// Fields count from 0 in memory and from 1 in the stored name, so field 0 is "Custom1_Index".
std::string CustomIndexName(int field)
{
    return "Custom" + std::to_string(field + 1) + "_Index";
}

// Only the field is shifted by one; the item number is used as it is. Field 1 with item 5 gives
// "Custom2_Item5".
std::string CustomItemName(int field, int item)
{
    return "Custom" + std::to_string(field + 1) + "_Item" + std::to_string(item);
}

// Gives the four separately named captions an index, so SaveSettings can check them in a loop;
// entry 0 is Custom1.
std::string* const kCustomCaptions[Store::kCustomFieldCount] = {&Store::Custom1, &Store::Custom2, &Store::Custom3,
                                                                &Store::Custom4};

// Rule 2: a missing text loads empty, a missing number keeps its value.
void LoadText(CRegistryStore& reg, const std::string& subkey, const std::string& name, std::string& member)
{
    std::string value;
    // A failed read overwrites the member as well. A caption that starts as "Item 1" therefore
    // becomes empty when its subkey exists without the value, and SaveSettings later fills it in
    // again.
    member = reg.GetString(subkey, name, value) ? value : std::string();
}

void LoadNumber(CRegistryStore& reg, const std::string& subkey, const std::string& name, Store::Number& member)
{
    // The registry store holds unsigned numbers while the members are signed, so a stored
    // 0xFFFFFFFF arrives as -1 and SaveNumber turns it back into the same bits.
    uint32_t value = 0;
    if (reg.GetDword(subkey, name, value))
        member = static_cast<int32_t>(value);
}

bool SaveNumber(CRegistryStore& reg, const std::string& subkey, const std::string& name, int32_t value)
{
    return reg.SetDword(subkey, name, static_cast<uint32_t>(value));
}

// The values of one subkey that are not numbered subkeys of their own.
void LoadSubkey(CRegistryStore& reg, const std::string& subkey)
{
    // The whole table is scanned for each subkey and matched by text, so the rows of one subkey
    // need not stand together in SettingKeys.h.
    for (const NumberSetting& setting : kNumbers) {
        if (subkey == setting.subkey)
            LoadNumber(reg, subkey, setting.name, *setting.member);
    }
    for (const TextSetting& setting : kTexts) {
        if (subkey == setting.subkey)
            LoadText(reg, subkey, setting.name, *setting.member);
    }
    // The indexed values are not in the tables, so the subkeys that hold them read them here.
    // SaveSubkey has matching branches, and a change of name or range has to be made in both.
    if (subkey == kSignalKey) {
        for (int i = 0; i < Store::kEditEnableCount; ++i)
            LoadNumber(reg, subkey, Indexed("EditEnable", i), Store::EditEnable[i]);
    } else if (subkey == kCustomizeKey) {
        for (int n = 0; n < Store::kCustomFieldCount; ++n) {
            LoadNumber(reg, subkey, CustomIndexName(n), Store::CustomIndex[n]);
            for (int m = 1; m <= Store::kCustomItemsStored; ++m)
                LoadText(reg, subkey, CustomItemName(n, m), Store::CustomItem[n][m]);
        }
    } else if (subkey == kReportSetKey) {
        for (int k = 1; k < Store::kReportTitleSlots; ++k)
            LoadText(reg, subkey, Indexed("ReportTitle", k), Store::ReportTitle[k]);
    }
}

// The numbered subkeys "<base><i>" fill their list from slot 0 without
// gaps: an entry with an empty name, or a subkey that is missing, takes no
// slot. `phones` (with `phoneValue`) is the second list of the physicians.
void LoadDenseList(CRegistryStore& reg, const char* base, int count, const char* nameValue, std::string* names,
                   const char* phoneValue = nullptr, std::string* phones = nullptr)
{
    // next is the slot to fill and i the subkey being read. If subkeys 0, 1 and 2 hold "A", blanks
    // and "B", then "A" goes to slot 0 and "B" to slot 1.
    int next = 0;
    for (int i = 0; i < count; ++i) {
        const std::string subkey = Indexed(base, i);
        if (!reg.KeyExists(subkey))
            continue;
        std::string name, phone;
        LoadText(reg, subkey, nameValue, name);
        // Trimming comes before the test, so a name made only of blanks counts as empty and takes
        // no slot.
        name = TrimBlanks(name);
        if (name.empty())
            continue;
        names[next] = name;
        if (phones) {
            LoadText(reg, subkey, phoneValue, phone);
            // The phone goes to the same slot as its name and not to slot i, which keeps the two
            // lists paired after a gap.
            phones[next] = TrimBlanks(phone);
        }
        ++next;
    }
}

bool SaveSubkey(CRegistryStore& reg, const std::string& subkey)
{
    // The key is created before its values are written. From here ok only ever goes from true to
    // false: each later write is tried only while it is still true, so the first failure ends the
    // work on this subkey and is what the caller gets.
    bool ok = reg.CreateKey(subkey);
    for (const NumberSetting& setting : kNumbers) {
        if (ok && subkey == setting.subkey)
            ok = SaveNumber(reg, subkey, setting.name, *setting.member);
    }
    for (const TextSetting& setting : kTexts) {
        if (ok && subkey == setting.subkey)
            ok = reg.SetString(subkey, setting.name, *setting.member);
    }
    if (subkey == kSignalKey) {
        for (int i = 0; ok && i < Store::kEditEnableCount; ++i)
            ok = SaveNumber(reg, subkey, Indexed("EditEnable", i), Store::EditEnable[i]);
    } else if (subkey == kCustomizeKey) {
        for (int n = 0; ok && n < Store::kCustomFieldCount; ++n) {
            ok = SaveNumber(reg, subkey, CustomIndexName(n), Store::CustomIndex[n]);
            for (int m = 1; ok && m <= Store::kCustomItemsStored; ++m)
                ok = reg.SetString(subkey, CustomItemName(n, m), Store::CustomItem[n][m]);
        }
    } else if (subkey == kReportSetKey) {
        for (int k = 1; ok && k < Store::kReportTitleSlots; ++k)
            ok = reg.SetString(subkey, Indexed("ReportTitle", k), Store::ReportTitle[k]);
    } else if (subkey == kPhysicianKey) {
        // Every slot is written, empty ones included. That overwrites the name of a physician who
        // was removed, and LoadDenseList then passes over the empty entry.
        for (int i = 0; ok && i < Store::kPhysicianCount; ++i) {
            const std::string numbered = Indexed("Setting\\Physician\\", i);
            ok = reg.CreateKey(numbered) && reg.SetString(numbered, "PhysicianName", Store::PhysicianName[i]) &&
                 reg.SetString(numbered, "PhysicianPhone", Store::PhysicianPhone[i]);
        }
    } else if (subkey == kOfficeKey) {
        // Empty slots are written for the same reason as with the physicians.
        for (int i = 0; ok && i < Store::kOfficeCount; ++i) {
            const std::string numbered = Indexed("Setting\\Office\\", i);
            ok = reg.CreateKey(numbered) && reg.SetString(numbered, "OfficeName", Store::OfficeName[i]);
        }
    }
    return ok;
}

} // namespace

// The registry pointer is only kept, never deleted here, so the object has to outlive every later
// load and save.
void Store::SetStorage(const std::string& programDir, CRegistryStore* registry)
{
    m_programDir = programDir;
    m_registry = registry;
}

std::string Store::SettingsIniPath()
{
    // The two parts are joined as they are, which is why the folder has to end with '/': "/app/"
    // gives "/app/Settings.ini".
    if (!m_programDir.empty())
        return m_programDir + "Settings.ini";
    return ProgramPath("Settings.ini");
}

CRegistryStore& Store::Registry()
{
    // Asked anew on each call, so a SetStorage call takes effect with the next load or save.
    return m_registry ? *m_registry : CRegistryStore::Instance();
}

void Store::LoadSettings(const std::string& deviceModel)
{
    // A key missing from Settings.ini takes the fallback given in its call, so these numbers do
    // not keep their held value as the registry numbers do. Language falls back to an empty text,
    // not to "English".
    CIniFile ini(SettingsIniPath());
    Language = ini.GetString("INTERFACE_SET", "Language", "");
    ModeSmpTime = ini.GetInt("FACTORY_SET", "ModeSmpTime", 0);
    ShowLeadTip = ini.GetInt("USER_SET", "ShowLeadTip", 1);
    IP = ini.GetString("FTP", "IP", "");
    PORT = ini.GetString("FTP", "PORT", "");
    LOGIN = ini.GetString("FTP", "LOGIN", "");
    PATH = ini.GetString("FTP", "PATH", "");
    LOCALPATH = ini.GetString("FTP", "LOCALPATH", "");
    PASV = ini.GetInt("FTP", "PASV", 0);
    ANONYMOUS = ini.GetInt("FTP", "ANONYMOUS", 0);
    IMPORTMODE = ini.GetInt("FTP", "IMPORTMODE", 0);
    IMPORTSOURCE = ini.GetInt("FTP", "IMPORTSOURCE", 1);

    CRegistryStore& reg = Registry();
    // The steps after LoadSubkey correct or complete what it has just read, so they have to stay
    // behind it. Placed earlier, the AgePre check would miss a bad stored value, and the forced
    // UsePrinterPDF would be overwritten by the stored one.
    for (const char* subkey : kSubkeys) {
        // Rule 3: a missing subkey hides nothing stored after it.
        if (reg.KeyExists(subkey))
            LoadSubkey(reg, subkey);
        // This stands outside the KeyExists test, so the numbered subkeys are tried even when
        // their parent is missing.
        if (std::string(subkey) == kPhysicianKey)
            LoadDenseList(reg, "Setting\\Physician\\", kPhysicianCount, "PhysicianName", PhysicianName,
                          "PhysicianPhone", PhysicianPhone);
        else if (std::string(subkey) == kOfficeKey)
            LoadDenseList(reg, "Setting\\Office\\", kOfficeCount, "OfficeName", OfficeName);
        else if (std::string(subkey) == kInterfaceKey && (AgePre < 0 || AgePre > 1))
            AgePre = 0;
        else if (std::string(subkey) == kPrintKey && deviceModel == kDeviceModelForcingPdf)
            UsePrinterPDF = 1;
    }

    // Rule 5: a password found in Settings.ini is newer than the registry's
    // (an older version or an administrator put it there): it is taken over
    // into the registry at once and then leaves the file.
    if (ini.HasKey("FTP", "PSWD")) {
        // The password is taken into memory first, so this run uses it even if the registry
        // refuses it. In that case the key stays in Settings.ini and the next load tries again.
        PSWD = ini.GetString("FTP", "PSWD", "");
        if (reg.CreateKey(kFtpKey) && reg.SetString(kFtpKey, "PSWD", PSWD))
            ini.DeleteKey("FTP", "PSWD");
    } else if (!reg.GetString(kFtpKey, "PSWD", PSWD)) {
        // With no password in either place, one held from an earlier load must not remain.
        PSWD.clear();
    }
}

bool Store::SaveSettings()
{
    CIniFile ini(SettingsIniPath());
    bool iniOk = ini.WriteString("INTERFACE_SET", "Language", Language);
    // The write stands before "&& iniOk", so it is still tried after an earlier one has failed.
    // Turned round, one failure would skip the writes that follow.
    iniOk = ini.WriteInt("FACTORY_SET", "ModeSmpTime", ModeSmpTime) && iniOk;
    iniOk = ini.WriteSection("FTP", {{"IP", IP},
                                     {"PORT", PORT},
                                     {"LOGIN", LOGIN},
                                     {"PATH", PATH},
                                     {"LOCALPATH", LOCALPATH},
                                     {"PASV", std::to_string(PASV)},
                                     {"ANONYMOUS", std::to_string(ANONYMOUS)},
                                     {"IMPORTMODE", std::to_string(IMPORTMODE)},
                                     {"IMPORTSOURCE", std::to_string(IMPORTSOURCE)}}) &&
            iniOk;

    // Captions of the custom fields are never stored empty.
    for (int n = 0; n < kCustomFieldCount; ++n) {
        // This is a reference to the member itself, so the trimmed or replaced caption also shows
        // in memory after the save. A blank third caption (n = 2) becomes "Item 3". It has to
        // happen before the loop below writes the Customize subkey.
        std::string& caption = *kCustomCaptions[n];
        caption = TrimBlanks(caption);
        if (caption.empty())
            caption = "Item " + std::to_string(n + 1);
    }

    // Rule 4: one write of the registry store.
    CRegistryStore& reg = Registry();
    CRegistryStore::Batch batch(reg);
    bool regOk = true;
    for (const char* subkey : kSubkeys) {
        if (regOk)
            regOk = SaveSubkey(reg, subkey);
    }
    // The password is written inside the same batch, so it is committed together with the
    // settings.
    regOk = regOk && reg.CreateKey(kFtpKey) && reg.SetString(kFtpKey, "PSWD", PSWD);
    regOk = batch.Commit() && regOk;

    // The password leaves Settings.ini only once the registry holds it.
    if (regOk && ini.HasKey("FTP", "PSWD"))
        iniOk = ini.DeleteKey("FTP", "PSWD") && iniOk;
    // The two halves are judged separately: a failed write to Settings.ini does not keep the
    // registry part from being saved, but the result is still false.
    return iniOk && regOk;
}

void Store::LoadAtStartup(const std::string& language, const std::string& documentsFolder,
                          const std::string& deviceModel)
{
    Language = language;
    std::string version;
    // The save writes the Versioninfo member, whose initial value in SettingKeys.h equals
    // kSettingsVersion, so the next start finds a match and skips this branch. The two texts have
    // to change together; otherwise each start would see a difference and save over the stored
    // settings before loading them.
    if (!Registry().GetString(kVersionKey, "Versioninfo", version) || version != kSettingsVersion) {
        PrintSavePath = documentsFolder;
        SaveSettings();
    }
    LoadSettings(deviceModel);
    // LoadSettings has just replaced Language with the text from Settings.ini, so the caller's
    // choice is put back.
    Language = language;
}

void Store::ApplyDefaults(const std::string& defaultLanguage, const std::string& documentsFolder)
{
    // A number of another kind is left alone: OfficeNum is marked DefaultFromPage, so the dialog
    // has to supply it.
    for (const NumberSetting& setting : kNumbers) {
        if (setting.kind == DefaultIsInitial)
            *setting.member = setting.initial;
    }
    for (const TextSetting& setting : kTexts) {
        // Texts marked DefaultFromPage or DefaultUnchanged match neither branch, so the hospital's
        // name and the settings version stay as they are.
        if (setting.kind == DefaultValue)
            *setting.member = setting.defaultValue;
        else if (setting.kind == DefaultDocuments)
            *setting.member = documentsFolder;
    }
    // The loop takes references because atomics cannot be copied.
    for (Number& enable : EditEnable)
        enable = 1;
    for (Number& index : CustomIndex)
        index = 0;
    Language = defaultLanguage;
    // Of the FTP settings only these four numbers are reset; the address, port, login, password
    // and both paths keep their values.
    IMPORTMODE = 0;
    IMPORTSOURCE = 1;
    PASV = 0;
    ANONYMOUS = 0;
}

void Store::RestoreInitialValues()
{
    // Unlike ApplyDefaults, this ignores the kind, so OfficeNum and the texts taken from the pages
    // are reset as well. SavePath becomes "C:\Backup3" here, not "C:\Backup". The places set by
    // SetStorage stay, so a later load reads from the same storage.
    for (const NumberSetting& setting : kNumbers)
        *setting.member = setting.initial;
    for (const TextSetting& setting : kTexts)
        *setting.member = setting.initial;
    for (int i = 0; i < kPhysicianCount; ++i) {
        PhysicianName[i].clear();
        PhysicianPhone[i].clear();
    }
    for (std::string& name : OfficeName)
        name.clear();
    for (Number& enable : EditEnable)
        enable = 1;
    // This covers the whole item array, with the unused slot 0.
    for (int n = 0; n < kCustomFieldCount; ++n) {
        CustomIndex[n] = 0;
        for (std::string& item : CustomItem[n])
            item.clear();
    }
    for (std::string& title : ReportTitle)
        title.clear();
    // The settings from here on are not in the tables of SettingKeys.h, so their initial values
    // are repeated by hand and have to agree with the member definitions at the top.
    Language = "English";
    ModeSmpTime = 0;
    ShowLeadTip = 1;
    for (std::string* text : {&IP, &PORT, &LOGIN, &PSWD, &PATH, &LOCALPATH})
        text->clear();
    PASV = 0;
    ANONYMOUS = 0;
    IMPORTMODE = 0;
    IMPORTSOURCE = 1;
}
