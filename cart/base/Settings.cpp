/*
 * Moves the cart's settings between global records and its INI-style files. Tables describe the
 * keys of the two large records, and ReadField and WriteFields walk them in separate read and
 * write orders. The device and sync settings share the settings file, the background settings and
 * passwords share the background file, and the product details come from a third. A failed read
 * leaves fields as they were, so callers should fill a record with defaults before reading.
 * Passwords are kept as salted hashes; ReadPasswords converts older clear text on the way in.
 */
#include "cart/base/Settings.h"

#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/UiTextTable.h"
#include "cart/gui/EtcFile.h"

#include <algorithm>
#include <cctype>
#include <crypt.h>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

DeviceSettings g_Settings;
DavaSettings g_DavaSettings;
BkSettings g_BkSettings;
PasswordSettings g_Passwords;
// The factory password, kept only as its salted hash.
const PasswordSettings g_DefaultPasswords = {
    "$6$Tv7dQm2Lx9pKcR4e$Jgk4fbcj5LjR1jviGwg58nfNU5e3W8Kq.2ML.d0oOFX4S58Fgfd7TkbkWWOstuP9betZQU6.ybfPCxEvGAaNe1", ""};
OemInfo g_Info;
// Platform number; 1 makes WriteBkSettings store a fixed baudrate.
int g_platform = 0;

namespace {

// A key of a record: an int field, or a text field (its size, and how many
// bytes a read may take), with its positions in the read and write orders.
template <typename Record>
struct FieldDef {
    const char* key;
    // Null marks a text field. ReadField and WriteFields choose their branch by this, and the
    // three text members below count only then.
    int Record::*number;
    size_t textOffset;
    size_t textSize;
    // May be less than textSize: QTc_Mode reads with a length of 5 whatever the size of its array.
    size_t readLength;
    int readPos;
    int writePos;
};

#define INT_FIELD(R, name, read, write)                                                                                \
    FieldDef<R>                                                                                                        \
    {                                                                                                                  \
#name, &R::name, 0, 0, 0, read, write                                                                          \
    }
#define TEXT_FIELD(R, name, length, read, write)                                                                       \
    FieldDef<R>                                                                                                        \
    {                                                                                                                  \
#name, nullptr, offsetof(R, name), sizeof(R::name), length, read, write                                        \
    }

using DS = DeviceSettings;

// [SETTINGS] in record order. Writes follow record order but for
// printstvector before backgroudsquare and paceLead before storagedevice.
const FieldDef<DS> kSettingsFields[] = {
    TEXT_FIELD(DS, language, sizeof(DS::language), 1, 1),
    INT_FIELD(DS, demo, 2, 2),
    INT_FIELD(DS, screensaver, 3, 3),
    INT_FIELD(DS, lamp, 4, 4),
    INT_FIELD(DS, light, 5, 5),
    INT_FIELD(DS, autodown, 6, 6),
    INT_FIELD(DS, battery, 7, 7),
    INT_FIELD(DS, keysound, 8, 8),
    INT_FIELD(DS, lowpassfilter, 9, 9),
    INT_FIELD(DS, ecgac, 10, 10),
    INT_FIELD(DS, ecgemg, 11, 11),
    INT_FIELD(DS, ecgdft, 12, 12),
    INT_FIELD(DS, ptiinput, 13, 13),
    INT_FIELD(DS, ecgstyle, 14, 14),
    INT_FIELD(DS, leadmode, 15, 15),
    INT_FIELD(DS, ecggain, 16, 16),
    INT_FIELD(DS, ecgspeed, 17, 17),
    INT_FIELD(DS, printmode, 21, 18),
    INT_FIELD(DS, printarrange, 22, 19),
    INT_FIELD(DS, printlength, 23, 20),
    INT_FIELD(DS, printrlength, 24, 21),
    INT_FIELD(DS, printqrs, 25, 22),
    INT_FIELD(DS, printperiod, 26, 23),
    INT_FIELD(DS, printdata, 27, 24),
    TEXT_FIELD(DS, hospitaldata, sizeof(DS::hospitaldata), 28, 25),
    INT_FIELD(DS, saveprint, 29, 26),
    INT_FIELD(DS, printarrhythmia, 30, 27),
    INT_FIELD(DS, analylead, 34, 28),
    INT_FIELD(DS, analypremature, 35, 29),
    INT_FIELD(DS, analypause, 36, 30),
    INT_FIELD(DS, analytachg, 37, 31),
    INT_FIELD(DS, analybrady, 38, 32),
    INT_FIELD(DS, analyhrsound, 39, 33),
    INT_FIELD(DS, analyarrhythmia, 40, 34),
    INT_FIELD(DS, printwidth, 31, 35),
    INT_FIELD(DS, printdevice, 32, 36),
    INT_FIELD(DS, backgroudsquare, 18, 38),
    INT_FIELD(DS, showleadlost, 19, 39),
    INT_FIELD(DS, printstvector, 33, 37),
    INT_FIELD(DS, storagedevice, 41, 41),
    INT_FIELD(DS, paceLead, 20, 40),
    INT_FIELD(DS, printsyncmode, 42, 42),
    INT_FIELD(DS, USBPrinttype, 43, 43),
    INT_FIELD(DS, gathersettingslock, 44, 44),
    INT_FIELD(DS, handreversed, 45, 45),
    INT_FIELD(DS, lastrace, 46, 46),
};

using BS = BkSettings;

// [BKGROUND] in record order.
const FieldDef<BS> kBkFields[] = {
    INT_FIELD(BS, indicate, 1, 2),          INT_FIELD(BS, animal, 2, 3),
    INT_FIELD(BS, printreportnotes, 3, 1),  INT_FIELD(BS, baudrate, 4, 4),
    INT_FIELD(BS, noanaly, 5, 5),           INT_FIELD(BS, multisignal, 6, 6),
    INT_FIELD(BS, inputcontrol, 8, 7),      INT_FIELD(BS, showpatientinfo, 7, 8),
    INT_FIELD(BS, exportcontrol, 9, 9),     INT_FIELD(BS, markoverlost, 10, 10),
    TEXT_FIELD(BS, QTc_Mode, 5, 11, 11),    INT_FIELD(BS, InspectFixturePcsync, 12, 12),
    INT_FIELD(BS, cornell, 13, 13),         INT_FIELD(BS, dft067hz_switch, 14, 15),
    INT_FIELD(BS, dft001hz_switch, 15, 14),
};

#undef INT_FIELD
#undef TEXT_FIELD

// The fields of a table in read or write order.
template <typename Record, size_t N>
std::vector<const FieldDef<Record>*> Ordered(const FieldDef<Record> (&table)[N], bool forReading)
{
    // The result points into the table, so the table must outlive it; both tables here are static.
    std::vector<const FieldDef<Record>*> order;
    for (const auto& field : table)
        order.push_back(&field);
    // std::sort does not keep the order of equal elements, so each position may occur only once in
    // a table. printmode, for example, is read 21st but written 18th.
    std::sort(order.begin(), order.end(), [forReading](const auto* a, const auto* b) {
        return forReading ? a->readPos < b->readPos : a->writePos < b->writePos;
    });
    return order;
}

template <typename Record>
char* TextField(Record& record, const FieldDef<Record>& field)
{
    // Only for text fields: an int field has offset 0, which would point at the start of the
    // record.
    return reinterpret_cast<char*>(&record) + field.textOffset;
}

template <typename Record>
const char* TextField(const Record& record, const FieldDef<Record>& field)
{
    return reinterpret_cast<const char*>(&record) + field.textOffset;
}

// Reads one key into its field; a key that cannot be read leaves the field.
// Results: the toolkit reader's result.
template <typename Record>
int ReadField(const char* file, const char* section, Record& record, const FieldDef<Record>& field)
{
    if (field.number != nullptr)
        return GetIntValueFromEtcFile(file, section, field.key, &(record.*field.number));
    // Text goes through a buffer so that a failed read cannot disturb the field. Its size also
    // caps a read at 256 bytes, even for a larger field.
    char buffer[256] = {};
    const int result = GetValueFromEtcFile(file, section, field.key, buffer,
                                           static_cast<int>(std::min(field.readLength, sizeof buffer)));
    if (result == ETC_OK) {
        char* text = TextField(record, field);
        // Every text field is at least as large as what was read.
        std::snprintf(text, field.textSize, "%s", buffer);
    }
    return result;
}

int WriteText(const char* file, const char* section, const char* key, const char* text)
{
    // Reduces the toolkit's codes to 0 and -1, which the write functions pass on.
    return SetValueToEtcFile(file, section, key, text) == ETC_OK ? 0 : -1;
}

int WriteInt(const char* file, const char* section, const char* key, int value)
{
    // A 32-bit int needs at most 11 characters and the NUL.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return WriteText(file, section, key, text);
}

// Writes a record's fields in write order, each int passed through adjust
// (field, value). Results: 0; -1 at the first key that cannot be written.
template <typename Record, size_t N, typename Adjust>
int WriteFields(const char* file, const char* section, const Record& record, const FieldDef<Record> (&table)[N],
                Adjust adjust)
{
    // Keys are written one at a time, so after a failure those before it already hold their new
    // values in the file. Only int fields pass through adjust.
    for (const auto* field : Ordered(table, false)) {
        const int result = field->number == nullptr
                               ? WriteText(file, section, field->key, TextField(record, *field))
                               : WriteInt(file, section, field->key, adjust(field, record.*field->number));
        if (result != 0)
            return -1;
    }
    return 0;
}

// True when the file exists and holds at least one byte.
bool HasContent(const char* path)
{
    // An empty file counts as missing: the readers then return -1 and leave the record alone,
    // rather than report success with nothing read.
    struct stat info {};
    return stat(path, &info) == 0 && info.st_size > 0;
}

bool IsPasswordHash(const char* text)
{
    return text[0] == '$';
}

// A clear-text password from an older file becomes its hash in memory and
// on disk. Results: 0; -1 when the hash or the write failed.
int UpgradeClearPassword(char* field, size_t size, const char* key)
{
    // An empty password stays empty and is not hashed, and a stored hash must not be hashed a
    // second time.
    if (field[0] == '\0' || IsPasswordHash(field))
        return 0;
    char hash[128];
    const bool hashed = HashPassword(field, hash, sizeof hash);
    // The clear text is wiped before the outcome is looked at. If hashing failed the field is left
    // empty, and CheckManufacturerPassword accepts nothing against an empty field.
    std::memset(field, 0, size);
    if (!hashed)
        return -1;
    std::snprintf(field, size, "%s", hash);
    // When this write fails the hash stays in memory and works for this run. The file is
    // unchanged, so the next ReadPasswords tries the conversion again.
    if (WriteText(BackgroundFilePath().c_str(), kPasswordSection, key, field) != 0) {
        CART_LOG("cannot store the hashed %s\n", key);
        return -1;
    }
    return 0;
}

} // namespace

std::string SettingsFilePath()
{
    return CartProgramFile(kSettingsFile);
}

std::string BackgroundFilePath()
{
    return CartProgramFile(kBackgroundFile);
}

std::string OemInfoFilePath()
{
    return CartProgramFile(kOemInfoFile);
}

int ReadSettings(DeviceSettings& settings)
{
    const std::string file = SettingsFilePath();
    if (!HasContent(file.c_str()))
        return -1;
    // Results of single keys are dropped on purpose of the return value: 0 means the file had
    // content, not that every key was found. A missing key keeps the value the record held before
    // the call.
    for (const auto* field : Ordered(kSettingsFields, true)) {
        ReadField(file.c_str(), kSettingsSection, settings, *field);
        if (field->number == &DeviceSettings::showleadlost)
            CART_LOG("g_Settings.showleadlost:%d\n", settings.showleadlost);
    }
    return 0;
}

int WriteSettings(const DeviceSettings& settings)
{
    const std::string file = SettingsFilePath();
    CART_LOG("handreversed:%d \n", settings.handreversed);
    CART_LOG("lastrace:%d \n", settings.lastrace);
    return WriteFields(file.c_str(), kSettingsSection, settings, kSettingsFields, [](const auto* field, int value) {
        // These two keys go to the file as 1 whatever the record holds. The record itself is not
        // changed, so memory and file can differ until the next ReadSettings.
        const bool alwaysOne =
            field->number == &DeviceSettings::printarrange || field->number == &DeviceSettings::USBPrinttype;
        return alwaysOne ? 1 : value;
    });
}

int ReadDavaSettings(DavaSettings& settings)
{
    const std::string file = SettingsFilePath();
    if (!HasContent(file.c_str()))
        return -1;
    // Unlike ReadSettings, one missing key makes the result -1. The other keys are still read, so
    // the record may be partly updated when the call reports failure.
    int result = 0;
    if (GetIntValueFromEtcFile(file.c_str(), kDavaSection, "syncindex", &settings.syncindex) != ETC_OK)
        result = -1;
    // Sized for hostsync but used for portsync too, and copied whole, so portsync must be at least
    // as large as hostsync.
    char buffer[sizeof settings.hostsync];
    if (GetValueFromEtcFile(file.c_str(), kDavaSection, "hostsync", buffer, sizeof buffer) == ETC_OK)
        std::memcpy(settings.hostsync, buffer, sizeof buffer);
    else
        result = -1;
    if (GetValueFromEtcFile(file.c_str(), kDavaSection, "portsync", buffer, sizeof buffer) == ETC_OK)
        std::memcpy(settings.portsync, buffer, sizeof buffer);
    else
        result = -1;
    return result;
}

int WriteDavaSettings(const DavaSettings& settings)
{
    const std::string file = SettingsFilePath();
    // The tests stop at the first failure, so the keys after it are not written.
    if (WriteInt(file.c_str(), kDavaSection, "syncindex", settings.syncindex) != 0 ||
        WriteText(file.c_str(), kDavaSection, "hostsync", settings.hostsync) != 0 ||
        WriteText(file.c_str(), kDavaSection, "portsync", settings.portsync) != 0)
        return -1;
    return 0;
}

int ReadBkSettings(BkSettings& settings)
{
    const std::string file = BackgroundFilePath();
    if (!HasContent(file.c_str()))
        return -1;
    // As in ReadSettings, a key that is missing keeps its old value and does not change the
    // result.
    for (const auto* field : Ordered(kBkFields, true))
        ReadField(file.c_str(), kBkSection, settings, *field);
    return 0;
}

int WriteBkSettings(const BkSettings& settings)
{
    const std::string file = BackgroundFilePath();
    return WriteFields(file.c_str(), kBkSection, settings, kBkFields, [](const auto* field, int value) {
        // On platform 1 the file gets baudrate 9 whatever the record says; elsewhere the record's
        // value is written. The record is left as it is.
        return field->number == &BkSettings::baudrate && g_platform == 1 ? 9 : value;
    });
}

int ReadPasswords(PasswordSettings& passwords)
{
    const std::string file = BackgroundFilePath();
    if (!HasContent(file.c_str()))
        return -1;
    // Sized for paswddata and copied whole into oldpaswddata as well, so that field must be at
    // least as large.
    char buffer[sizeof passwords.paswddata];
    if (GetValueFromEtcFile(file.c_str(), kPasswordSection, "paswddata", buffer, sizeof buffer) == ETC_OK) {
        std::memcpy(passwords.paswddata, buffer, sizeof buffer);
        // Reading can therefore write: a clear-text value is replaced in the background file
        // during this call.
        UpgradeClearPassword(passwords.paswddata, sizeof passwords.paswddata, "paswddata");
    }
    // The function returns the result for this key alone; a missing paswddata does not show in it.
    const int result = GetValueFromEtcFile(file.c_str(), kPasswordSection, "oldpaswddata", buffer, sizeof buffer);
    if (result == ETC_OK) {
        std::memcpy(passwords.oldpaswddata, buffer, sizeof buffer);
        UpgradeClearPassword(passwords.oldpaswddata, sizeof passwords.oldpaswddata, "oldpaswddata");
    }
    std::memset(buffer, 0, sizeof buffer);
    return result;
}

int WritePasswords(const PasswordSettings& passwords)
{
    const std::string file = BackgroundFilePath();
    // Nothing is hashed here, so the record must already hold hashes. Clear text would go to the
    // file and stay there until the next ReadPasswords converts it.
    if (WriteText(file.c_str(), kPasswordSection, "paswddata", passwords.paswddata) != 0 ||
        WriteText(file.c_str(), kPasswordSection, "oldpaswddata", passwords.oldpaswddata) != 0)
        return -1;
    return 0;
}

int WriteSettingsKey(const char* key, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    // Returns the toolkit's own code, so compare it with ETC_OK. The call changes neither
    // g_Settings nor value, so the fixed 1 that WriteSettings stores for printarrange does not
    // apply here.
    return SetValueToEtcFile(SettingsFilePath().c_str(), kSettingsSection, key, text);
}

int ReadOemValue(const char* key, bool languageFirst, char* text, int length)
{
    const std::string file = OemInfoFilePath();
    // Starting with a failure code sends a call without languageFirst straight to the GENERAL
    // section below.
    int result = ETC_KEYNOTFOUND;
    if (languageFirst) {
        char section[sizeof g_Settings.language];
        std::snprintf(section, sizeof section, "%s", g_Settings.language);
        // Section names are the language in capitals, so "French" looks in "FRENCH". The cast to
        // unsigned char is needed because toupper is undefined for other negative values.
        for (char* p = section; *p; ++p)
            *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        result = GetValueFromEtcFile(file.c_str(), section, key, text, length);
    }
    if (result != ETC_OK)
        result = GetValueFromEtcFile(file.c_str(), "GENERAL", key, text, length);
    // Whatever a failed read left in the buffer is dropped, so the caller gets an empty string. A
    // length of 0 leaves no byte to write to.
    if (result != ETC_OK && length > 0)
        text[0] = '\0';
    return result;
}

int GetInfoFromFile()
{
    // Passed as the length for each value, so the fields product, legal, company, url and tel must
    // each hold at least this many bytes.
    constexpr int kOemValueLength = 49;
    std::memset(&g_Info, 0, sizeof g_Info);
    // These three may differ by language and the version line below uses a UI text, so after a
    // change of language this function must run again, once the new texts are loaded.
    ReadOemValue("PRODUCT", true, g_Info.product, kOemValueLength);
    ReadOemValue("COPYRIGHT", true, g_Info.legal, kOemValueLength);
    ReadOemValue("COMPANY", true, g_Info.company, kOemValueLength);
    ReadOemValue("URL", false, g_Info.url, kOemValueLength);
    // Only the result for TEL is returned; the keys before it can be missing without notice,
    // leaving empty fields.
    const int result = ReadOemValue("TEL", false, g_Info.tel, kOemValueLength);
    std::snprintf(g_Info.version, sizeof g_Info.version, "%s 1.6.16-TVX", UiText(TextGroup::MainMenu, "Version:"));
    CART_LOG("g_Version:%s\n", g_Info.version);
    return result;
}

bool HashPassword(const char* password, char* hash, size_t hashSize)
{
    if (password == nullptr || hash == nullptr || hashSize == 0)
        return false;
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // "$6$" selects SHA-512 crypt. A cost of 0 means the default, and a null source lets the
    // library take random bytes from the system, so the same password gives a different hash on
    // each call.
    if (crypt_gensalt_rn("$6$", 0, nullptr, 0, salt, sizeof salt) == nullptr)
        return false;
    crypt_data data {};
    const char* result = crypt_rn(password, salt, &data, sizeof data);
    // The length test refuses a hash that would be cut by the copy, since a shortened one could
    // never match again.
    const bool ok = result != nullptr && result[0] == '$' && std::strlen(result) < hashSize;
    if (ok)
        std::snprintf(hash, hashSize, "%s", result);
    // result points into data, so the wipe must come after the copy. explicit_bzero is used
    // because the compiler may not remove it, as it may a memset on a variable about to go away.
    explicit_bzero(&data, sizeof data);
    return ok;
}

bool CheckManufacturerPassword(const char* input)
{
    const char* stored = g_Passwords.paswddata;
    // An empty stored password is not a hash either, so with none loaded every input is refused.
    if (input == nullptr || input[0] == '\0' || !IsPasswordHash(stored))
        return false;
    crypt_data data {};
    // The stored hash is passed as the setting: crypt_rn takes the method and salt from its start,
    // so the right password gives the same string again. Hashing the input with HashPassword would
    // use a new salt and not match.
    const char* result = crypt_rn(input, stored, &data, sizeof data);
    bool same = false;
    if (result != nullptr && result[0] == '$') {
        const size_t length = std::strlen(stored);
        // Starts at 1 when the lengths differ, so a result that only matches the beginning cannot
        // pass.
        unsigned char difference = std::strlen(result) == length ? 0 : 1;
        // Each differing byte leaves bits in difference and nothing clears them. The loop does not
        // stop at the first difference, so its length does not show where that was; the NUL test
        // keeps it inside a shorter result.
        for (size_t i = 0; i < length && result[i] != '\0'; ++i)
            difference |= static_cast<unsigned char>(result[i] ^ stored[i]);
        same = difference == 0;
    }
    explicit_bzero(&data, sizeof data);
    return same;
}

int SetManufacturerPassword(const char* newPassword)
{
    if (newPassword == nullptr || newPassword[0] == '\0')
        return -1;
    // Sized by the field, so HashPassword fails on a hash that would not fit there, and the copy
    // below covers the field exactly.
    char hash[sizeof g_Passwords.paswddata];
    if (!HashPassword(newPassword, hash, sizeof hash))
        return -1;
    // The file is written first: if that fails, the password in memory stays the old one and the
    // caller gets -1. oldpaswddata is not touched.
    if (WriteText(BackgroundFilePath().c_str(), kPasswordSection, "paswddata", hash) != 0)
        return -1;
    std::memcpy(g_Passwords.paswddata, hash, sizeof hash);
    return 0;
}
