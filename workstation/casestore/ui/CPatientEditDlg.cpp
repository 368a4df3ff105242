/*
 * Shows one case's patient data for editing and takes it back when the user confirms. The
 * constructor copies the record into m_record and fills a control for each editable field. OK runs
 * TakeFields, which builds a changed copy, checks it and replaces m_record only if nothing is
 * refused; the dialog then ends with wxID_OK. A birthday, when present, governs the age both on
 * screen and in the stored record.
 */
#include "workstation/casestore/ui/CPatientEditDlg.h"

#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/PatientFields.h"
#include "workstation/casestore/ui/CaseManagerTexts.h"
#include "workstation/core/CLanguage.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// A negative result from Lookup means that the language table has no text for the key, and the
// English wording is used instead.
wxString Tr(const std::string& key, const char* english)
{
    std::string text;
    if (g_language.Lookup("IDD_PATIENT_EDIT", key, text) >= 0)
        return wxString::FromUTF8(text);
    return wxString::FromUTF8(english);
}

wxString U(const std::string& text)
{
    return wxString::FromUTF8(text);
}

std::string S(const wxTextCtrl* text)
{
    return text->GetValue().utf8_string();
}

// This is local time, so birthdays are judged against the calendar day of the workstation and not
// against UTC.
SYSTEMTIME Today()
{
    SYSTEMTIME now;
    GetLocalTime(now);
    return now;
}

} // namespace

CPatientEditDlg::CPatientEditDlg(wxWindow* parent, const CASE_INFO& record, const std::vector<std::string>& offices,
                                 const std::vector<std::string>& physicians)
    : wxDialog(parent, wxID_ANY, Tr("CAPTION", "Modify Patient Information"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_record(record)
{
    // Four columns hold two label and field pairs per row, placed in the order they are added:
    // Case ID and Name share the first row, Sex and Birthday the second. Adding one pair moves
    // every later pair by half a row. The growing columns 1 and 3 are the field columns.
    auto* grid = new wxFlexGridSizer(4, wxSize(8, 5));
    grid->AddGrowableCol(1, 1);
    grid->AddGrowableCol(3, 1);
    const auto label = [&](const char* key, const char* english) {
        grid->Add(new wxStaticText(this, wxID_ANY, Tr(key, english)), 0, wxALIGN_CENTER_VERTICAL);
    };
    // Creates a labelled text field with a length limit, adds it to the grid and returns it, so
    // that the caller can keep the pointer for TakeFields.
    const auto edit = [&](const char* key, const char* english, const std::string& value, int limit) {
        label(key, english);
        auto* text = new wxTextCtrl(this, wxID_ANY, U(value), wxDefaultPosition, wxSize(170, -1));
        text->SetMaxLength(limit);
        grid->Add(text, 0, wxEXPAND);
        return text;
    };

    label("CASEID", "Case ID:");
    // The case ID is plain text because it is not editable here; TakeFields leaves it as it is in
    // the record.
    grid->Add(new wxStaticText(this, wxID_ANY, U(record.CaseID)), 0, wxALIGN_CENTER_VERTICAL);
    m_name = edit("NAME", "Name:", record.CaseName, kCaseNameBytes);

    label("SEX", "Sex:");
    m_sex = new wxChoice(this, wxID_ANY);
    m_sex->Append(CaseText("IDS_TXT_MALE", "Male"));
    m_sex->Append(CaseText("IDS_TXT_FEMALE", "Female"));
    // The blank third entry stands for a sex that is neither male nor female in the record.
    // TakeFields relies on this order: positions 0, 1 and 2 become the codes "0", "1" and "2".
    m_sex->Append(wxString());
    const std::string sex = SexCodeFromText(record.CaseSex);
    m_sex->SetSelection(sex == "0" ? 0 : sex == "1" ? 1 : 2);
    grid->Add(m_sex, 0, wxEXPAND);
    label("BIRTHDAY", "Birthday:");
    // wxDP_ALLOWNONE lets the picker hold no date at all, which both the empty case below and
    // TakeFields depend on.
    m_birthday = new wxDatePickerCtrl(this, wxID_ANY, wxDefaultDateTime, wxDefaultPosition, wxDefaultSize,
                                      wxDP_DROPDOWN | wxDP_ALLOWNONE | wxDP_SHOWCENTURY);
    const SYSTEMTIME today = Today();
    // wxDateTime counts months from 0 and SYSTEMTIME from 1, so a wMonth of 3 becomes 2, which is
    // March. A birthday that is not usable is shown as no date.
    if (IsUsableBirthday(record.CaseBirthday, today))
        m_birthday->SetValue(wxDateTime(static_cast<wxDateTime::wxDateTime_t>(record.CaseBirthday.wDay),
                                        static_cast<wxDateTime::Month>(record.CaseBirthday.wMonth - 1),
                                        static_cast<int>(record.CaseBirthday.wYear)));
    else
        m_birthday->SetValue(wxDefaultDateTime);
    grid->Add(m_birthday, 0, wxEXPAND);

    m_age = edit("AGE", "Age (years):", record.CaseAge, 3);
    label("PACE", "Pacemaker:");
    m_pace = new wxChoice(this, wxID_ANY);
    m_pace->Append(Tr("PACE_NO", "No"));
    m_pace->Append(Tr("PACE_YES", "Yes"));
    // Any code other than "1" is shown as No.
    m_pace->SetSelection(PaceCodeFromText(record.CasePace) == "1" ? 1 : 0);
    grid->Add(m_pace, 0, wxEXPAND);
    m_height = edit("HEIGHT", "Height (cm):", BodyMeasureText(record.CaseHeight), 3);
    m_weight = edit("WEIGHT", "Weight (kg):", BodyMeasureText(record.CaseWeight), 3);

    label("OFFICE", "Section:");
    // Empty names are left out of both lists. The combo boxes are not read-only, so a section or
    // physician missing from the lists is still shown and can be typed.
    wxArrayString officeNames, physicianNames;
    for (const std::string& office : offices)
        if (!office.empty())
            officeNames.Add(U(office));
    for (const std::string& physician : physicians)
        if (!physician.empty())
            physicianNames.Add(U(physician));
    m_office = new wxComboBox(this, wxID_ANY, U(record.Office), wxDefaultPosition, wxDefaultSize, officeNames);
    grid->Add(m_office, 0, wxEXPAND);
    m_door = edit("CLINIC", "Clinic No.:", record.CaseDoorID, kCaseDoorIdBytes);
    m_bed = edit("BED", "Bed No.:", record.CaseBedID, kCaseBedIdBytes);
    m_caseNo = edit("CASENO", "Case No.:", record.CaseHistoryID, kNumberIdBytes);
    m_inHospital = edit("INHOSPITAL", "In-Hos No.:", record.CaseInHospitalID, kNumberIdBytes);
    m_idCard = edit("IDCARD", "ID No.:", record.CaseIDCard, 18);
    m_insure = edit("INSURE", "Medicare No.:", record.CaseInsureID, kNumberIdBytes);
    m_tel = edit("TEL", "Telephone:", record.CaseTel, 28);
    label("PHYSICIAN", "Physician:");
    m_physician =
        new wxComboBox(this, wxID_ANY, U(record.PhysicianName), wxDefaultPosition, wxDefaultSize, physicianNames);
    grid->Add(m_physician, 0, wxEXPAND);
    m_physicianTel = edit("PHYSICIANTEL", "Physician Telephone:", record.PhysicianTel, 28);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 0, wxEXPAND | wxALL, 10);
    // Address and remark sit outside the grid so that they can use the full width. The remark has
    // the only growing share of the vertical sizer, so extra height goes to it when the dialog is
    // enlarged.
    auto* address = new wxBoxSizer(wxHORIZONTAL);
    address->Add(new wxStaticText(this, wxID_ANY, Tr("ADDRESS", "Address:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    m_address = new wxTextCtrl(this, wxID_ANY, U(record.CaseAddress));
    m_address->SetMaxLength(kCaseAddressBytes);
    address->Add(m_address, 1);
    sizer->Add(address, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    sizer->Add(new wxStaticText(this, wxID_ANY, Tr("REMARK", "Remark:")), 0, wxLEFT | wxTOP, 10);
    m_remark = new wxTextCtrl(this, wxID_ANY, U(record.CaseRemark), wxDefaultPosition, wxSize(-1, 70), wxTE_MULTILINE);
    sizer->Add(m_remark, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, Tr("IDOK", "OK"));
    // Enter in a field stores the patient, as OK does.
    ok->SetDefault();
    buttons->Add(ok);
    buttons->Add(new wxButton(this, wxID_CANCEL, Tr("IDCANCEL", "Cancel")), 0, wxLEFT, 8);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(sizer);

    // A birthday gives the age; without one the age is typed.
    const auto followBirthday = [this] {
        const wxDateTime birthday = m_birthday->GetValue();
        int years = 0, days = 0;
        SYSTEMTIME date {};
        if (birthday.IsValid()) {
            date.wYear = static_cast<uint16_t>(birthday.GetYear());
            date.wMonth = static_cast<uint16_t>(birthday.GetMonth() + 1);
            date.wDay = static_cast<uint16_t>(birthday.GetDay());
        }
        // ComputeAge runs only for a valid date. If it succeeds, the age is filled in and locked;
        // otherwise the field is opened for typing. Clearing the birthday leaves the last computed
        // number in the field as a starting point.
        const bool computed = birthday.IsValid() && ComputeAge(date, Today(), years, days);
        if (computed)
            m_age->ChangeValue(std::to_string(years));
        m_age->Enable(!computed);
    };
    // Called once by hand, because setting the picker from code raises no date event. It uses
    // m_age as well as m_birthday, so it must come after both are created.
    followBirthday();
    m_birthday->Bind(wxEVT_DATE_CHANGED, [followBirthday](wxDateEvent&) { followBirthday(); });
    // This handler takes the place of the dialog's own OK handling, since it does not skip the
    // event. That keeps the dialog open, with the typed text intact, when TakeFields refuses.
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            std::string problem;
            if (!TakeFields(problem)) {
                wxMessageBox(U(problem), CaseText("IDS_TXT_052", "Warning"), wxOK | wxICON_WARNING, this);
                return;
            }
            EndModal(wxID_OK);
        },
        wxID_OK);
}

// Returns false at the first refusal, with problem set to the message and the focus on the field
// concerned. Until the last step only a local copy changes, so a refused attempt leaves m_record
// as it was.
bool CPatientEditDlg::TakeFields(std::string& problem)
{
    // Starting from m_record keeps the values of those fields that have no control in the dialog.
    CASE_INFO record = m_record;
    record.CaseName = S(m_name);
    const int sex = m_sex->GetSelection();
    // Position 2 and no selection at all both give "2".
    record.CaseSex = sex == 0 ? "0" : sex == 1 ? "1" : "2";
    record.CasePace = m_pace->GetSelection() == 1 ? "1" : "0";
    record.CaseHeight = S(m_height);
    record.CaseWeight = S(m_weight);
    record.Office = m_office->GetValue().utf8_string();
    record.CaseDoorID = S(m_door);
    record.CaseBedID = S(m_bed);
    record.CaseHistoryID = S(m_caseNo);
    record.CaseInHospitalID = S(m_inHospital);
    record.CaseIDCard = S(m_idCard);
    record.CaseInsureID = S(m_insure);
    record.CaseTel = S(m_tel);
    record.CaseAddress = S(m_address);
    record.PhysicianName = m_physician->GetValue().utf8_string();
    record.PhysicianTel = S(m_physicianTel);
    record.CaseRemark = S(m_remark);

    const SYSTEMTIME today = Today();
    const wxDateTime birthday = m_birthday->GetValue();
    if (birthday.IsValid()) {
        SYSTEMTIME date {};
        date.wYear = static_cast<uint16_t>(birthday.GetYear());
        date.wMonth = static_cast<uint16_t>(birthday.GetMonth() + 1);
        date.wDay = static_cast<uint16_t>(birthday.GetDay());
        // The constructor uses the same test to decide whether to show a birthday, so a date
        // accepted here is shown again when the record is next opened on the same day.
        if (!IsUsableBirthday(date, today)) {
            problem = Tr("BADBIRTHDAY", "The birthday lies in the future.").utf8_string();
            m_birthday->SetFocus();
            return false;
        }
        record.CaseBirthday = date;
        // With a birthday, years and days are both computed from it, and the text in the age field
        // is not read.
        int years = 0, days = 0;
        ComputeAge(date, today, years, days);
        record.CaseAge = std::to_string(years);
        record.CaseAgeDay = std::to_string(days);
    } else {
        // No birthday: the age typed stands.
        record.CaseBirthday = SYSTEMTIME {};
        // A record without a birthday carries 1 January of kNoBirthdayYear instead of an all-zero
        // date. The time parts stay zero from the reset above.
        record.CaseBirthday.wYear = kNoBirthdayYear;
        record.CaseBirthday.wMonth = 1;
        record.CaseBirthday.wDay = 1;
        record.CaseAge = S(m_age);
        // The day count belonged to a computed age and would contradict a typed one, so it is
        // emptied.
        record.CaseAgeDay.clear();
        // The check reads the record and not the controls, so the marker birthday and the typed
        // age must already be stored in it. Only a refusal of the age is reported here.
        if (FirstRefusedPatientField(record, today) == PatientField::Age) {
            problem = Tr("BADAGE", "The age must be a whole number of years up to 199.").utf8_string();
            m_age->SetFocus();
            return false;
        }
    }
    // Placed after both branches so that it applies with or without a birthday.
    if (!IsAcceptedCaseNumberText(record.CaseHistoryID)) {
        problem = Tr("BADCASENO", "A case number may not hold \\ / : * ? \" < > |.").utf8_string();
        m_caseNo->SetFocus();
        return false;
    }
    // The single point where the edit takes effect; a new check belongs above it.
    m_record = record;
    return true;
}
