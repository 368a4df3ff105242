/*
 * Builds and runs a two-tab dialog that gathers a patient's details, the lead systems to record
 * and a free-text remark. A new case gets an id from the database and defaults from the context
 * and Settings.ini; a stored one is copied in, and its lead controls are locked unless it is to be
 * resampled. On the patient page m_caseInfo is the working record: ShowFields writes it to the
 * controls and ReadFields takes typed text back, so a handler that must keep what was typed reads
 * before it shows. OK checks the patient page, then the remark page, and a refusal keeps the
 * dialog open. The results stay in the members of the two pages and in the dialog's m_leadChosen.
 */
#include "workstation/casestore/ui/CCaseTabDlg.h"

#include "platform/AdoDatabase.h"
#include "platform/IniFile.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/PatientFields.h"
#include "workstation/casestore/RecentPatients.h"
#include "workstation/casestore/SamplingChoice.h"
#include "workstation/controls/ui/CGlossaryCombo.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ui/WindowPlacement.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>

#include <cstdio>

namespace {

using Store = CSystemSettingStore;

// Looks up a caption in the current language. A key that yields an empty string falls back to the
// English text given at the call, so a control is not left without a caption.
wxString Text(const char* key, const char* fallback)
{
    const std::string text = g_language.GetString(key);
    return wxString::FromUTF8(text.empty() ? fallback : text);
}

// The record holds UTF-8 while the controls hold wxString. This is the way out of a control;
// wxString::FromUTF8 is the way back.
std::string Utf8(const wxString& text)
{
    return text.utf8_string();
}

// An invalid time becomes an invalid wxDateTime, so callers test IsValid() on the result or check
// the input first.
wxDateTime ToDate(const SYSTEMTIME& t)
{
    if (!IsValidSystemTime(t))
        return wxDateTime();
    // SYSTEMTIME counts months from 1 and wxDateTime from 0, so March goes in as 3 and becomes 2.
    // FromDate adds the 1 back.
    return wxDateTime(t.wDay, static_cast<wxDateTime::Month>(t.wMonth - 1), t.wYear, t.wHour, t.wMinute, t.wSecond);
}

// The caller must pass a valid date, since the parts of an invalid wxDateTime have no meaning.
// Weekdays need no shift, because both types count Sunday as 0.
SYSTEMTIME FromDate(const wxDateTime& d)
{
    SYSTEMTIME t;
    t.wYear = static_cast<uint16_t>(d.GetYear());
    t.wMonth = static_cast<uint16_t>(d.GetMonth() + 1);
    t.wDay = static_cast<uint16_t>(d.GetDay());
    t.wHour = static_cast<uint16_t>(d.GetHour());
    t.wMinute = static_cast<uint16_t>(d.GetMinute());
    t.wSecond = static_cast<uint16_t>(d.GetSecond());
    t.wDayOfWeek = static_cast<uint16_t>(d.GetWeekDay());
    return t;
}

// "No birthday" is stored as 1 January of kNoBirthdayYear rather than as an empty date. The time
// of day is left out of the test because CollectLeadChoice stores this marker with the current
// time in it.
bool IsNoBirthday(const SYSTEMTIME& t)
{
    return t.wYear == kNoBirthdayYear && t.wMonth == 1 && t.wDay == 1;
}

// Returns the fallback when the text does not start with a number, which includes empty text.
// Callers choose a fallback to suit: Accept passes -1 so that such text falls outside its range.
int ToInt(const std::string& text, int fallback)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    return end == text.c_str() ? fallback : static_cast<int>(v);
}

// A single '&' in a label marks the next letter as a shortcut and is not drawn, so each one is
// doubled: "A&B" becomes "A&&B:" and shows as "A&B:". Going byte by byte is sound for UTF-8, where
// '&' cannot be part of a longer character.
std::string CustomLabel(const std::string& caption)
{
    std::string out;
    for (char c : caption) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out + ":";
}

} // namespace

// --- Patient page -----------------------------------------------------------

CCaseInfoDlg::CCaseInfoDlg(wxWindow* parent, const NewCaseContext& context, int modify, const CASE_INFO* stored)
    : wxPanel(parent, wxID_ANY), m_modify(modify), m_context(context)
{
    // The record is filled before Build, but Build does not show it. The fields stay blank until
    // InitNewCase or InitExistingCase reaches ShowFields, so one of the two has to run after
    // construction.
    if (stored != nullptr) {
        std::string ignored;
        CopyCaseInfoFields(m_caseInfo, *stored, context.programDir, ignored);
        // The id is assigned on its own, so the page keeps the stored case's id whatever the field
        // copy does with it.
        m_caseInfo.CaseID = stored->CaseID;
    }
    Build();
}

// Creates the controls, binds their events, then fills the fixed lists and applies the settings.
// The order of creation is also the order of the grid cells and of the Tab key, so moving a line
// here moves the field on screen.
void CCaseInfoDlg::Build()
{
    // Each field takes two cells, caption and control, hence twice the number of pairs as columns.
    // The grid is kept in m_fieldGrid so that SetFieldPairsPerRow can reflow it later.
    auto* grid = new wxFlexGridSizer(2 * m_pairsPerRow, wxSize(8, 4));
    m_fieldGrid = grid;
    const auto label = [&](const wxString& text) {
        grid->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
    };
    const auto text = [&](const wxString& caption, int limit) {
        label(caption);
        auto* field = new wxTextCtrl(this, wxID_ANY);
        field->SetMaxLength(static_cast<unsigned long>(limit));
        grid->Add(field, 1, wxEXPAND);
        return field;
    };
    const auto combo = [&](const wxString& caption, int limit, long style) {
        label(caption);
        auto* field = new wxComboBox(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr, style);
        field->SetMaxLength(static_cast<unsigned long>(limit));
        grid->Add(field, 1, wxEXPAND);
        return field;
    };
    const auto choice = [&](const wxString& caption) {
        label(caption);
        auto* field = new wxChoice(this, wxID_ANY);
        grid->Add(field, 1, wxEXPAND);
        return field;
    };
    m_name = combo(Text("IDS_NC_NAME", "Name:"), 28, wxCB_DROPDOWN | wxTE_PROCESS_ENTER);
    m_sex = choice(Text("IDS_NC_SEX", "Sex:"));
    m_height = text(Text("IDS_NC_HEIGHT", "Height (cm):"), 3);
    label(Text("IDS_NC_BIRTHDAY", "Birthday:"));
    m_birthday = new wxDatePickerCtrl(this, wxID_ANY, wxDefaultDateTime, wxDefaultPosition, wxDefaultSize,
                                      wxDP_DROPDOWN | wxDP_ALLOWNONE | wxDP_SHOWCENTURY);
    grid->Add(m_birthday, 1, wxEXPAND);
    m_age = text(Text("IDS_NC_AGE", "Age (years):"), 3);
    m_ageDays = text(Text("IDS_NC_AGEDAYS", "Days:"), 3);
    // The text helper creates the caption just before its field, so the previous sibling is the
    // "Days:" label. A window created between the two would be taken for the label and hidden in
    // its place.
    m_ageDaysLabel = m_ageDays->GetPrevSibling();
    m_weight = text(Text("IDS_NC_WEIGHT", "Weight (kg):"), 3);
    m_office = combo(Text("IDS_NC_SECTION", "Section:"), 18, wxCB_DROPDOWN);
    m_door = text(Text("IDS_NC_CLINIC", "Clinic No.:"), 18);
    m_bed = text(Text("IDS_NC_BED", "Bed No.:"), 8);
    m_history = text(Text("IDS_NC_CASENO", "Case No.:"), 18);
    m_inHospital = text(Text("IDS_NC_INHOS", "In-Hos No.:"), 18);
    m_idCard = text(Text("IDS_NC_ID", "ID:"), 18);
    m_pace = choice(Text("IDS_NC_PM", "PM:"));
    m_insure = text(Text("IDS_NC_MEDI", "Medi No:"), 18);
    m_tel = text(Text("IDS_NC_TEL", "Tel:"), 28);
    m_address = text(Text("IDS_NC_ADDRESS", "Address:"), 195);
    // A custom field without a caption of its own is called "Custom1:" to "Custom4:", counted from
    // 1 although the array starts at 0.
    for (int k = 0; k < 4; ++k) {
        const std::string& caption = m_context.customCaptions[k];
        m_custom[k] =
            combo(caption.empty() ? wxString::Format("Custom%d:", k + 1) : wxString::FromUTF8(CustomLabel(caption)), 24,
                  wxCB_DROPDOWN);
    }
    m_physician = combo(Text("IDS_NC_PHYSICIAN", "Physician:"), 18, wxCB_READONLY);
    m_physicianTel = text(Text("IDS_NC_PHYSICIANTEL", "Physician Telephone:"), 28);
    label(Text("IDS_NC_SN", "SN:"));
    m_caseId = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    grid->Add(m_caseId, 1, wxEXPAND);
    label(Text("IDS_NC_TIME", "Time:"));
    auto* when = new wxBoxSizer(wxHORIZONTAL);
    m_checkDate = new wxDatePickerCtrl(this, wxID_ANY);
    m_checkTime = new wxTimePickerCtrl(this, wxID_ANY);
    when->Add(m_checkDate, 1);
    when->Add(m_checkTime, 1);
    grid->Add(when, 1, wxEXPAND);
    m_type = choice(Text("IDS_NC_TYPE", "Type:"));
    // With two pairs a row the controls sit in columns 1 and 3, and these take the spare width.
    // SetFieldPairsPerRow removes exactly the growable columns that m_pairsPerRow implies, so this
    // pair of calls must agree with its starting value.
    grid->AddGrowableCol(1);
    grid->AddGrowableCol(3);

    // Six columns: the four Wilson controls, their order button and the derive box fill the first
    // row; the Frank controls, their button and a spacer fill the second. Adding a control to one
    // row needs a matching cell in the other to keep them aligned.
    auto* leads = new wxFlexGridSizer(6, wxSize(6, 4));
    m_wilsonBox = new wxCheckBox(this, wxID_ANY, Text("IDS_NC_WILSON", "Wilson"));
    m_wilsonList = new wxChoice(this, wxID_ANY);
    m_wilsonTimed = new wxCheckBox(this, wxID_ANY, Text("IDS_NC_SAMPLETIME", "Sample Time"));
    m_wilsonSpin = new wxSpinCtrl(this, wxID_ANY, "60", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                  kShortestPartSeconds, kLongestPartSeconds, 60);
    m_orderWilson = new wxButton(this, wxID_ANY, "1", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_frankBox = new wxCheckBox(this, wxID_ANY, Text("IDS_NC_FRANK", "Frank"));
    m_frankList = new wxChoice(this, wxID_ANY);
    m_frankTimed = new wxCheckBox(this, wxID_ANY, Text("IDS_NC_SAMPLETIME", "Sample Time"));
    m_frankSpin = new wxSpinCtrl(this, wxID_ANY, "60", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                 kShortestPartSeconds, kLongestPartSeconds, 60);
    m_orderFrank = new wxButton(this, wxID_ANY, "2", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_deriveBox = new wxCheckBox(this, wxID_ANY, Text("IDS_NC_DERIVEVCG", "Derive X/Y/Z"));
    // The order buttons keep their room while hidden: showing them with
    // both systems ticked would widen the rows past the page and cut the
    // derive label at their end.
    const auto addRow = [leads](std::initializer_list<wxWindow*> row, wxButton* order) {
        for (wxWindow* w : row)
            leads->Add(w, 0, wxALIGN_CENTER_VERTICAL);
        leads->Add(order, 0, wxALIGN_CENTER_VERTICAL | wxRESERVE_SPACE_EVEN_IF_HIDDEN);
    };
    addRow({m_wilsonBox, m_wilsonList, m_wilsonTimed, m_wilsonSpin}, m_orderWilson);
    leads->Add(m_deriveBox, 0, wxALIGN_CENTER_VERTICAL);
    addRow({m_frankBox, m_frankList, m_frankTimed, m_frankSpin}, m_orderFrank);
    leads->AddSpacer(1);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 8);
    top->Add(leads, 0, wxEXPAND | wxALL, 8);
    SetSizer(top);

    m_birthday->Bind(wxEVT_DATE_CHANGED, [this](wxDateEvent&) { OnBirthdayChange(); });
    m_age->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnAgeChange(); });
    m_ageDays->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnAgeDaysChange(); });
    m_history->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnCaseNoChange(); });
    m_physician->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnPhysicianChange(); });
    m_name->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnRecentNameChange(); });
    // Enter on a suggestion recalls that case. The comparison rebuilds the exact text that
    // InitNewCase hands to AutoComplete, two spaces and parentheses included, so both places must
    // change together. Text that matches no suggestion is passed on with Skip, which lets the
    // default handling of Enter go ahead.
    m_name->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& event) {
        // A suggestion shows as "name  (check time)": it recalls that case.
        const std::string typed = Utf8(m_name->GetValue());
        for (const NameSuggestion& s : m_suggestions) {
            if (typed == s.name + "  (" + s.checkTime + ")") {
                OnNameRecall(s);
                return;
            }
        }
        event.Skip();
    });
    // The four tick boxes share one handler because the state of each lead control depends on
    // several of them. The derive box has no handler, as it is disabled below and follows the
    // stored setting.
    const auto leadChanged = [this](wxCommandEvent&) { UpdateLeadControls(); };
    for (wxCheckBox* box : {m_wilsonBox, m_frankBox, m_wilsonTimed, m_frankTimed})
        box->Bind(wxEVT_CHECKBOX, leadChanged);
    m_orderWilson->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOrderButton(0); });
    m_orderFrank->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOrderButton(1); });

    // Set-up.
    m_initDone = 1;
    m_sampleType = 0;
    // The position in this list is the stored sex code: 0 male, 1 female, 2 the empty entry for
    // not given. Reordering the entries would change the meaning of stored records.
    m_sex->Append(Text("IDS_TXT_MALE", "Male"));
    m_sex->Append(Text("IDS_TXT_FEMALE", "Female"));
    m_sex->Append(wxString());
    // Here too the position is what gets stored: CasePace is "0" for No and "1" for Yes.
    m_pace->Append(Text("IDS_PACENO", "No"));
    m_pace->Append(Text("IDS_PACEYES", "Yes"));
    m_pace->SetSelection(0);
    m_wilsonList->Append(Text("IDS_TXT_SAMPLE_TYPE1", "12 leads"));
    // Device type 1 is offered 12 leads alone, so the list has one entry there and three
    // otherwise. Code that selects an entry from a setting or a record has to clamp it to the
    // list's length.
    if (Store::DeviceType != 1) {
        m_wilsonList->Append(Text("IDS_TXT_SAMPLE_TYPE2", "15 leads"));
        m_wilsonList->Append(Text("IDS_TXT_SAMPLE_TYPE3", "18 leads"));
    }
    m_wilsonList->SetSelection(0);
    m_frankList->Append(Text("IDS_TXT_SAMPLE_TYPE4", "Frank X/Y/Z"));
    m_frankList->SetSelection(0);
    m_type->Append(Text("IDS_REAL_SAMPLE", "Acquisition"));
    m_type->Append(Text("IDS_DEMO", "Demo"));
    m_type->SetSelection(0);
    m_order = 0;
    // The days field and its caption appear when AgePre is 1. The field exists either way, so the
    // code that reads and writes it needs no special case.
    const bool agePre = Store::AgePre == 1;
    m_ageDays->Show(agePre);
    m_ageDaysLabel->Show(agePre);
    // The 22 fields follow their "EditEnable%d" switches.
    wxWindow* fields[22] = {m_name,      m_sex,       m_height,    m_birthday,    m_age,        m_weight,
                            m_office,    m_door,      m_bed,       m_history,     m_inHospital, m_idCard,
                            m_pace,      m_insure,    m_tel,       m_address,     m_custom[0],  m_custom[1],
                            m_custom[2], m_custom[3], m_physician, m_physicianTel};
    // The place of a control in the array decides which switch rules it: 0 is the name, 4 the age,
    // 21 the physician's telephone. A new field belongs at the end, with a further switch, or the
    // existing switches shift to other fields.
    for (int i = 0; i < 22; ++i)
        fields[i]->Enable(Store::EditEnable[i] != 0);
    // The days have no switch of their own and follow the one for the age, entry 4.
    m_ageDays->Enable(Store::EditEnable[4] != 0);
    m_deriveBox->Disable();
    m_checkDate->Disable();
    m_checkTime->Disable();
}

// Fills the physician, section and custom lists from the context, leaving out empty slots and
// ending each list with an empty entry for "none". Because slots are skipped, a list position is
// not a slot number. With select set, the configured defaults are also put into m_caseInfo, but
// the controls show them after the next ShowFields. For a stored case select must be false, or the
// defaults would replace its values.
void CCaseInfoDlg::FillLists(bool select)
{
    m_physician->Clear();
    for (const std::string& name : m_context.physicianNames)
        if (!name.empty())
            m_physician->Append(wxString::FromUTF8(name));
    m_physician->Append(wxString());
    m_office->Clear();
    for (const std::string& name : m_context.officeNames)
        if (!name.empty())
            m_office->Append(wxString::FromUTF8(name));
    m_office->Append(wxString());
    for (int k = 0; k < 4; ++k) {
        m_custom[k]->Clear();
        if (static_cast<size_t>(k) < m_context.customItems.size())
            for (const std::string& item : m_context.customItems[static_cast<size_t>(k)])
                if (!item.empty())
                    m_custom[k]->Append(wxString::FromUTF8(item));
        m_custom[k]->Append(wxString());
    }
    if (!select)
        return;
    // The index counts slots of the context, not list entries, and is accepted from 0 to 10 when
    // the names reach that far. Otherwise name and telephone are both cleared. A list of phones
    // shorter than the list of names gives an empty number.
    const int p = m_context.physicianIndex;
    if (p >= 0 && p <= 10 && static_cast<size_t>(p) < m_context.physicianNames.size()) {
        m_caseInfo.PhysicianName = m_context.physicianNames[static_cast<size_t>(p)];
        m_caseInfo.PhysicianTel = m_context.physicianPhones.size() > static_cast<size_t>(p)
                                      ? m_context.physicianPhones[static_cast<size_t>(p)]
                                      : std::string();
    } else {
        m_caseInfo.PhysicianName.clear();
        m_caseInfo.PhysicianTel.clear();
    }
    const int o = m_context.officeIndex;
    m_caseInfo.Office = o >= 0 && o <= 49 && static_cast<size_t>(o) < m_context.officeNames.size()
                            ? m_context.officeNames[static_cast<size_t>(o)]
                            : std::string();
    std::string* customs[4] = {&m_caseInfo.Custom1, &m_caseInfo.Custom2, &m_caseInfo.Custom3, &m_caseInfo.Custom4};
    for (int k = 0; k < 4; ++k) {
        // An index outside the items leaves the custom field as it is, unlike the physician and
        // section above, which are cleared.
        const int index = m_context.customIndex[k];
        if (static_cast<size_t>(k) < m_context.customItems.size() && index >= 0 &&
            static_cast<size_t>(index) < m_context.customItems[static_cast<size_t>(k)].size())
            *customs[k] = m_context.customItems[static_cast<size_t>(k)][static_cast<size_t>(index)];
    }
}

// Prepares the page for a new patient: takes the next case id, fills the lists, restores the last
// lead choice and sets the defaults. Without a database, or when no id can be had, it returns
// false with the reason in error and stops before filling the page, so the caller must test the
// result.
bool CCaseInfoDlg::InitNewCase(std::string& error)
{
    m_caseInfo.CaseBeDelete = 0;
    if (m_context.db == nullptr) {
        error = "no case database";
        return false;
    }
    std::string caseId;
    if (!NextCaseId(*m_context.db, m_context.archiveDir + "/", Store::CaseIDAdd, caseId, error))
        return false;
    m_caseInfo.CaseID = caseId;
    // The id is also kept apart from the record, whose contents can be replaced as a whole when an
    // earlier patient is recalled.
    m_newCaseId = caseId;
    FillLists(true);

    CIniFile ini(m_context.programDir + "Settings.ini");
    const SamplingChoice choice = ReadSamplingChoice(ini, std::string(), Store::DeviceType, Store::bCalVCG != 0);
    m_deriveBox->SetValue(Store::bCalVCG != 0);
    m_wilsonBox->SetValue(choice.wilson);
    // Clamps the saved entry to the list: a saved 2 (18 leads) on a device whose list has one
    // entry becomes min(2, 0) = 0, 12 leads.
    m_wilsonList->SetSelection(std::min<int>(choice.wilsonType, static_cast<int>(m_wilsonList->GetCount()) - 1));
    m_wilsonTimed->SetValue(choice.wilsonTimed);
    m_wilsonSpin->SetValue(choice.wilsonSeconds);
    // Recording Frank leads and deriving X/Y/Z exclude each other, so a saved Frank choice is
    // dropped while deriving is on.
    m_frankBox->SetValue(choice.frank && Store::bCalVCG == 0);
    m_frankTimed->SetValue(choice.frankTimed);
    m_frankSpin->SetValue(choice.frankSeconds);
    UpdateLeadControls();

    // Recent patients newest first, then an empty entry; stored cases as
    // suggestions.
    std::vector<std::string> names;
    CCacheInfo::ReadNames(names);
    // The cache lists the oldest name first, so it is reversed. OnRecentNameChange passes the list
    // position straight to CCacheInfo::LoadCase, and it takes a position past the end of
    // m_recentNames for the empty entry, so this order and that entry belong together.
    m_recentNames.assign(names.rbegin(), names.rend());
    m_name->Clear();
    for (const std::string& name : m_recentNames)
        m_name->Append(wxString::FromUTF8(name));
    m_name->Append(wxString());
    // The suggestions are kept as well as offered, since a match on Enter needs the name and check
    // time as separate values to recall the case.
    m_suggestions.clear();
    ReadNameSuggestions(*m_context.db, m_suggestions);
    wxArrayString choices;
    for (const NameSuggestion& s : m_suggestions)
        choices.Add(wxString::FromUTF8(s.name + "  (" + s.checkTime + ")"));
    m_name->AutoComplete(choices);

    m_birthday->SetValue(wxDateTime());
    // Birthdays may run from one day short of 200 years ago up to today: on 10 May 2024 the
    // earliest is 11 May 1824.
    wxDateTime lowest = wxDateTime::Today();
    lowest.SetYear(lowest.GetYear() - 200);
    m_birthday->SetRange(lowest + wxDateSpan::Day(), wxDateTime::Today());
    GetLocalTime(m_caseInfo.CheckTime);
    // The sex last used is offered again. A missing or out-of-range setting gives 2, the empty
    // entry.
    const int sex = ini.GetInt("CASEINFO", "Sex", 2);
    m_caseInfo.CaseSex = std::to_string(sex >= 0 && sex <= 2 ? sex : 2);
    m_caseInfo.CasePace = "0";
    m_caseInfo.CaseBirthday = {};
    // The date set here is the marker that IsNoBirthday recognises, so the picker shows empty
    // until a birthday or an age is entered.
    m_caseInfo.CaseBirthday.wYear = kNoBirthdayYear;
    m_caseInfo.CaseBirthday.wMonth = 1;
    m_caseInfo.CaseBirthday.wDay = 1;
    if (m_caseInfo.CaseAge.empty())
        m_caseInfo.CaseAgeDay.clear();
    // Everything above changed the record alone, so this has to come after it to bring the values
    // onto the page.
    ShowFields();
    m_name->SetFocus();
    return true;
}

// Prepares the page for a case that exists already. The lists are filled without selecting
// defaults, the check time can be edited if ModeSmpTime allows it, and the lead controls are
// either set up for resampling or locked.
void CCaseInfoDlg::InitExistingCase()
{
    FillLists(false);
    m_checkDate->Enable(Store::ModeSmpTime != 0);
    m_checkTime->Enable(Store::ModeSmpTime != 0);
    m_wilsonSpin->SetValue(60);
    m_frankSpin->SetValue(60);
    if (m_context.resampleMode) {
        CIniFile ini(m_context.programDir + "Settings.ini");
        const SamplingChoice choice = ReadSamplingChoice(ini, std::string(), Store::DeviceType, Store::bCalVCG != 0);
        // When resampling, which leads are ticked comes from the code stored with the case, while
        // the time limits come from Settings.ini.
        const LeadChoice leads = LeadChoiceFromCode(m_caseInfo.SampleFasion);
        m_wilsonBox->SetValue(leads.wilson);
        m_wilsonList->SetSelection(std::min<int>(leads.wilsonEntry, static_cast<int>(m_wilsonList->GetCount()) - 1));
        m_frankBox->SetValue(leads.frank && Store::bCalVCG == 0);
        m_wilsonTimed->SetValue(choice.wilsonTimed);
        m_frankTimed->SetValue(choice.frankTimed);
        m_wilsonSpin->SetValue(choice.wilsonSeconds);
        m_frankSpin->SetValue(choice.frankSeconds);
        UpdateLeadControls();
    } else {
        // Outside resampling the recording is already made, so its lead and type controls are
        // disabled and the order buttons hidden.
        for (wxWindow* w :
             std::initializer_list<wxWindow*> {m_wilsonList, m_frankList, m_wilsonBox, m_frankBox, m_wilsonTimed,
                                               m_frankTimed, m_type, m_deriveBox, m_wilsonSpin, m_frankSpin})
            w->Disable();
        m_orderWilson->Hide();
        m_orderFrank->Hide();
    }
    ShowFields();
}

// Shows the record's birthday in the picker, or an empty picker for the "no birthday" marker and
// for an invalid date.
void CCaseInfoDlg::ShowBirthday()
{
    const SYSTEMTIME& b = m_caseInfo.CaseBirthday;
    if (IsNoBirthday(b) || !IsValidSystemTime(b)) {
        m_birthday->SetValue(wxDateTime());
        return;
    }
    SYSTEMTIME day = b;
    // The picker deals in whole days, so the time of day is cut off a copy; the record keeps its
    // own.
    day.wHour = day.wMinute = day.wSecond = 0;
    m_birthday->SetValue(ToDate(day));
}

// Writes the whole record to the controls, overwriting whatever was typed since the last
// ReadFields. While it runs, m_showing makes the age, days and case number handlers return at
// once, so a change made by the code is not handled as typing.
void CCaseInfoDlg::ShowFields()
{
    m_showing = true;
    // Text that is already right is not written again, so the caret stays put in the field the
    // user is working in.
    const auto set = [](wxTextCtrl* field, const std::string& value) {
        if (Utf8(field->GetValue()) != value)
            field->ChangeValue(wxString::FromUTF8(value));
    };
    m_name->ChangeValue(wxString::FromUTF8(m_caseInfo.CaseName));
    // Text that is not a number, or a number outside 0 to 2, selects the empty entry.
    const int sex = ToInt(m_caseInfo.CaseSex, 2);
    m_sex->SetSelection(sex >= 0 && sex <= 2 ? sex : 2);
    m_pace->SetSelection(m_caseInfo.CasePace == "1" ? 1 : 0);
    set(m_height, BodyMeasureText(m_caseInfo.CaseHeight));
    set(m_age, m_caseInfo.CaseAge);
    set(m_ageDays, m_caseInfo.CaseAgeDay);
    set(m_weight, BodyMeasureText(m_caseInfo.CaseWeight));
    m_office->ChangeValue(wxString::FromUTF8(m_caseInfo.Office));
    set(m_door, m_caseInfo.CaseDoorID);
    set(m_bed, m_caseInfo.CaseBedID);
    set(m_history, m_caseInfo.CaseHistoryID);
    set(m_inHospital, m_caseInfo.CaseInHospitalID);
    set(m_idCard, m_caseInfo.CaseIDCard);
    set(m_insure, m_caseInfo.CaseInsureID);
    set(m_tel, m_caseInfo.CaseTel);
    set(m_address, m_caseInfo.CaseAddress);
    const std::string* customs[4] = {&m_caseInfo.Custom1, &m_caseInfo.Custom2, &m_caseInfo.Custom3,
                                     &m_caseInfo.Custom4};
    for (int k = 0; k < 4; ++k)
        m_custom[k]->ChangeValue(wxString::FromUTF8(*customs[k]));
    const int p = m_physician->FindString(wxString::FromUTF8(m_caseInfo.PhysicianName), true);
    if (p != wxNOT_FOUND)
        m_physician->SetSelection(p);
    else
        m_physician->SetValue(wxString::FromUTF8(m_caseInfo.PhysicianName));
    set(m_physicianTel, m_caseInfo.PhysicianTel);
    set(m_caseId, m_caseInfo.CaseID);
    // An invalid check time leaves both pickers as they are, as they cannot show an empty value.
    const wxDateTime check = ToDate(m_caseInfo.CheckTime);
    if (check.IsValid()) {
        m_checkDate->SetValue(check);
        m_checkTime->SetValue(check);
    }
    ShowBirthday();
    // These three hold the last accepted texts. The handlers put them back when an edit is
    // refused, so they have to follow each refresh of the page.
    m_previousAge = m_caseInfo.CaseAge;
    m_previousAgeDays = m_caseInfo.CaseAgeDay;
    m_previousCaseNo = m_caseInfo.CaseHistoryID;
    m_showing = false;
}

// Takes the typed texts into the record as they stand, without checking them. Sex, pace, birthday
// and check time are taken in CollectLeadChoice, and the id is not read back because its field is
// read-only.
void CCaseInfoDlg::ReadFields()
{
    m_caseInfo.CaseName = Utf8(m_name->GetValue());
    m_caseInfo.CaseAge = Utf8(m_age->GetValue());
    m_caseInfo.CaseAgeDay = Utf8(m_ageDays->GetValue());
    m_caseInfo.CaseHeight = Utf8(m_height->GetValue());
    m_caseInfo.CaseWeight = Utf8(m_weight->GetValue());
    m_caseInfo.Office = Utf8(m_office->GetValue());
    m_caseInfo.CaseDoorID = Utf8(m_door->GetValue());
    m_caseInfo.CaseBedID = Utf8(m_bed->GetValue());
    m_caseInfo.CaseHistoryID = Utf8(m_history->GetValue());
    m_caseInfo.CaseInHospitalID = Utf8(m_inHospital->GetValue());
    m_caseInfo.CaseIDCard = Utf8(m_idCard->GetValue());
    m_caseInfo.CaseInsureID = Utf8(m_insure->GetValue());
    m_caseInfo.CaseTel = Utf8(m_tel->GetValue());
    m_caseInfo.CaseAddress = Utf8(m_address->GetValue());
    m_caseInfo.PhysicianName = Utf8(m_physician->GetValue());
    m_caseInfo.PhysicianTel = Utf8(m_physicianTel->GetValue());
    m_caseInfo.Custom1 = Utf8(m_custom[0]->GetValue());
    m_caseInfo.Custom2 = Utf8(m_custom[1]->GetValue());
    m_caseInfo.Custom3 = Utf8(m_custom[2]->GetValue());
    m_caseInfo.Custom4 = Utf8(m_custom[3]->GetValue());
}

void CCaseInfoDlg::OnBirthdayChange()
{
    // The other fields are taken first, because ShowFields at the end rewrites them from the
    // record.
    ReadFields();
    const wxDateTime value = m_birthday->GetValue();
    if (!value.IsValid()) {
        m_caseInfo.CaseAge.clear();
        m_caseInfo.CaseAgeDay.clear();
    } else {
        m_caseInfo.CaseBirthday = FromDate(value);
        SYSTEMTIME now;
        GetLocalTime(now);
        int years = 0, days = 0;
        // The age is worked out in years and remaining days as of today. If it cannot be computed,
        // the age already entered stays.
        if (ComputeAge(m_caseInfo.CaseBirthday, now, years, days)) {
            m_caseInfo.CaseAge = std::to_string(years);
            m_caseInfo.CaseAgeDay = std::to_string(days);
        }
    }
    ShowFields();
}

// Turns a typed age into a birthday. Refused text is replaced by the last accepted one, after
// ReadFields has saved what the other fields hold. Accepted text updates the record and the picker
// but not the age field itself, so typing is not disturbed.
void CCaseInfoDlg::OnAgeChange()
{
    if (m_initDone == 0 || m_showing)
        return;
    const std::string typed = Utf8(m_age->GetValue());
    if (!IsAcceptedAgeText(typed)) {
        ReadFields();
        m_caseInfo.CaseAge = m_previousAge;
        ShowFields();
        return;
    }
    const int years = ToInt(typed, 0);
    m_caseInfo.CaseAge = std::to_string(years);
    m_previousAge = typed;
    SYSTEMTIME now;
    GetLocalTime(now);
    // The birthday is counted back from now by both parts: 45 in the age field and 10 in the days
    // field give the date 45 years and 10 days ago. An empty days field counts as 0.
    m_caseInfo.CaseBirthday = BirthdayFromAge(years, ToInt(Utf8(m_ageDays->GetValue()), 0), now);
    ShowBirthday();
}

// Works like OnAgeChange for the days part. Its check also takes today's date, and an empty or
// non-numeric age counts as 0 years when the birthday is worked out.
void CCaseInfoDlg::OnAgeDaysChange()
{
    if (m_initDone == 0 || m_showing)
        return;
    const std::string typed = Utf8(m_ageDays->GetValue());
    SYSTEMTIME now;
    GetLocalTime(now);
    if (!IsAcceptedAgeDaysText(typed, now)) {
        ReadFields();
        m_caseInfo.CaseAgeDay = m_previousAgeDays;
        ShowFields();
        return;
    }
    m_caseInfo.CaseAgeDay = std::to_string(ToInt(typed, 0));
    m_previousAgeDays = typed;
    m_caseInfo.CaseBirthday = BirthdayFromAge(ToInt(Utf8(m_age->GetValue()), 0), ToInt(typed, 0), now);
    ShowBirthday();
}

// Checks the case number at each keystroke and puts back the last accepted text on a refusal.
// Accept repeats the check, since the number can also come from a stored or recalled case without
// being typed.
void CCaseInfoDlg::OnCaseNoChange()
{
    if (m_initDone == 0 || m_showing)
        return;
    const std::string typed = Utf8(m_history->GetValue());
    if (!IsAcceptedCaseNumberText(typed)) {
        ReadFields();
        m_caseInfo.CaseHistoryID = m_previousCaseNo;
        ShowFields();
        return;
    }
    m_caseInfo.CaseHistoryID = typed;
    m_previousCaseNo = typed;
}

// Fills in the telephone that belongs to the chosen physician. The last list entry is the empty
// one and clears both name and telephone.
void CCaseInfoDlg::OnPhysicianChange()
{
    ReadFields();
    const int chosen = m_physician->GetSelection();
    const int last = static_cast<int>(m_physician->GetCount()) - 1;
    if (chosen >= 0 && chosen < last) {
        // Entries are the non-empty slots in order: find the slot of the entry.
        int slot = -1;
        // With the slots "A", "", "B" the list reads A, B, empty. Choosing entry 1 counts A as 0,
        // skips the empty slot and stops at B, slot 2, which is also the index for the telephone.
        for (int i = 0, seen = -1; i < static_cast<int>(m_context.physicianNames.size()); ++i) {
            if (!m_context.physicianNames[static_cast<size_t>(i)].empty() && ++seen == chosen) {
                slot = i;
                break;
            }
        }
        if (slot >= 0) {
            m_caseInfo.PhysicianName = m_context.physicianNames[static_cast<size_t>(slot)];
            m_caseInfo.PhysicianTel = static_cast<size_t>(slot) < m_context.physicianPhones.size()
                                          ? m_context.physicianPhones[static_cast<size_t>(slot)]
                                          : std::string();
        }
    } else if (chosen == last) {
        m_caseInfo.PhysicianName.clear();
        m_caseInfo.PhysicianTel.clear();
    }
    ShowFields();
}

// Loads a recent patient into the page. A position past the recent names is the empty entry, which
// blanks the patient's details but keeps the case id and the check time, as the case itself stays
// the same.
void CCaseInfoDlg::OnRecentNameChange()
{
    const int chosen = m_name->GetSelection();
    if (chosen < 0)
        return;
    if (chosen >= static_cast<int>(m_recentNames.size())) {
        const std::string id = m_caseInfo.CaseID;
        const SYSTEMTIME check = m_caseInfo.CheckTime;
        for (std::string* field : {&m_caseInfo.CaseName,         &m_caseInfo.CaseAge,     &m_caseInfo.CaseAgeDay,
                                   &m_caseInfo.CaseHeight,       &m_caseInfo.CaseWeight,  &m_caseInfo.Office,
                                   &m_caseInfo.CaseDoorID,       &m_caseInfo.CaseBedID,   &m_caseInfo.CaseHistoryID,
                                   &m_caseInfo.CaseInHospitalID, &m_caseInfo.CaseIDCard,  &m_caseInfo.CaseInsureID,
                                   &m_caseInfo.CaseTel,          &m_caseInfo.CaseAddress, &m_caseInfo.PhysicianName,
                                   &m_caseInfo.PhysicianTel,     &m_caseInfo.Custom1,     &m_caseInfo.Custom2,
                                   &m_caseInfo.Custom3,          &m_caseInfo.Custom4})
            field->clear();
        m_caseInfo.CaseSex = "2";
        m_caseInfo.CasePace = "0";
        m_caseInfo.CaseBirthday = {};
        m_caseInfo.CaseBirthday.wYear = kNoBirthdayYear;
        m_caseInfo.CaseBirthday.wMonth = 1;
        m_caseInfo.CaseBirthday.wDay = 1;
        m_caseInfo.CaseID = id;
        m_caseInfo.CheckTime = check;
        ShowFields();
        return;
    }
    // Loading goes into a copy, so a failed load leaves the page's record untouched.
    CASE_INFO loaded = m_caseInfo;
    if (!CCacheInfo::LoadCase(chosen, loaded))
        return;
    m_caseInfo = loaded;
    ShowFields();
}

// Recalls the stored case behind a suggestion. False means there was nothing to look up: no
// database, or a suggestion lacking its name or check time. True means the lookup was tried,
// whether or not it succeeded.
bool CCaseInfoDlg::OnNameRecall(const NameSuggestion& which)
{
    if (which.name.empty() || which.checkTime.empty() || m_context.db == nullptr)
        return false;
    // As with recent names, a copy is filled and replaces the record after success, so a failure
    // cannot leave a half-filled page.
    CASE_INFO recalled = m_caseInfo;
    if (!RecallPatient(*m_context.db, which, recalled))
        return true; // a database error leaves the page as it was
    m_caseInfo = recalled;
    ShowFields();
    return true;
}

// Pressing a button puts its system first: 0 means Wilson before Frank, 1 the reverse. The
// captions show the resulting places, so after pressing the Frank button it reads "1" and the
// Wilson button "2".
void CCaseInfoDlg::OnOrderButton(int first)
{
    m_order = first;
    m_orderWilson->SetLabel(first == 0 ? "1" : "2");
    m_orderFrank->SetLabel(first == 0 ? "2" : "1");
}

// Brings the lead controls in line with the tick boxes. A time can be set when its system and its
// "Sample Time" are both ticked, and the order buttons show when both systems are ticked. When a
// stored case is modified it does nothing, so the controls locked by InitExistingCase are not
// enabled again.
void CCaseInfoDlg::UpdateLeadControls()
{
    if (m_modify != 0)
        return;
    const bool wilson = m_wilsonBox->GetValue();
    const bool derive = m_deriveBox->GetValue();
    // Frank is unticked before its state is read, so the lines below already see it as off when
    // deriving.
    if (derive)
        m_frankBox->SetValue(false);
    const bool frank = m_frankBox->GetValue();
    m_wilsonTimed->Enable(wilson);
    m_wilsonList->Enable(wilson);
    m_wilsonSpin->Enable(wilson && m_wilsonTimed->GetValue());
    m_frankBox->Enable(!derive);
    m_frankTimed->Enable(frank && !derive);
    m_frankList->Enable(frank && !derive);
    m_frankSpin->Enable(frank && !derive && m_frankTimed->GetValue());
    m_orderWilson->Show(wilson && frank);
    m_orderFrank->Show(wilson && frank);
    // Showing or hiding the order buttons does not by itself arrange the page again.
    Layout();
}

// Moves the lead controls into the page's result members, saves them as the next defaults unless a
// stored case is being modified, and then takes the patient's details. With no system ticked for a
// new or resampled case it shows a message and returns false. When modifying, no lead system is
// needed.
bool CCaseInfoDlg::CollectLeadChoice()
{
    m_wilsonType = 0;
    m_frank = 0;
    if (m_wilsonBox->GetValue()) {
        // The type is the list position plus 1, so that 0 can mean "no Wilson leads": 1 is 12
        // leads, 2 is 15 and 3 is 18.
        m_wilsonType = m_wilsonList->GetSelection() + 1;
        m_wilsonLimit = m_wilsonTimed->GetValue() ? 1 : 0;
        if (m_wilsonLimit != 0)
            m_wilsonTime = m_wilsonSpin->GetValue();
    }
    if (m_frankBox->GetValue() && m_frankBox->IsEnabled()) {
        m_frank = 1;
        m_frankLimit = m_frankTimed->GetValue() ? 1 : 0;
        if (m_frankLimit != 0)
            m_frankTime = m_frankSpin->GetValue();
    }
    m_calcFrank = m_deriveBox->GetValue() ? 1 : 0;
    if (m_modify == 0) {
        CIniFile ini(m_context.programDir + "Settings.ini");
        SamplingChoice choice;
        choice.wilson = m_wilsonBox->GetValue();
        // The setting stores the list position itself, from 0, not the m_wilsonType value that
        // starts at 1. max turns "nothing selected" (-1) into the first entry.
        choice.wilsonType = std::max(0, m_wilsonList->GetSelection());
        choice.wilsonTimed = m_wilsonTimed->GetValue();
        choice.wilsonSeconds = m_wilsonSpin->GetValue();
        choice.frank = m_frankBox->GetValue();
        choice.frankTimed = m_frankTimed->GetValue();
        choice.frankSeconds = m_frankSpin->GetValue();
        choice.deriveVcg = m_calcFrank != 0;
        WriteSamplingChoice(ini, choice);
        ini.WriteInt("CASEINFO", "sex", std::max(0, m_sex->GetSelection()));
    }
    const bool chosen = m_wilsonType != 0 || m_frank != 0;
    if (m_modify != 0 || chosen) {
        ReadFields();
        m_caseInfo.CaseSex = std::to_string(std::max(0, m_sex->GetSelection()));
        m_caseInfo.CasePace = std::to_string(std::max(0, m_pace->GetSelection()));
        const wxDateTime birthday = m_birthday->GetValue();
        if (birthday.IsValid()) {
            m_caseInfo.CaseBirthday = FromDate(birthday);
        } else {
            // An empty picker is stored as the "no birthday" marker. The current time fills the
            // remaining parts, which IsNoBirthday does not look at.
            GetLocalTime(m_caseInfo.CaseBirthday);
            m_caseInfo.CaseBirthday.wYear = kNoBirthdayYear;
            m_caseInfo.CaseBirthday.wMonth = 1;
            m_caseInfo.CaseBirthday.wDay = 1;
        }
        const wxDateTime date = m_checkDate->GetValue();
        const wxDateTime time = m_checkTime->GetValue();
        if (date.IsValid() && time.IsValid()) {
            // Date and time come from two pickers: the day is taken from the first, and its hour,
            // minute and second are replaced by those of the second.
            wxDateTime check = date;
            check.SetHour(time.GetHour());
            check.SetMinute(time.GetMinute());
            check.SetSecond(time.GetSecond());
            m_caseInfo.CheckTime = FromDate(check);
        }
        return true;
    }
    wxMessageBox(Text("IDS_TXT_318", "Choose at least one lead system."), "Corvella", wxOK | wxICON_INFORMATION, this);
    return false;
}

// Checks the fields in a fixed order and puts the focus on the first one refused, with the text
// for the user in message. The clinic number is limited to 15 bytes of UTF-8, so characters beyond
// ASCII use it up faster. Height and weight may be empty; otherwise 0 to 240 passes and 241 is
// refused.
bool CCaseInfoDlg::Accept(std::string& message)
{
    // Every field is checked before anything is taken, so a refusal keeps
    // the dialog open and no later field is left stale.
    ReadFields();
    SYSTEMTIME now;
    GetLocalTime(now);
    const PatientField refused = FirstRefusedPatientField(m_caseInfo, now);
    wxWindow* bad = nullptr;
    if (refused == PatientField::Age)
        bad = m_age;
    else if (refused == PatientField::AgeDays)
        bad = m_ageDays;
    else if (m_caseInfo.CaseDoorID.size() > 15)
        bad = m_door;
    else if (!IsAcceptedCaseNumberText(m_caseInfo.CaseHistoryID))
        bad = m_history;
    else if (!m_caseInfo.CaseHeight.empty() &&
             (ToInt(m_caseInfo.CaseHeight, -1) < 0 || ToInt(m_caseInfo.CaseHeight, -1) > 240))
        bad = m_height;
    else if (!m_caseInfo.CaseWeight.empty() &&
             (ToInt(m_caseInfo.CaseWeight, -1) < 0 || ToInt(m_caseInfo.CaseWeight, -1) > 240))
        bad = m_weight;
    if (bad != nullptr) {
        message = Utf8(Text("IDS_NC_FIELD_REFUSED", "Please correct the highlighted field."));
        bad->SetFocus();
        return false;
    }
    // A missing lead choice does not stop the dialog here. m_wilsonType and m_frank both stay 0
    // then, and CCaseTabDlg::Accept turns that into m_leadChosen.
    CollectLeadChoice();
    m_sampleType = std::max(0, m_type->GetSelection());
    return true;
}

// --- Other-information page -------------------------------------------------

CCaseInfoExDlg::CCaseInfoExDlg(wxWindow* parent, const std::string& programDir)
    : wxPanel(parent, wxID_ANY), m_programDir(programDir)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_remarkField = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(-1, 160), wxTE_MULTILINE);
    m_terms = new CGlossaryCombo(this, wxID_ANY, programDir);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* insert = new wxButton(this, wxID_ANY, Text("IDS_NC_INSERT", "&Insert String"));
    auto* clear = new wxButton(this, wxID_ANY, Text("IDS_NC_CLEAR", "&Clear"));
    auto* edit = new wxButton(this, wxID_ANY, Text("IDS_NC_EDITDICT", "&Edit Dictionary"));
    buttons->Add(insert);
    buttons->Add(clear, 0, wxLEFT, 6);
    buttons->Add(edit, 0, wxLEFT, 6);
    top->Add(new wxStaticText(this, wxID_ANY,
                              Text("IDS_NC_REMARKHINT", "The remark is kept with the case; reports do not print it.")),
             0, wxALL, 8);
    top->Add(m_remarkField, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(m_terms, 0, wxEXPAND | wxALL, 8);
    top->Add(buttons, 0, wxALL, 8);
    SetSizer(top);
    insert->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnInsertString(); });
    clear->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClear(); });
    edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEditDictionary(); });
    // Loaded last, when the terms control has its place on the page; OnEditDictionary loads it
    // again after an edit.
    m_terms->LoadGlossary();
}

// Writes m_remark to the field, replacing any text typed there. A caller that wants to keep the
// typed text has to read it into m_remark first.
void CCaseInfoExDlg::ShowRemark()
{
    m_remarkField->ChangeValue(wxString::FromUTF8(m_remark));
}

// Adds the chosen term at the end of the remark, not at the caret. A term that would take the
// remark past 250 characters is left out whole: 245 plus 5 fits, 246 plus 5 does not.
void CCaseInfoExDlg::OnInsertString()
{
    m_remark = Utf8(m_remarkField->GetValue());
    const std::string term = m_terms->GetSelectedText();
    // Both lengths are taken from wxString, so the limit counts characters and not UTF-8 bytes, as
    // Accept does.
    if (wxString::FromUTF8(m_remark).length() + wxString::FromUTF8(term).length() <= 250)
        m_remark += term;
    ShowRemark();
}

void CCaseInfoExDlg::OnClear()
{
    m_remark.clear();
    ShowRemark();
}

void CCaseInfoExDlg::OnEditDictionary()
{
    CEditTermDlg dialog(this, m_programDir);
    dialog.ShowModal();
    // The terms are read again however the dictionary dialog was closed, so the list matches what
    // is stored now.
    m_terms->LoadGlossary();
}

// Takes the typed remark and reports whether it fits into 250 characters. A remark that is too
// long is neither cut nor removed from the field, so the user can shorten it.
bool CCaseInfoExDlg::Accept()
{
    m_remark = Utf8(m_remarkField->GetValue());
    return wxString::FromUTF8(m_remark).length() <= 250;
}

// Reflows the fields to the given number of caption and control pairs a row. The cells stay in
// their order and wrap at the new width. A number below 1, or the present one, changes nothing.
void CCaseInfoDlg::SetFieldPairsPerRow(int pairs)
{
    if (pairs < 1 || pairs == m_pairsPerRow)
        return;
    // The old growable columns are removed while m_pairsPerRow still tells which they are. Pair n
    // has its control in column 2n + 1, so two pairs use 1 and 3, and three pairs use 1, 3 and 5.
    for (int pair = 0; pair < m_pairsPerRow; ++pair)
        m_fieldGrid->RemoveGrowableCol(static_cast<size_t>(2 * pair + 1));
    m_pairsPerRow = pairs;
    m_fieldGrid->SetCols(2 * pairs);
    for (int pair = 0; pair < pairs; ++pair)
        m_fieldGrid->AddGrowableCol(static_cast<size_t>(2 * pair + 1));
    Layout();
}

// --- Tab dialog ---------------------------------------------------------------

CCaseTabDlg::CCaseTabDlg(wxWindow* parent, const NewCaseContext& context, int modify, int resample,
                         const CASE_INFO* stored, const std::string& remark)
    : wxDialog(parent, wxID_ANY,
               modify != 0 ? Text("IDS_TXT_230", "Modify Patient Information") : Text("IDS_TXT_097", "New Patient"),
               wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_modify(modify), m_resample(resample)
{
    // The dialog keeps its own copy of the record. The patient page is given a pointer to this
    // copy, so it must be filled before the page is created.
    if (stored != nullptr)
        m_caseInfo = *stored;
    m_remark = remark;
    m_tabs = new wxNotebook(this, 2415);
    // Modifying and resampling both start from a stored record. Otherwise the page gets a null
    // pointer and starts with an empty one, even if stored was passed.
    const bool existing = modify != 0 || resample != 0;
    m_pInfoPage = new CCaseInfoDlg(m_tabs, context, modify, existing ? &m_caseInfo : nullptr);
    m_pExPage = new CCaseInfoExDlg(m_tabs, context.programDir);
    if (existing)
        m_pExPage->m_remark = remark;
    m_pExPage->ShowRemark();
    m_tabs->AddPage(m_pInfoPage, Text("IDS_PATIENT_CARDINAL_INFOMATION", "Patient Information"), true);
    m_tabs->AddPage(m_pExPage, Text("IDS_OTHER_INFOMATION", "Other Information"));
    // InitNewCase can fail, for example without a database. The dialog is still built then, with
    // m_prepared false and the reason in m_error, so these have to be looked at before it is
    // shown.
    if (existing || context.resampleMode)
        m_pInfoPage->InitExistingCase();
    else
        m_prepared = m_pInfoPage->InitNewCase(m_error);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, Text("IDC_TXT_CASEINFOOK", "OK"));
    auto* cancel = new wxButton(this, wxID_CANCEL, Text("IDC_TXT_CASEINFOCANCEL", "Cancel"));
    buttons->Add(ok);
    buttons->Add(cancel, 0, wxLEFT, 8);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_tabs, 1, wxEXPAND | wxALL, 6);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 6);
    SetSizer(top);
    // A screen too low for two fields a row (940x630) takes three, chosen
    // before the dialog is first fitted: fitted squeezed, its Type choice
    // got a pixel, of which GTK complained.
    if (IsTallerThanWorkArea(this)) {
        // The new column count changes the page's size, so the remembered best sizes of the page
        // and of the notebook around it are dropped before the dialog is fitted below.
        m_pInfoPage->SetFieldPairsPerRow(3);
        m_pInfoPage->InvalidateBestSize();
        m_tabs->InvalidateBestSize();
    }
    top->SetSizeHints(this);
    ok->SetDefault();
    // These handlers do not skip the event, so wxDialog's own closing on OK and Cancel does not
    // run, and a refused OK leaves the dialog open.
    Bind(wxEVT_BUTTON, &CCaseTabDlg::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CCaseTabDlg::OnCancel, this, wxID_CANCEL);
}

CCaseTabDlg::~CCaseTabDlg() = default;

// Checks the patient page before the remark page and brings the refused page to the front before
// its message appears. The lead choice is collected by the first check, so a refused remark means
// it is collected again at the next OK.
bool CCaseTabDlg::Accept()
{
    std::string message;
    if (!m_pInfoPage->Accept(message)) {
        m_tabs->SetSelection(0);
        wxMessageBox(wxString::FromUTF8(message), "Corvella", wxOK | wxICON_WARNING, this);
        return false;
    }
    if (!m_pExPage->Accept()) {
        m_tabs->SetSelection(1);
        wxMessageBox(Text("IDS_NC_REMARKLONG", "The remark holds at most 250 characters."), "Corvella",
                     wxOK | wxICON_WARNING, this);
        return false;
    }
    // Tells whether at least one lead system was picked. It can be false after a successful OK, so
    // a caller about to record has to test it.
    m_leadChosen = m_pInfoPage->m_wilsonType != 0 || m_pInfoPage->m_frank != 0;
    return true;
}

// Closes the dialog once both pages are accepted. EndModal is meant for a dialog run by ShowModal;
// one shown otherwise is hidden, not destroyed, so its members can still be read.
void CCaseTabDlg::OnOK(wxCommandEvent&)
{
    if (!Accept())
        return;
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
}

// Closes without checking or collecting anything. The handlers change the page's record while the
// user types, so after a cancel that record may hold unconfirmed edits, and the return code
// decides whether to use it.
void CCaseTabDlg::OnCancel(wxCommandEvent&)
{
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}
