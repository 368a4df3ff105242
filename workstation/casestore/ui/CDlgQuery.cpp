/*
 * Builds the editor for stored case filters and runs its buttons. The list box holds the names,
 * and m_fields holds the controls for one filter's content. Picking a name reads its file into the
 * fields, and Save writes the fields back under the selected name. A name that was added but not
 * yet saved exists in the list alone, so the handlers ask FilterExists before they touch a file.
 * Messages and name prompts go through Message and AskName.
 */
#include "workstation/casestore/ui/CDlgQuery.h"

#include "platform/AdoDatabase.h"
#include "platform/TextTrim.h"
#include "workstation/casestore/ui/CCaseManage.h"
#include "workstation/casestore/ui/CaseManagerTexts.h"
#include "workstation/core/FileUtils.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

namespace {

// Filter names are kept as UTF-8 bytes in std::string and as wxString in the controls. U and S are
// the two directions of that conversion, and a name should cross only through them so that
// accented or Chinese names keep matching their files.
wxString U(const std::string& text)
{
    return wxString::FromUTF8(text.c_str());
}

std::string S(const wxString& text)
{
    return std::string(text.utf8_str());
}

} // namespace

// The order matters here: m_oldest and the folder must be ready before the controls are built,
// because the start date picker takes its value from m_oldest. The list is filled last.
CDlgQuery::CDlgQuery(wxWindow* parent, CADODatabase& db, const CaseManagerContext& context)
    : wxDialog(parent, wxID_ANY, CaseText("IDD_CASEQUERYSET", "Query Lables")),
      m_folder(context.programDir + "CaseFilter/")
{
    // The current time is the fallback when no case has a CheckTime. Otherwise the date comes from
    // the lowest CaseID that has one, which is the first case by number and not necessarily the
    // smallest CheckTime.
    GetLocalTime(m_oldest);
    CADOParameter oldest;
    if (db.ExecuteScalar("SELECT CheckTime FROM CaseManage WHERE CheckTime IS NOT NULL ORDER BY CaseID LIMIT 1", {},
                         oldest))
        ParseSqlDateTime(oldest.AsText(), m_oldest);
    // m_folder ends in "/" so that file names can be appended to it directly; the slash is cut off
    // for creating the directory. The string holds at least "CaseFilter/", so size() - 1 cannot
    // wrap.
    MakeDirectoryPath(m_folder.substr(0, m_folder.size() - 1));

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    m_filters = new wxListBox(this, 2347, wxDefaultPosition, wxSize(140, 260));
    top->Add(m_filters, 0, wxEXPAND | wxALL, 8);
    auto* fields = new wxFlexGridSizer(0, 2, 4, 6);
    // The grid has two columns and fills in the order of the Add calls. Each label must therefore
    // be followed by exactly one item, or all later rows shift by a cell.
    const auto label = [&](const char* key, const char* english) {
        fields->Add(new wxStaticText(this, wxID_ANY, CaseText(key, english)), 0, wxALIGN_CENTER_VERTICAL);
    };
    label("IDS_QRY_NAME", "Name:");
    fields->Add(m_fields.name = new wxTextCtrl(this, 1182), 1, wxEXPAND);
    m_fields.name->SetMaxLength(28);
    label("IDS_QRY_SEX", "Sex:");
    fields->Add(m_fields.sex = new wxChoice(this, 1183), 1, wxEXPAND);
    m_fields.sex->Append(CaseText("IDS_TXT_MALE", "Male"));
    m_fields.sex->Append(CaseText("IDS_TXT_FEMALE", "Female"));
    label("IDS_QRY_CASENO", "Case No.:");
    fields->Add(m_fields.caseNo = new wxTextCtrl(this, 1227), 1, wxEXPAND);
    label("IDS_QRY_SN", "SN:");
    // The two ends of a range share one grid cell through a sizer of their own, which keeps the
    // label and field pairing intact. The age and time ranges do the same.
    auto* sn = new wxBoxSizer(wxHORIZONTAL);
    sn->Add(m_fields.snFrom = new wxTextCtrl(this, 1210, "", wxDefaultPosition, wxSize(80, -1)));
    sn->Add(m_fields.snTo = new wxTextCtrl(this, 1218, "", wxDefaultPosition, wxSize(80, -1)), 0, wxLEFT, 4);
    fields->Add(sn);
    const wxArrayString offices = NonEmptyChoices(context.offices), doctors = NonEmptyChoices(context.physicians);
    label("IDS_QRY_SECTION", "Section:");
    fields->Add(m_fields.office = new wxComboBox(this, 1184, "", wxDefaultPosition, wxDefaultSize, offices), 1,
                wxEXPAND);
    label("IDS_QRY_DOCTOR", "Doctor:");
    fields->Add(m_fields.doctor = new wxComboBox(this, 2299, "", wxDefaultPosition, wxDefaultSize, doctors), 1,
                wxEXPAND);
    // The check box stands in the label cell, so this row needs no call to label.
    fields->Add(m_fields.useAge = new wxCheckBox(this, 1206, CaseText("IDS_QRY_AGE", "Age:")));
    auto* ages = new wxBoxSizer(wxHORIZONTAL);
    ages->Add(m_fields.ageFrom = new wxTextCtrl(this, 1217, "40", wxDefaultPosition, wxSize(50, -1)));
    ages->Add(m_fields.ageTo = new wxTextCtrl(this, 1220, "50", wxDefaultPosition, wxSize(50, -1)), 0, wxLEFT, 4);
    fields->Add(ages);
    fields->Add(m_fields.useTime = new wxCheckBox(this, 1205, CaseText("IDS_QRY_TIME", "Time:")));
    auto* times = new wxBoxSizer(wxHORIZONTAL);
    // The start is the date found for m_oldest. The end picker gets no date and so shows today.
    times->Add(m_fields.timeFrom = new wxDatePickerCtrl(this, 1208, FilterDate(m_oldest)));
    times->Add(m_fields.timeTo = new wxDatePickerCtrl(this, 1209), 0, wxLEFT, 4);
    fields->Add(times);
    label("IDS_QRY_REMARK", "Remark:");
    fields->Add(m_fields.remark = new wxTextCtrl(this, 1219), 1, wxEXPAND);
    m_fields.remark->SetMaxLength(250);
    fields->AddGrowableCol(1);
    auto* middle = new wxBoxSizer(wxVERTICAL);
    middle->Add(fields, 0, wxEXPAND);
    // The doubled ampersand shows as a single one, since a lone "&" would mark a shortcut key. The
    // indexes run from 0 to 3, so selection 3 below is "All".
    const wxString leads[] = {"Wilson", "Frank", "W&&F", CaseText("IDS_TXT_ALL", "All")};
    m_fields.leadStyle = new wxRadioBox(this, wxID_ANY, CaseText("IDS_QRY_LEADSTYLE", "Lead Style"), wxDefaultPosition,
                                        wxDefaultSize, 4, leads);
    m_fields.leadStyle->SetSelection(3);
    middle->Add(m_fields.leadStyle, 0, wxTOP, 6);
    top->Add(middle, 1, wxEXPAND | wxALL, 8);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    const auto button = [&](int id, const char* key, const char* english, auto handler) {
        auto* b = new wxButton(this, id, CaseText(key, english));
        b->Bind(wxEVT_BUTTON, handler);
        buttons->Add(b, 0, wxALL | wxEXPAND, 3);
    };
    // Adding only puts the name in the list and shows a fresh filter that spans from m_oldest to
    // now; no file appears until Save. SetSelection raises no list event, so ShowFilter has to be
    // called here.
    button(2274, "IDS_BTN_ADD", "&Add", [this](wxCommandEvent&) {
        std::string name;
        if (!AskName("", name))
            return;
        m_filters->SetSelection(m_filters->Append(U(name)));
        CaseFilter fresh;
        fresh.timeMin = m_oldest;
        GetLocalTime(fresh.timeMax);
        ShowFilter(fresh);
    });
    button(2272, "IDS_BTN_RENAME", "Re&name", [this](wxCommandEvent&) {
        const std::string old = Selected();
        std::string name;
        if (old.empty()) {
            Message("IDC_SLECECT_ONE", "Select a filter first.");
            return;
        }
        // Confirming the unchanged name counts as nothing to do.
        if (!AskName(old, name) || name == old)
            return;
        // A filter without a file skips the rename on disk and only its list entry changes. With a
        // file, a failed rename returns first, so the list keeps showing the name the file still
        // has.
        if (FilterExists(m_folder, old) && !RenameCaseFilter(m_folder, old, name)) {
            Message("IDC_RENAME_FAIL", "The filter could not be renamed.");
            return;
        }
        m_filters->SetString(m_filters->GetSelection(), U(name));
    });
    button(2275, "IDS_BTN_SAVE", "&Save", [this](wxCommandEvent&) {
        const std::string name = Selected();
        if (name.empty()) {
            Message("IDC_SLECECT_ONE", "Select a filter first.");
            return;
        }
        if (WriteCaseFilter(m_folder, name, CollectFilter()))
            Message("IDC_SAVE_SUCCESS", "Saved.");
        else
            Message("IDC_SAVE_FAIL", "The filter could not be saved.");
    });
    button(2276, "IDS_BTN_DELFILTER", "&Delete", [this](wxCommandEvent&) {
        const std::string name = Selected();
        if (name.empty()) {
            Message("IDC_SLECECT_ONE", "Select a filter first.");
            return;
        }
        // The question is asked only when a file would be lost. An entry that was never saved
        // leaves the list at once.
        if (FilterExists(m_folder, name)) {
            if (wxMessageBox(CaseText("IDS_TXT_LABLETIP", "Delete this filter?"), "Corvella", wxYES_NO, this) != wxYES)
                return;
            DeleteCaseFilter(m_folder, name);
            Message("IDC_DELETELABEL", "Deleted.");
        }
        m_filters->Delete(m_filters->GetSelection());
    });
    // The default is stored as a name, so a filter must have its file before it can be chosen.
    button(2273, "IDS_BTN_SETDEFAULT", "Set &Default", [this](wxCommandEvent&) {
        const std::string name = Selected();
        if (name.empty())
            Message("IDC_SLECECT_ONE", "Select a filter first.");
        else if (!FilterExists(m_folder, name))
            Message("IDC_LABLEUNSAVE", "Save the filter first.");
        else if (WriteDefaultFilterName(m_folder, name))
            Message("IDS_SET_SUCCESS", "Done.");
    });
    button(2277, "IDS_BTN_DELDEFAULT", "Delete Defau&lt", [this](wxCommandEvent&) {
        if (!PathExists(m_folder + kDefaultFilterFile)) {
            Message("IDC_SET_DEFAULT", "There is no default filter.");
            return;
        }
        // The operands run in order: the file is deleted only after a Yes, and "Done." appears
        // only when the deletion succeeded.
        if (wxMessageBox(CaseText("IDS_TXT_DEFAULTTIP", "Remove the default filter?"), "Corvella", wxYES_NO, this) ==
                wxYES &&
            DeleteDefaultFilter(m_folder))
            Message("IDC_DELETEDEFAULTLABEL", "Done.");
    });
    buttons->AddStretchSpacer();
    // This id is not wxID_OK, so the button has to end the dialog itself. It stores nothing: field
    // changes not written with Save are dropped. As the button lambda returns no pointer, the
    // control is looked up by its id below.
    button(2350, "IDS_BTN_OK", "OK", [this](wxCommandEvent&) { EndModal(wxID_OK); });
    // Enter ends the dialog, as OK does.
    if (auto* ok = dynamic_cast<wxButton*>(FindWindow(2350)))
        ok->SetDefault();
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);

    // Runs when the user picks an entry, and replaces whatever the fields held, including unsaved
    // changes.
    m_filters->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        const std::string name = Selected();
        if (!name.empty()) {
            SYSTEMTIME today;
            GetLocalTime(today);
            ShowFilter(ReadCaseFilter(m_folder, name, today));
        }
    });
    m_fields.BindRangeChecks();
    // Both check boxes start unticked, so their range fields start disabled to match.
    for (wxWindow* window :
         std::initializer_list<wxWindow*> {m_fields.ageFrom, m_fields.ageTo, m_fields.timeFrom, m_fields.timeTo})
        window->Disable();
    FillList();
}

void CDlgQuery::FillList()
{
    m_filters->Clear();
    for (const std::string& name : ListCaseFilters(m_folder))
        m_filters->Append(U(name));
}

// An empty result means that nothing is selected, and the button handlers test for that before
// they use the name.
std::string CDlgQuery::Selected() const
{
    const int selection = m_filters->GetSelection();
    return selection == wxNOT_FOUND ? std::string() : S(m_filters->GetString(selection));
}

void CDlgQuery::Message(const char* key, const char* english)
{
    wxMessageBox(CaseText(key, english), "Corvella", wxOK, this);
}

// Only a true result makes name usable. It is overwritten at each OK, so after a refusal followed
// by Cancel it still holds the refused text.
bool CDlgQuery::AskName(const std::string& initial, std::string& name)
{
    for (;;) {
        // The prompt is built anew on each pass and starts from initial again, not from the
        // refused text.
        wxTextEntryDialog ask(this, CaseText("IDD_DIALOG_FILTER_NAME", "Filter name"), "", U(initial));
        ask.SetMaxLength(kFilterNameChars);
        if (ask.ShowModal() != wxID_OK)
            return false;
        // Blanks are trimmed before the check, so " Holter " is tested and returned as "Holter".
        name = TrimBlanks(S(ask.GetValue()));
        switch (CheckFilterName(m_folder, name, initial)) {
        case FilterNameCheck::Ok:
            return true;
        case FilterNameCheck::Empty:
            Message("IDC_LABLE_NAME", "Type a name.");
            break;
        case FilterNameCheck::Invalid:
            Message("IDC_LABLE_BADNAME", "This name cannot name a filter.");
            break;
        case FilterNameCheck::Exists:
            Message("IDC_LABLE_HAVE", "A filter of this name exists.");
            break;
        }
    }
}

void CDlgQuery::ShowFilter(const CaseFilter& filter)
{
    m_fields.Show(filter);
    // Set after Show so that this choice stands. The values 0 and 1 are the list positions of Male
    // and Female; another value, such as -1 or 2, clears the selection.
    m_fields.sex->SetSelection(filter.sex >= 0 && filter.sex <= 1 ? filter.sex : wxNOT_FOUND);
}

CaseFilter CDlgQuery::CollectFilter() const
{
    return m_fields.Collect();
}
