/*
 * Builds one table that ties each field name to a static member of the settings store, and moves
 * values between the store and an editable copy by walking it. TakeFromStore fills two maps keyed
 * by field name, one for numbers and one for texts; the setters and ApplyDefaults change only
 * these maps, and PutIntoStore writes them back. TakeFromStore must run first, because the setters
 * accept only names that are already in the maps. Names have to be unique within a kind, since two
 * fields of one name would share a single map entry.
 */
#include "workstation/settings/CSettingsCopy.h"

#include <cstring>

namespace {

using Store = CSystemSettingStore;
using Default = SettingsField::Default;

SettingsPage PageOfSubkey(const std::string& subkey, const std::string& name)
{
    if (name == "SmallBk")
        return SettingsPage::Report; // stored with the other settings, shown with the report
    static const std::map<std::string, SettingsPage> pages = {
        {"Setting\\Hospital", SettingsPage::Hospital},     {"Setting\\Physician", SettingsPage::Physician},
        {"Setting\\Office", SettingsPage::Physician},      {"Setting\\Signal", SettingsPage::Signal},
        {"Setting\\Analysis", SettingsPage::Analysis},     {"Setting\\Customize", SettingsPage::Customise},
        {"Setting\\Backup", SettingsPage::Backup},         {"Setting\\Interface", SettingsPage::Interface},
        {"Setting\\Print", SettingsPage::Print},           {"Setting\\ReportSet", SettingsPage::Report},
        {"Setting\\DoctorSign", SettingsPage::DoctorSign}, {"Setting\\Others", SettingsPage::Others},
    };
    // at() throws std::out_of_range for a subkey without a page, so a new subkey in the settings
    // lists needs an entry here, or has to be left out as "Version" is in BuildFields.
    return pages.at(subkey);
}

Default DefaultOfKind(const char* kind)
{
    // The kind arrives as the text of the macro argument, so renaming a kind in the settings lists
    // without changing it here compiles and silently turns the field into Keep.
    if (std::strcmp(kind, "DefaultIsInitial") == 0)
        return Default::Initial;
    if (std::strcmp(kind, "DefaultValue") == 0)
        return Default::Value;
    if (std::strcmp(kind, "DefaultDocuments") == 0)
        return Default::Documents;
    return Default::Keep; // DefaultFromPage, DefaultUnchanged
}

std::vector<SettingsField> BuildFields()
{
    std::vector<SettingsField> fields;
    // The two helpers set one member pointer and leave the other null; the rest of the code tells
    // numbers from texts by that alone.
    auto number = [&](SettingsPage page, std::string name, Store::Number* member, Default onDefault, int32_t value) {
        fields.push_back({page, std::move(name), member, nullptr, onDefault, value, ""});
    };
    auto text = [&](SettingsPage page, std::string name, std::string* member, Default onDefault,
                    std::string value = "") {
        fields.push_back({page, std::move(name), nullptr, member, onDefault, 0, std::move(value)});
    };

// #kind turns the argument into text for DefaultOfKind, and initial becomes the number that the
// Default button restores.
#define CORVELLA_NUMBER_FIELD(member, subkey, name, initial, kind)                                                     \
    number(PageOfSubkey(subkey, name), name, &Store::member, DefaultOfKind(#kind), initial);
// The subkey "Version" is filtered out before PageOfSubkey, which has no page for it and would
// throw. The field takes its default from value; initial is not used.
#define CORVELLA_TEXT_FIELD(member, subkey, name, initial, kind, value)                                                \
    if (std::strcmp(subkey, "Version") != 0)                                                                           \
        text(PageOfSubkey(subkey, name), name, &Store::member, DefaultOfKind(#kind), value);
    CORVELLA_NUMBER_SETTINGS(CORVELLA_NUMBER_FIELD)
    CORVELLA_TEXT_SETTINGS(CORVELLA_TEXT_FIELD)
#undef CORVELLA_NUMBER_FIELD
#undef CORVELLA_TEXT_FIELD

    // The factory's backup folder is a Windows path; here it is a folder of
    // this system, which the dialog names.
    for (SettingsField& field : fields) {
        // This has to run after the lists above are expanded, because it replaces the kind that
        // SavePath got from them.
        if (field.name == "SavePath")
            field.onDefault = Default::BackupFolder;
    }

    for (int i = 0; i < Store::kPhysicianCount; ++i) {
        text(SettingsPage::Physician, "PhysicianName" + std::to_string(i), &Store::PhysicianName[i], Default::Keep);
        text(SettingsPage::Physician, "PhysicianPhone" + std::to_string(i), &Store::PhysicianPhone[i], Default::Keep);
    }
    for (int i = 0; i < Store::kOfficeCount; ++i)
        text(SettingsPage::Physician, "OfficeName" + std::to_string(i), &Store::OfficeName[i], Default::Keep);
    for (int i = 0; i < Store::kEditEnableCount; ++i)
        number(SettingsPage::Signal, "EditEnable" + std::to_string(i), &Store::EditEnable[i], Default::Initial, 1);
    for (int n = 0; n < Store::kCustomFieldCount; ++n) {
        // Names count from 1 and the store's array from 0: Custom1_Index belongs to
        // CustomIndex[0].
        const std::string custom = "Custom" + std::to_string(n + 1);
        number(SettingsPage::Customise, custom + "_Index", &Store::CustomIndex[n], Default::Initial, 0);
        // Items start at 1 in the name and in the array alike, so Custom1_Item1 is
        // CustomItem[0][1]; element 0 is not part of the table and is neither copied nor written.
        for (int item = 1; item <= Store::kCustomItemsStored; ++item)
            text(SettingsPage::Customise, custom + "_Item" + std::to_string(item), &Store::CustomItem[n][item],
                 Default::Keep);
    }
    // Starts at 1 as well, so ReportTitle[0] stays outside the copy.
    for (int n = 1; n < Store::kReportTitleSlots; ++n)
        text(SettingsPage::Report, "ReportTitle" + std::to_string(n), &Store::ReportTitle[n], Default::Keep);

    text(SettingsPage::Interface, "Language", &Store::Language, Default::Language);
    // On this page the Default button leaves the texts alone but resets the four numbers, to 0, 0,
    // 0 and 1.
    text(SettingsPage::Import, "IP", &Store::IP, Default::Keep);
    text(SettingsPage::Import, "PORT", &Store::PORT, Default::Keep);
    text(SettingsPage::Import, "LOGIN", &Store::LOGIN, Default::Keep);
    text(SettingsPage::Import, "PSWD", &Store::PSWD, Default::Keep);
    text(SettingsPage::Import, "PATH", &Store::PATH, Default::Keep);
    text(SettingsPage::Import, "LOCALPATH", &Store::LOCALPATH, Default::Keep);
    number(SettingsPage::Import, "PASV", &Store::PASV, Default::Initial, 0);
    number(SettingsPage::Import, "ANONYMOUS", &Store::ANONYMOUS, Default::Initial, 0);
    number(SettingsPage::Import, "IMPORTMODE", &Store::IMPORTMODE, Default::Initial, 0);
    number(SettingsPage::Import, "IMPORTSOURCE", &Store::IMPORTSOURCE, Default::Initial, 1);
    return fields;
}

} // namespace

const std::vector<SettingsField>& SettingsFields()
{
    // Built on the first call and shared from then on. The stored addresses stay valid because the
    // store's members are static.
    static const std::vector<SettingsField> fields = BuildFields();
    return fields;
}

void CSettingsCopy::TakeFromStore()
{
    // Clearing first drops earlier edits, so the maps afterwards hold exactly the names of the
    // table.
    m_numbers.clear();
    m_texts.clear();
    for (const SettingsField& field : SettingsFields()) {
        if (field.number)
            m_numbers[field.name] = *field.number;
        else
            m_texts[field.name] = *field.text;
    }
}

SettingsChanges CSettingsCopy::PutIntoStore() const
{
    SettingsChanges changes;
    // The comparisons must come before the loop, which overwrites the store values they are made
    // against. A field changed and then set back to its old value is not reported.
    changes.caseIdPrefix = Text("CaseIDAdd") != Store::CaseIDAdd;
    changes.importMode = Number("IMPORTMODE") != Store::IMPORTMODE;
    changes.language = Text("Language") != Store::Language;
    for (const SettingsField& field : SettingsFields()) {
        if (field.number) {
            const auto found = m_numbers.find(field.name);
            // A name absent from the copy leaves its store member as it is, so an empty copy
            // writes nothing.
            if (found != m_numbers.end())
                *field.number = found->second;
        } else {
            const auto found = m_texts.find(field.name);
            if (found != m_texts.end())
                *field.text = found->second;
        }
    }
    return changes;
}

void CSettingsCopy::ApplyDefaults(const std::string& defaultLanguage, const std::string& documentsFolder,
                                  const std::string& backupFolder)
{
    for (const SettingsField& field : SettingsFields()) {
        // Only the copy changes here; the store keeps its values until PutIntoStore.
        switch (field.onDefault) {
        case Default::Keep:
            break;
        case Default::Initial:
            // Initial acts on numbers and Value on texts. A field of the other type is left
            // unchanged, as if it were Keep.
            if (field.number)
                m_numbers[field.name] = field.defaultNumber;
            break;
        case Default::Value:
            if (field.text)
                m_texts[field.name] = field.defaultText;
            break;
        case Default::Documents:
            // This case and the two below write to the text map without testing field.text, so
            // these kinds belong on text fields only; on a number they would add a text entry of
            // the same name.
            m_texts[field.name] = documentsFolder;
            break;
        case Default::Language:
            m_texts[field.name] = defaultLanguage;
            break;
        case Default::BackupFolder:
            m_texts[field.name] = backupFolder;
            break;
        }
    }
}

bool CSettingsCopy::Has(const std::string& name) const
{
    return m_numbers.count(name) != 0 || m_texts.count(name) != 0;
}

int32_t CSettingsCopy::Number(const std::string& name) const
{
    const auto found = m_numbers.find(name);
    // A text field's name also gives 0 here, since only the number map is searched; Has tells an
    // unknown name from a stored 0.
    return found == m_numbers.end() ? 0 : found->second;
}

std::string CSettingsCopy::Text(const std::string& name) const
{
    const auto found = m_texts.find(name);
    return found == m_texts.end() ? std::string() : found->second;
}

bool CSettingsCopy::SetNumber(const std::string& name, int32_t value)
{
    const auto found = m_numbers.find(name);
    // Adding no entry here keeps a misspelled name, or one of a text field, from entering the map,
    // where PutIntoStore would not find a member for it.
    if (found == m_numbers.end())
        return false;
    found->second = value;
    return true;
}

bool CSettingsCopy::SetText(const std::string& name, const std::string& value)
{
    const auto found = m_texts.find(name);
    // As in SetNumber, a refused name changes nothing, and the result is the only sign of it.
    if (found == m_texts.end())
        return false;
    found->second = value;
    return true;
}
