// The cart's settings files in the program folder, in the toolkit's
// configuration format:
//   settings.ini        [SETTINGS] user settings, [RORO] sync endpoint
//   background.ini      [BKGROUND] factory settings, [PASSWORDS]
//   oem/information.sys OEM texts by language section, then [GENERAL]
//
// Rules:
// 1. Every field starts at its built-in default; a reader changes only the
//    fields whose key the file holds, so a missing key keeps the default.
// 2. Integers are written with "%d". A whole-record writer stops at the
//    first key it cannot write and reports -1; the keys before stay written.
// 3. Each key write rewrites the file through a temporary file (the
//    toolkit's writer), so a file is never left half written.
// 4. The manufacturer passwords are stored only as salted hashes; the clear
//    text is never kept, logged or shown. A clear-text value left by an older
//    program is hashed and rewritten when it is read.
#pragma once

#include <cstddef>
#include <string>

inline constexpr const char* kSettingsFile = "settings.ini";
inline constexpr const char* kBackgroundFile = "background.ini";
inline constexpr const char* kOemInfoFile = "oem/information.sys";
inline constexpr const char* kSettingsSection = "SETTINGS";
inline constexpr const char* kDavaSection = "RORO";
inline constexpr const char* kBkSection = "BKGROUND";
inline constexpr const char* kPasswordSection = "PASSWORDS";

struct DeviceSettings {
    char language[16] = "English";
    int demo = 0;
    int screensaver = 0;
    int lamp = 5;
    int light = 3;
    int autodown = 0;
    int battery = 2;
    int keysound = 1;
    int lowpassfilter = 0;
    int ecgac = 0;
    int ecgemg = 0;
    int ecgdft = 0;
    int ptiinput = 2;
    int ecgstyle = 1;
    int leadmode = 0;
    int ecggain = 2;
    int ecgspeed = 4;
    int printmode = 3;
    int printarrange = 1;
    int printlength = 0;
    int printrlength = 0;
    int printqrs = 0;
    int printperiod = 0;
    int printdata = 0;
    char hospitaldata[64] = "";
    int saveprint = 0;
    int printarrhythmia = 0;
    int analylead = 10;
    int analypremature = 78;
    int analypause = 2000;
    int analytachg = 100;
    int analybrady = 60;
    int analyhrsound = 0;
    int analyarrhythmia = 0;
    int printwidth = 1;
    int printdevice = 0;
    int backgroudsquare = 1;
    int showleadlost = 0;
    int printstvector = 0;
    int storagedevice = 0;
    int paceLead = 1;
    int manual200 = 0; // not stored: lost at restart
    int printsyncmode = 0;
    int USBPrinttype = 1;
    int gathersettingslock = 1;
    int handreversed = 0;
    int lastrace = 0;
};

struct DavaSettings {
    int syncindex = 0;
    char hostsync[128] = "";
    char portsync[128] = "6000";
};

struct BkSettings {
    int indicate = 0;
    int animal = 0;
    int printreportnotes = 1;
    int baudrate = 3;
    int noanaly = 0;
    int multisignal = 1;
    int inputcontrol = 0;
    int showpatientinfo = 0;
    int exportcontrol = 0;
    int markoverlost = 1;
    char QTc_Mode[8] = "1000";
    int InspectFixturePcsync = 0;
    int cornell = 1;
    int dft067hz_switch = 0;
    int dft001hz_switch = 0;
};

// The two fields hold salted hashes ("$6$salt$hash") or are empty.
struct PasswordSettings {
    char paswddata[128] = "";
    char oldpaswddata[128] = "";
};

inline constexpr int kOemTextSize = 56;

struct OemInfo {
    char product[kOemTextSize];
    char version[kOemTextSize];
    char legal[kOemTextSize];
    char company[kOemTextSize];
    char url[kOemTextSize];
    char tel[kOemTextSize];
};

extern DeviceSettings g_Settings;
extern DavaSettings g_DavaSettings;
extern BkSettings g_BkSettings;
extern PasswordSettings g_Passwords;
extern const PasswordSettings g_DefaultPasswords;
extern OemInfo g_Info;

// The board platform (1 SmartARM3250, 2 RK3308, 0 unknown), set at start-up.
extern int g_platform;

// Full paths of the three files.
std::string SettingsFilePath();
std::string BackgroundFilePath();
std::string OemInfoFilePath();

// Reads [SETTINGS]. Results: 0; -1 when settings.ini is missing or empty.
int ReadSettings(DeviceSettings& settings);
// Writes every stored key of [SETTINGS]. Results: 0; -1 at the first key
// that cannot be written.
int WriteSettings(const DeviceSettings& settings);

// Reads [RORO]. Results: 0; -1 when the file is missing or empty or a key
// cannot be read.
int ReadDavaSettings(DavaSettings& settings);
// Results: 0; -1 at the first failed write.
int WriteDavaSettings(const DavaSettings& settings);

// Reads [BKGROUND]. Results: 0; -1 when background.ini is missing or empty.
int ReadBkSettings(BkSettings& settings);
// Results: 0; -1 at the first failed write. baudrate is written as 9 on the
// SmartARM3250.
int WriteBkSettings(const BkSettings& settings);

// Reads [PASSWORDS]. Results: the result of reading oldpaswddata (0 when
// found, negative when not); -1 when the file is missing or empty.
int ReadPasswords(PasswordSettings& passwords);
// Results: 0; -1 when a key cannot be written.
int WritePasswords(const PasswordSettings& passwords);

// Writes one integer key of settings.ini [SETTINGS] ("%d"). Results: the
// toolkit writer's result (0 on success).
int WriteSettingsKey(const char* key, int value);

// Reads an OEM text: from the section of the language setting in upper case
// (when languageFirst), then from [GENERAL]. Results: 0 with the text;
// the negative result of the last lookup with text empty.
int ReadOemValue(const char* key, bool languageFirst, char* text, int length);

// Fills g_Info from oem/information.sys and builds its version text.
// Results: the result of the last key read.
int GetInfoFromFile();

// True when input is the manufacturer password in force.
bool CheckManufacturerPassword(const char* input);

// Makes newPassword the manufacturer password: hashed with a fresh salt into
// g_Passwords and written as key paswddata. Results: 0; -1 when it is empty,
// cannot be hashed or cannot be written (g_Passwords then unchanged).
int SetManufacturerPassword(const char* newPassword);

// The salted hash of a password in the stored form. Results: true with hash
// filled; false when no salt or hash could be made.
bool HashPassword(const char* password, char* hash, size_t hashSize);
