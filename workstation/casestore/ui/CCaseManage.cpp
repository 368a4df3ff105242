/*
 * Runs the case manager dialog: it queries the case database, pages through the result, and starts
 * work on the selected cases. The current query lives in m_query; ShowQuery counts its pages and
 * FillPage reads one page into m_rows and m_rowIds, whose indexes the list rows carry as item
 * data. Most commands that change cases end by running m_query again. Update, backup and restore
 * run on m_worker, one at a time, and reach the window only through CallAfter. The statistic grid
 * takes the list's place until the next FillPage.
 */
#include "workstation/casestore/ui/CCaseManage.h"

#include "platform/AdoDatabase.h"
#include "platform/IniFile.h"
#include "platform/RegistryStore.h"
#include "workstation/casestore/CaseArchiveTransfer.h"
#include "workstation/casestore/CaseCompare.h"
#include "workstation/casestore/CaseDatabaseCheck.h"
#include "workstation/casestore/CaseDeletion.h"
#include "workstation/casestore/CaseFilter.h"
#include "workstation/casestore/CaseMerge.h"
#include "workstation/casestore/CaseModify.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/CaseStatistics.h"
#include "workstation/casestore/ui/CCaseListCtrl.h"
#include "workstation/casestore/ui/CCompareCaseDlg.h"
#include "workstation/casestore/ui/CDlgQuery.h"
#include "workstation/casestore/ui/CPatientEditDlg.h"
#include "workstation/casestore/ui/CQueryBox.h"
#include "workstation/casestore/ui/CaseManagerTexts.h"
#include "workstation/controls/ui/CComboGridCtrl.h"
#include "workstation/controls/ui/CDlgLoding.h"
#include "workstation/core/ui/Choosers.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ui/WindowPlacement.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <future>

namespace {

// Starts above wxID_HIGHEST so that the paging buttons can't collide with the library's own ids.
enum {
    ID_FIRST = wxID_HIGHEST + 1,
    ID_PREVIOUS,
    ID_NEXT,
    ID_LAST,
};

// Reads up to the first NUL byte; wxString::FromUTF8 gives an empty string for bytes that are not
// valid UTF-8.
wxString U(const std::string& text)
{
    return wxString::FromUTF8(text.c_str());
}

std::string S(const wxString& text)
{
    return std::string(text.utf8_str());
}

SYSTEMTIME Now()
{
    SYSTEMTIME now;
    GetLocalTime(now);
    return now;
}

// Title keys of the 25 case fields; 21 to 24 are named after the settings.
const char* const kFieldTitleKeys[21][2] = {
    {"IDS_LIST_ITEM0", "Case ID"},  {"IDS_LIST_ITEM6", "Name"},         {"IDS_LIST_ITEM7", "Sex"},
    {"IDS_LIST_ITEM8", "Birthday"}, {"IDS_LIST_ITEM9", "Age"},          {"IDS_LIST_ITEM10", "Height"},
    {"IDS_LIST_ITEM11", "Weight"},  {"IDS_LIST_ITEM25", "Section"},     {"IDS_LIST_ITEM3", "Clinic No."},
    {"IDS_LIST_ITEM5", "Bed No."},  {"IDS_LIST_ITEM1", "Case No."},     {"IDS_LIST_ITEM4", "In-Hos No."},
    {"IDS_LIST_ITEM12", "ID No."},  {"IDS_LIST_ITEM2", "Medicare No."}, {"IDS_LIST_ITEM13", "Telephone"},
    {"IDS_LIST_ITEM15", "Address"}, {"IDS_LIST_ITEM26", "Doctor"},      {"IDS_LIST_ITEM22", "Physician Telephone"},
    {"IDS_LIST_ITEM17", "Checked"}, {"IDS_LIST_ITEM18", "Lead Style"},  {"IDS_LIST_ITEM24", "Remark"},
};

// The columns of a list without a saved layout: field id and width, wide
// enough for this system's list font.
const int kDefaultColumns[8][2] = {{0, 80}, {1, 100}, {2, 60}, {4, 50}, {18, 95}, {10, 75}, {16, 80}, {20, 330}};

} // namespace

CCaseManage::CCaseManage(wxWindow* parent, const CaseManagerContext& context)
    : wxDialog(parent, wxID_ANY, CaseText("IDS_CASE_MANAGE", "Patient Database"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_context(context), m_db(*context.db)
{
    // Comes first: the page, the texts and the filters below are written into the controls made
    // here.
    BuildControls();
    // Roomy where the screen allows; the layout itself fits 1024x768.
    SizeWithinWorkArea(this, wxSize(1100, 720));
    CentreOnOwner(this);
    // The initial query: the undeleted cases; the page and case last left.
    CASE_QUERY_INFO query;
    query.Flags = CASE_QUERY_DELETED;
    m_query = query;
    // A damaged database is told before its list is trusted.
    m_damage = DamageNow();
    // Deferred to the event loop, so the constructor isn't held up by this message box.
    if (!m_damage.empty())
        CallAfter([this] { TellDamage(); });
    // Also sets m_rowCount, and has to precede the clamp of the remembered page below.
    m_pageCount = CountCasePages(m_db, m_query, m_rowCount, m_selection);
    const std::string settings = m_context.programDir + "Settings.ini";
    // Without a remembered page the last one is opened, since the page count is the default.
    const int lastPage = GetPrivateProfileInt("OPENCASE", "LastPage", m_pageCount, settings);
    // The lower bound drops to 0 for an empty result, because std::clamp needs its bounds in
    // order. With 12 pages a remembered 15 opens page 12 and a 0 opens page 1; with no pages the
    // result is 0.
    FillPage(std::clamp(lastPage, m_pageCount > 0 ? 1 : 0, m_pageCount));
    UpdateTexts();
    // Comes last because a default filter runs its own query and replaces the list filled above.
    RefreshFilters();
}

CCaseManage::~CCaseManage()
{
    // The worker uses this window and its database, and destroying a joinable std::thread ends the
    // program, so closing waits for the job.
    if (m_worker.joinable())
        m_worker.join();
}

wxListCtrl* CCaseManage::GetList() const
{
    return m_list;
}

// Gives the list its 25 titles, 21 translated and 4 from the settings, then restores the stored
// columns or builds the default ones.
void CCaseManage::SetupColumns()
{
    // The position in this vector is the field id, so the key table and the four names after it
    // have to stay in field order.
    std::vector<wxString> titles;
    for (const auto& title : kFieldTitleKeys)
        titles.push_back(CaseText(title[0], title[1]));
    for (int i = 0; i < 4; ++i) {
        // Strips spaces from both ends. A missing name, or one of spaces alone, falls back to
        // "Item1" to "Item4".
        std::string name = i < static_cast<int>(m_context.customNames.size()) ? m_context.customNames[i] : "";
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        titles.push_back(name.empty() ? wxString::Format("Item%d", i + 1) : U(name));
    }
    // Must precede the columns: InsertFieldColumn reads the title when it creates one.
    m_list->SetFieldTitles(titles);
    // The case ID names a row for every command: it stays the first column.
    if (m_list->LoadColumnLayout() < 0 || m_list->GetColumnFields()[0] != 0) {
        // A layout that loaded but doesn't start with field 0 has already put up its columns, so
        // they are taken down before the defaults go in.
        while (m_list->GetColumnCount() > 0)
            m_list->RemoveFieldColumn(0);
        for (int i = 0; i < 8; ++i)
            m_list->InsertFieldColumn(i, kDefaultColumns[i][0], kDefaultColumns[i][1]);
    }
    // New columns have no texts until the page is read again. The refill waits until the header
    // menu's handler has returned, and it shows the last page of the query, not the one being
    // viewed.
    m_list->m_onColumnsChanged = [this] { CallAfter([this] { FillPage(m_pageCount); }); };
}

// Joined without a separator, so programDir has to end in one; the settings path and the filter
// folder rely on the same.
std::string CCaseManage::ArchiveDir() const
{
    return m_context.programDir + "Archive";
}

std::string CCaseManage::FilterFolder() const
{
    return m_context.programDir + "CaseFilter/";
}

// Creates the controls, nests their sizers and binds the events. The order of creation is also the
// tab order, and the list has to exist before SetupColumns fills it.
void CCaseManage::BuildControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Eight columns hold four pairs of label and field per row. The odd ones, with the fields,
    // take the spare width further down.
    auto* fields = new wxFlexGridSizer(0, 8, 4, 6);
    const auto label = [&](const char* key, const char* english) {
        fields->Add(new wxStaticText(this, wxID_ANY, CaseText(key, english)), 0, wxALIGN_CENTER_VERTICAL);
    };
    // Puts both ends of a range into one sizer, so that they fill a single cell of the grid and
    // the pairs after them stay aligned.
    const auto range = [&](wxWindow* from, wxWindow* to) {
        auto* pair = new wxBoxSizer(wxHORIZONTAL);
        pair->Add(from);
        pair->Add(new wxStaticText(this, wxID_ANY, " - "), 0, wxALIGN_CENTER_VERTICAL);
        pair->Add(to);
        fields->Add(pair);
    };
    label("IDS_QRY_NAME", "Name:");
    m_fields.name = new wxTextCtrl(this, 1182);
    m_fields.name->SetMaxLength(28);
    fields->Add(m_fields.name, 1, wxEXPAND);
    label("IDS_QRY_SEX", "Sex:");
    m_fields.sex = new wxChoice(this, 1183);
    m_fields.sex->Append(CaseText("IDS_TXT_MALE", "Male"));
    m_fields.sex->Append(CaseText("IDS_TXT_FEMALE", "Female"));
    m_fields.sex->Append(wxString());
    fields->Add(m_fields.sex, 1, wxEXPAND);
    label("IDS_QRY_SN", "SN:");
    m_fields.snFrom = new wxTextCtrl(this, 1210, "", wxDefaultPosition, wxSize(70, -1));
    m_fields.snTo = new wxTextCtrl(this, 1218, "", wxDefaultPosition, wxSize(70, -1));
    m_fields.snFrom->SetMaxLength(7);
    m_fields.snTo->SetMaxLength(7);
    range(m_fields.snFrom, m_fields.snTo);
    label("IDS_QRY_CASENO", "Case No.:");
    m_fields.caseNo = new wxTextCtrl(this, 1227);
    m_fields.caseNo->SetMaxLength(18);
    fields->Add(m_fields.caseNo, 1, wxEXPAND);

    label("IDS_QRY_SECTION", "Section:");
    const wxArrayString offices = NonEmptyChoices(m_context.offices), doctors = NonEmptyChoices(m_context.physicians);
    m_fields.office = new wxComboBox(this, 1184, "", wxDefaultPosition, wxDefaultSize, offices);
    fields->Add(m_fields.office, 1, wxEXPAND);
    label("IDS_QRY_DOCTOR", "Doctor:");
    m_fields.doctor = new wxComboBox(this, 2299, "", wxDefaultPosition, wxDefaultSize, doctors);
    fields->Add(m_fields.doctor, 1, wxEXPAND);
    m_fields.useAge = new wxCheckBox(this, 1206, CaseText("IDS_QRY_AGE", "Age:"));
    fields->Add(m_fields.useAge, 0, wxALIGN_CENTER_VERTICAL);
    m_fields.ageFrom = new wxTextCtrl(this, 1217, "40", wxDefaultPosition, wxSize(45, -1));
    m_fields.ageTo = new wxTextCtrl(this, 1220, "50", wxDefaultPosition, wxSize(45, -1));
    m_fields.ageFrom->SetMaxLength(3);
    m_fields.ageTo->SetMaxLength(3);
    range(m_fields.ageFrom, m_fields.ageTo);
    m_fields.useTime = new wxCheckBox(this, 1205, CaseText("IDS_QRY_TIME", "Time:"));
    fields->Add(m_fields.useTime, 0, wxALIGN_CENTER_VERTICAL);
    m_fields.timeFrom = new wxDatePickerCtrl(this, 1208);
    m_fields.timeTo = new wxDatePickerCtrl(this, 1209);
    range(m_fields.timeFrom, m_fields.timeTo);

    label("IDS_QRY_REMARK", "Remark:");
    m_fields.remark = new wxTextCtrl(this, 1219);
    m_fields.remark->SetMaxLength(250);
    fields->Add(m_fields.remark, 1, wxEXPAND);
    label("IDS_QRY_LABEL", "Lable:");
    m_label = new wxChoice(this, 2345);
    fields->Add(m_label, 1, wxEXPAND);
    label("IDC_TXT_STATISTIC_ROWS", "Rows:");
    m_statRows = new wxChoice(this, 1185);
    // ShowStatistic and OnExportCsv cast the selected index straight to StatisticRows, so the
    // entries have to keep the order of that enum.
    m_statRows->Append(CaseText("IDC_TXT_STATISTIC_DOCTOR", "Doctor"));
    m_statRows->Append(CaseText("IDC_TXT_STATISTIC_OFFICE", "Section"));
    m_statRows->SetSelection(0);
    fields->Add(m_statRows, 1, wxEXPAND);
    label("IDC_TXT_STATISTIC_COLUMNS", "Columns:");
    m_statColumns = new wxChoice(this, 1186);
    // The index is cast to StatisticColumns in the same way; index 2, Period, is preselected.
    m_statColumns->Append(CaseText("IDC_TXT_STATISTIC_MONTH", "Month"));
    m_statColumns->Append(CaseText("IDC_TXT_STATISTIC_YEAR", "Year"));
    m_statColumns->Append(CaseText("IDC_TXT_STATISTIC_DATA", "Period"));
    m_statColumns->SetSelection(2);
    fields->Add(m_statColumns, 1, wxEXPAND);
    for (int c : {1, 3, 5, 7})
        fields->AddGrowableCol(c);
    top->Add(fields, 0, wxEXPAND | wxALL, 8);

    auto* styles = new wxBoxSizer(wxHORIZONTAL);
    // The doubled ampersand shows as one; a single one would be taken as the mark of a keyboard
    // shortcut.
    const wxString leads[] = {"Wilson", "Frank", "W&&F", CaseText("IDS_TXT_ALL", "All")};
    m_fields.leadStyle = new wxRadioBox(this, wxID_ANY, CaseText("IDS_QRY_LEADSTYLE", "Lead Style"), wxDefaultPosition,
                                        wxDefaultSize, 4, leads);
    // Index 3 is "All". The query gets the bare index, so the order of the labels carries meaning.
    m_fields.leadStyle->SetSelection(3);
    const wxString cases[] = {CaseText("IDS_TXT_UNDELETED", "Undeleted"), CaseText("IDS_TXT_DELETED", "Deleted"),
                              CaseText("IDS_TXT_ALL", "All")};
    m_caseStyle = new wxRadioBox(this, wxID_ANY, CaseText("IDS_QRY_CASESTYLE", "Case Style"), wxDefaultPosition,
                                 wxDefaultSize, 3, cases);
    styles->Add(m_fields.leadStyle, 0, wxRIGHT, 8);
    styles->Add(m_caseStyle, 0, wxRIGHT, 8);
    // Creates a button, binds its handler and adds it to the sizer. In a horizontal row it is
    // centred vertically; in a column it is stretched, so that the buttons there share one width.
    const auto button = [&](wxSizer* sizer, int id, const char* key, const char* english, auto handler) {
        auto* b = new wxButton(this, id, CaseText(key, english));
        b->Bind(wxEVT_BUTTON, handler);
        auto* box = dynamic_cast<wxBoxSizer*>(sizer);
        const bool across = box && box->GetOrientation() == wxHORIZONTAL;
        sizer->Add(b, 0, wxALL | (across ? static_cast<int>(wxALIGN_CENTER_VERTICAL) : static_cast<int>(wxEXPAND)), 3);
        return b;
    };
    // Enter in a query field runs the query.
    button(styles, 1211, "IDS_BTN_RUNQUERY", "&Run Query", [this](wxCommandEvent&) { RunQuery(); })->SetDefault();
    button(styles, 1212, "IDS_BTN_CLEARQUERY", "&Clear Query", [this](wxCommandEvent&) { ClearQuery(); });
    button(styles, 2254, "IDS_BTN_QUERYLABEL", "&Query Lable", [this](wxCommandEvent&) { OnQueryLabel(); });
    top->Add(styles, 0, wxLEFT | wxRIGHT, 8);

    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    auto* listColumn = new wxBoxSizer(wxVERTICAL);
    // The context may bring its own registry store; otherwise the program-wide one is used.
    m_list = new CCaseListCtrl(this, 1207, m_context.registry ? *m_context.registry : CRegistryStore::Instance(),
                               "Favorite\\ListColumn");
    SetupColumns();
    listColumn->Add(m_list, 1, wxEXPAND);
    // Shares the column with the list. Hidden windows take no room in a sizer, so whichever of the
    // two is shown fills the space.
    m_grid = new CComboGridCtrl(this, 2377);
    m_grid->CreateGrid(2, 2);
    m_grid->Hide();
    listColumn->Add(m_grid, 1, wxEXPAND);
    auto* paging = new wxBoxSizer(wxHORIZONTAL);
    m_first = button(paging, ID_FIRST, "IDS_BTN_FIRST", "|<<", [this](wxCommandEvent&) { OnPaging(0); });
    m_previous = button(paging, ID_PREVIOUS, "IDS_BTN_PREV", "<<", [this](wxCommandEvent&) { OnPaging(1); });
    // Without wxTE_PROCESS_ENTER the Enter key would go to the default button and run the query
    // instead of changing the page.
    m_page = new wxTextCtrl(this, 1666, "", wxDefaultPosition, wxSize(60, -1), wxTE_PROCESS_ENTER);
    m_page->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnGoToPage(); });
    paging->Add(m_page, 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    m_pageText = new wxStaticText(this, 2140, "");
    paging->Add(m_pageText, 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    m_next = button(paging, ID_NEXT, "IDS_BTN_NEXT", ">>", [this](wxCommandEvent&) { OnPaging(2); });
    m_last = button(paging, ID_LAST, "IDS_BTN_LAST", "|>>", [this](wxCommandEvent&) { OnPaging(3); });
    m_rowText = new wxStaticText(this, 2144, "");
    paging->Add(m_rowText, 0, wxALL | wxALIGN_CENTER_VERTICAL, 6);
    m_progress = new wxGauge(this, 2141, 100, wxDefaultPosition, wxSize(160, 16));
    m_progress->Hide();
    paging->Add(m_progress, 0, wxALL | wxALIGN_CENTER_VERTICAL, 6);
    listColumn->Add(paging, 0);
    middle->Add(listColumn, 1, wxEXPAND | wxALL, 8);

    auto* commands = new wxBoxSizer(wxVERTICAL);
    // PlaceCommands deals the buttons out over these two sizers; the second stays empty while one
    // column is enough.
    m_commandSizers[0] = commands;
    m_commandSizers[1] = new wxBoxSizer(wxVERTICAL);
    button(commands, 1213, "IDS_BTN_LOAD", "&Load Selected Patient", [this](wxCommandEvent&) {
        if (LoadSelectedCase())
            OnOkClose();
    });
    button(commands, 1215, "IDS_BTN_MODIFY", "&Modify Selected Patient", [this](wxCommandEvent&) { OnModify(); });
    // Buttons in m_workButtons are disabled by SetWorking while the worker runs.
    m_workButtons.push_back(
        button(commands, 1214, "IDS_BTN_DELETE", "&Delete Selected Patient", [this](wxCommandEvent&) { OnDelete(); }));
    button(commands, 1229, "IDS_BTN_RESAMPLE", "&Resample Selected Patient",
           [this](wxCommandEvent&) { ResampleSelectedCase(); });
    m_workButtons.push_back(
        button(commands, 1216, "IDS_BTN_UPDATE", "&Update Database", [this](wxCommandEvent&) { OnUpdateDatabase(); }));
    m_workButtons.push_back(
        button(commands, 2251, "IDS_BTN_BACKUP", "&Backup Case", [this](wxCommandEvent&) { OnBackup(); }));
    m_workButtons.push_back(
        button(commands, 2252, "IDS_BTN_RESUME", "&Resume Case", [this](wxCommandEvent&) { OnRestore(); }));
    button(commands, 1228, "IDS_BTN_STATISTIC", "&Statistic", [this](wxCommandEvent&) { ShowStatistic(); });
    m_exportCsv = button(commands, 2272, "IDS_BTN_EXPORTCSV", "Export CSV", [this](wxCommandEvent&) { OnExportCsv(); });
    m_exportCsv->Hide();
    m_compare = button(commands, 2253, "IDS_BTN_COMPARE", "&Compare Case", [this](wxCommandEvent&) { OnCompare(); });
    m_compare->Disable();
    m_workButtons.push_back(
        button(commands, 2273, "IDS_BTN_IMPORTDB", "Import Cases", [this](wxCommandEvent&) { OnImport(); }));
    // Gathered before the spacer and Exit are added, so each item here is a command button and the
    // cast holds. Their order is the order PlaceCommands uses.
    for (wxSizerItem* item : commands->GetChildren())
        m_commandButtons.push_back(static_cast<wxButton*>(item->GetWindow()));
    commands->AddStretchSpacer();
    // Does nothing while a job runs; the close handler below holds to the same rule.
    m_exit = button(commands, wxID_CANCEL, "IDS_BTN_EXIT", "E&xit", [this](wxCommandEvent&) {
        if (!m_working)
            EndModal(wxID_CANCEL);
    });
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    columns->Add(commands, 0, wxEXPAND);
    columns->Add(m_commandSizers[1], 0, wxEXPAND);
    middle->Add(columns, 0, wxEXPAND | wxALL, 8);
    top->Add(middle, 1, wxEXPAND);
    SetSizer(top);

    // Matches the age and time boxes, which start unticked.
    m_fields.ageFrom->Disable();
    m_fields.ageTo->Disable();
    m_fields.timeFrom->Disable();
    m_fields.timeTo->Disable();
    m_fields.BindRangeChecks();
    // A change of either radio box runs a query at once, built from the two boxes alone; what
    // stands in the other fields is left out.
    const auto restyle = [this](wxCommandEvent&) {
        ShowQuery(BuildStyleQuery(m_fields.leadStyle->GetSelection(), m_caseStyle->GetSelection()));
    };
    m_fields.leadStyle->Bind(wxEVT_RADIOBOX, restyle);
    m_caseStyle->Bind(wxEVT_RADIOBOX, restyle);
    m_label->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelectLabel(); });
    // Selecting and deselecting arrive as separate events, and either can change whether a
    // comparison is possible.
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { OnListSelection(); });
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { OnListSelection(); });
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
        if (LoadSelectedCase())
            OnOkClose();
    });
    // Closing is refused while a job runs, unless the system doesn't allow a veto; then the
    // destructor waits for the worker.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (m_working && event.CanVeto()) {
            event.Veto();
            return;
        }
        EndModal(wxID_CANCEL);
    });
    // Keeps the Esc key from pressing the button with wxID_CANCEL.
    SetEscapeId(wxID_NONE);
}

// Chooses between one and two columns of command buttons each time the window is laid out, then
// lets wxDialog place everything. It can be called before the controls exist, hence the test for
// the sizer and for m_exit, which is created last of the buttons.
bool CCaseManage::Layout()
{
    // Two columns only where one does not fit: the case list keeps its
    // width on a screen that has the room.
    if (GetSizer() != nullptr && m_exit != nullptr) {
        const int height = GetClientSize().y;
        int columns = 1;
        // The height is measured with one column, so a window made taller goes back from two. If
        // one column needs 760 pixels and the client area has 720, the buttons are split.
        if (m_commandColumns != 1)
            PlaceCommands(1);
        if (GetSizer()->CalcMin().y > height)
            columns = 2;
        if (columns != 1)
            PlaceCommands(columns);
        m_commandColumns = columns;
    }
    return wxDialog::Layout();
}

// Empties both sizers and deals the buttons out again in their fixed order. Clear(false) drops the
// sizer items but keeps the windows, which is what lets the buttons be added anew.
void CCaseManage::PlaceCommands(int columns)
{
    for (wxSizer* column : m_commandSizers)
        column->Clear(false);
    // The first column takes the larger half of the buttons shown (a hidden
    // one takes no room where it stands); Exit stands at the foot of the
    // last.
    size_t shown = 0;
    for (wxButton* button : m_commandButtons)
        shown += button->IsShown() ? 1 : 0;
    // Rounds up for two columns: 11 shown buttons give 6 and 5, 10 give 5 and 5.
    const size_t first = columns == 1 ? shown : (shown + 1) / 2;
    size_t placed = 0;
    // Only shown buttons advance the count, so a hidden one goes where its neighbours stand and
    // doesn't shift the split.
    for (wxButton* button : m_commandButtons) {
        m_commandSizers[placed < first ? 0 : 1]->Add(button, 0, wxALL | wxEXPAND, 3);
        placed += button->IsShown() ? 1 : 0;
    }
    wxSizer* last = m_commandSizers[columns == 1 ? 0 : 1];
    last->AddStretchSpacer();
    last->Add(m_exit, 0, wxALL | wxEXPAND, 3);
}

// Makes the query the current one and shows its last page. Commands that changed cases call it
// with m_query itself to read the list again.
void CCaseManage::ShowQuery(const CASE_QUERY_INFO& query)
{
    m_query = query;
    m_pageCount = CountCasePages(m_db, m_query, m_rowCount, m_selection);
    FillPage(m_pageCount);
    UpdateTexts();
}

// Reads one page of m_query and rebuilds the list from it. It also ends the statistic view, and it
// sets the paging buttons from m_pageCount, so the caller has to count the pages first.
void CCaseManage::FillPage(int page)
{
    m_grid->Hide();
    m_exportCsv->Hide();
    m_list->Show();
    Layout();
    m_curPage = page;
    m_list->DeleteAllItems();
    m_rows.clear();
    // Each record needs its row id at the same index, since deletion picks rows by it. If the read
    // fails or the two lengths differ, both are emptied and the page becomes 0.
    if (!ReadCasePage(m_db, m_query, page, m_rows, Now(), m_selection, {}, &m_rowIds) ||
        m_rowIds.size() != m_rows.size()) {
        m_rows.clear();
        m_rowIds.clear();
        m_curPage = 0;
    }
    CaseListWords words;
    words.male = S(CaseText("IDS_TXT_MALE", "Male"));
    words.female = S(CaseText("IDS_TXT_FEMALE", "Female"));
    words.years = S(CaseText("IDS_TXT_380", "Y"));
    words.days = S(CaseText("IDS_TXT_382", "D"));
    words.showAgeDays = m_context.showAgeDays;
    // The case open in the program, if there is one, is looked for on this page so that it can be
    // scrolled into view.
    const std::string find = m_context.currentCase ? m_context.currentCase->CaseID : std::string();
    long found = -1;
    // The new rows come in the query's order, so an arrow from an earlier sort would be wrong.
    m_list->ClearSortMarks();
    const auto& fields = m_list->GetColumnFields();
    const int columns = m_list->GetColumnFieldCount();
    for (size_t r = 0; r < m_rows.size(); ++r) {
        // Creates the row with its first column, which SetupColumns keeps as the case ID; the loop
        // below adds the other columns.
        const long row = m_list->InsertItem(static_cast<long>(r), U(CaseFieldText(m_rows[r], fields[0], words)));
        // The index into m_rows and m_rowIds travels with the row when the list is sorted.
        m_list->SetItemData(row, static_cast<long>(r));
        for (int c = 1; c < columns; ++c)
            m_list->SetItem(row, c, U(CaseFieldText(m_rows[r], fields[c], words)));
        if (m_rows[r].CaseBeDelete)
            m_list->SetItemTextColour(row, wxColour(160, 160, 160));
        if (m_rows[r].CaseID == find)
            found = row;
    }
    // Until a case is loaded, the last record of the page stands as m_case, and RememberPosition
    // writes its ID as LastID. An empty page leaves m_case as it was.
    if (!m_rows.empty())
        m_case = m_rows.back();
    // ChangeValue sets the text without sending a text event.
    m_page->ChangeValue(wxString::Format("%d", m_curPage));
    // Shows the open case if it is on this page, otherwise the last row.
    if (m_list->GetItemCount() > 0)
        m_list->EnsureVisible(found >= 0 ? found : m_list->GetItemCount() - 1);
    const PagingButtons buttons = PagingButtonState(m_pageCount, m_curPage);
    m_first->Enable(buttons.first);
    m_previous->Enable(buttons.previous);
    m_next->Enable(buttons.next);
    m_last->Enable(buttons.last);
    // The rebuilt list has no selection, so there is nothing to compare yet.
    m_compare->Disable();
}

void CCaseManage::UpdateTexts()
{
    m_pageText->SetLabel(wxString::Format("/%d", m_pageCount) + CaseText("IDS_TXT_369", " pages"));
    m_rowText->SetLabel(CaseText("IDS_TXT_367", "Total ") +
                        wxString::Format("%lld", static_cast<long long>(m_rowCount)) +
                        CaseText("IDS_TXT_368", " cases"));
    Layout();
}

// The number comes from the button bindings, 0 to 3 for first, previous, next and last, and is
// cast to PageMove, so the two have to keep the same order.
void CCaseManage::OnPaging(int move)
{
    FillPage(MovePage(m_curPage, m_pageCount, static_cast<PageMove>(move), m_pageCount));
}

void CCaseManage::OnGoToPage()
{
    // Counted again because cases may have come or gone since the page was shown; the typed number
    // is checked against the fresh count.
    m_pageCount = CountCasePages(m_db, m_query, m_rowCount, m_selection);
    long page = -1;
    if (!m_page->GetValue().ToLong(&page) || !IsValidTypedPage(static_cast<int>(page), m_pageCount)) {
        wxMessageBox(CaseText("IDS_TXT_364", "There is no such page."), CaseText("IDS_TXT_052", "Corvella"), wxOK,
                     this);
        // Puts the page still shown back into the box.
        m_page->ChangeValue(wxString::Format("%d", m_curPage));
        return;
    }
    FillPage(static_cast<int>(page));
}

// Copies the controls into a plain structure for BuildFieldsQuery. Ages and serial numbers stay
// text here, and the choices are passed as indexes, with -1 for no selection.
CaseQueryFields CCaseManage::ReadFields() const
{
    CaseQueryFields fields;
    fields.snFrom = S(m_fields.snFrom->GetValue());
    fields.snTo = S(m_fields.snTo->GetValue());
    fields.name = S(m_fields.name->GetValue());
    fields.remark = S(m_fields.remark->GetValue());
    fields.caseNo = S(m_fields.caseNo->GetValue());
    fields.leadStyle = m_fields.leadStyle->GetSelection();
    fields.caseStyle = m_caseStyle->GetSelection();
    fields.sex = m_fields.sex->GetSelection();
    fields.office = S(m_fields.office->GetValue());
    fields.physician = S(m_fields.doctor->GetValue());
    fields.useAge = m_fields.useAge->GetValue();
    fields.ageFrom = S(m_fields.ageFrom->GetValue());
    fields.ageTo = S(m_fields.ageTo->GetValue());
    fields.useTime = m_fields.useTime->GetValue();
    fields.timeFrom = FilterDay(m_fields.timeFrom->GetValue());
    fields.timeTo = FilterDay(m_fields.timeTo->GetValue());
    return fields;
}

void CCaseManage::RunQuery()
{
    // If no query can be built from the fields, the current query and its list stay.
    CASE_QUERY_INFO query;
    if (BuildFieldsQuery(m_db, ReadFields(), query))
        ShowQuery(query);
    // What a damaged database's list shows may lack or misplace cases.
    TellDamage();
}

// Returns what is wrong with the database, or an empty string if nothing was found. A check that
// fails itself also gives a text, so callers treat an unreadable database like a damaged one.
std::string CCaseManage::DamageNow()
{
    const HiddenDamage damage = FindHiddenDamage(m_db);
    if (damage.Any())
        return DescribeHiddenDamage(damage);
    return damage.error.empty() ? std::string() : "it cannot be checked: " + damage.error;
}

// Tells the result stored by the last DamageNow call and does not check again; an empty m_damage
// shows nothing.
void CCaseManage::TellDamage()
{
    if (m_damage.empty())
        return;
    wxString text = CaseText("IDS_TXT_DB_DAMAGED_LIST",
                             "The case database is damaged (%s). The list may lack cases or show them wrongly, and "
                             "no case is deleted, until a start of the program mends the database or a database "
                             "backup is restored.");
    // Only the first "%s" is replaced, and the text isn't used as a format, so percent signs in
    // the damage description show as they are.
    text.Replace("%s", U(m_damage), false);
    wxMessageBox(text, CaseText("IDS_TXT_052", "Corvella"), wxOK | wxICON_WARNING, this);
}

// Resets the fields, the label and the statistic choices, then shows the undeleted cases, the
// query the window opens with.
void CCaseManage::ClearQuery()
{
    ClearFields();
    // Unticking a box from code sends no event, so the range fields have to be disabled here.
    for (wxWindow* window :
         std::initializer_list<wxWindow*> {m_fields.ageFrom, m_fields.ageTo, m_fields.timeFrom, m_fields.timeTo})
        window->Disable();
    m_fields.sex->SetSelection(wxNOT_FOUND);
    m_label->SetSelection(wxNOT_FOUND);
    m_fields.office->SetValue("");
    m_fields.doctor->SetValue("");
    m_statColumns->SetSelection(2);
    m_statRows->SetSelection(0);
    CASE_QUERY_INFO query;
    query.Flags = CASE_QUERY_DELETED;
    ShowQuery(query);
}

// Gives the row id and case ID of each selected row, found through the item data and not the
// position on screen. After a sort the top row may carry 7, and then m_rows[7] is meant. Data
// beyond either vector is skipped.
std::vector<ChosenCaseRow> CCaseManage::SelectedRows() const
{
    std::vector<ChosenCaseRow> rows;
    for (long item = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item >= 0;
         item = m_list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        const auto record = static_cast<size_t>(m_list->GetItemData(item));
        if (record < m_rows.size() && record < m_rowIds.size())
            rows.push_back({m_rowIds[record], m_rows[record].CaseID});
    }
    return rows;
}

// Takes the IDs from the text of the first column, in the order shown. This relies on the case ID
// staying there, which SetupColumns enforces and IsFixedField protects from the column chooser.
std::vector<std::string> CCaseManage::SelectedIds() const
{
    std::vector<std::string> ids;
    for (long item = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item >= 0;
         item = m_list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        ids.push_back(S(m_list->GetItemText(item, 0)));
    return ids;
}

// Adds to the selection; rows selected before stay selected.
void CCaseManage::SelectRows(const std::vector<int>& rows)
{
    for (int row : rows)
        m_list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    OnListSelection();
}

// Reads the first selected case afresh from the database, so changes since the page was filled are
// seen. Further selected rows are ignored. With nothing selected it shows the caller's message and
// returns false. It can also return true with no rows, if the case is gone, so callers test for
// that.
bool CCaseManage::ReadFirstSelected(const char* key, const char* english, std::vector<CASE_INFO>& rows)
{
    const std::vector<std::string> ids = SelectedIds();
    if (ids.empty()) {
        wxMessageBox(CaseText(key, english), CaseText("IDS_TXT_052", "Corvella"), wxOK, this);
        return false;
    }
    CASE_QUERY_INFO one;
    // Equal ends of the range match this one ID.
    one.Flags = CASE_QUERY_CASEID;
    one.CaseIdFrom = one.CaseIdTo = ids.front();
    return ReadCasePage(m_db, one, 1, rows, Now());
}

void CCaseManage::CopyToCurrentCase()
{
    if (m_context.currentCase) {
        // Takes the signature path if the context has no place for it; it is then dropped.
        std::string sign;
        CopyCaseInfoFields(*m_context.currentCase, m_case, m_context.programDir,
                           m_context.doctorSignPath ? *m_context.doctorSignPath : sign);
    }
}

// Copies the first selected case into the program's current case. A deleted case is refused with a
// message, and the current case then stays untouched.
bool CCaseManage::LoadSelectedCase()
{
    std::vector<CASE_INFO> rows;
    if (!ReadFirstSelected("IDS_TXT_247", "Select a case first.", rows) || rows.empty())
        return false;
    m_case = rows.front();
    if (m_case.CaseBeDelete) {
        wxMessageBox(CaseText("IDS_TXT_248", "A deleted case cannot be loaded."), CaseText("IDS_TXT_052", "Corvella"),
                     wxOK, this);
        return false;
    }
    CopyToCurrentCase();
    return true;
}

// Stores the case and page for the next opening, where the constructor reads LastPage back. The
// page is taken from the text box and written only if it is valid for a fresh count; otherwise the
// earlier value stays.
void CCaseManage::RememberPosition()
{
    const std::string settings = m_context.programDir + "Settings.ini";
    WritePrivateProfileString("OPENCASE", "LastID", m_case.CaseID, settings);
    long page = -1;
    int64_t rows = 0;
    const int pages = CountCasePages(m_db, m_query, rows, m_selection);
    if (m_page->GetValue().ToLong(&page) && IsValidTypedPage(static_cast<int>(page), pages))
        WritePrivateProfileString("OPENCASE", "LastPage", std::to_string(page), settings);
}

void CCaseManage::OnOkClose()
{
    RememberPosition();
    EndModal(wxID_OK);
}

void CCaseManage::OnDelete()
{
    DeleteSelected();
}

// Marks the selected cases as deleted after four hurdles: a selection, no case held by an open
// window, an undamaged database, and the user's consent. The first one that fails ends the command
// before anything is changed.
void CCaseManage::DeleteSelected()
{
    const std::vector<ChosenCaseRow> rows = SelectedRows();
    if (rows.empty()) {
        wxMessageBox(CaseText("IDS_TXT_249", "Select the cases to delete."), CaseText("IDS_TXT_052", "Corvella"), wxOK,
                     this);
        return;
    }
    // A case a window shows keeps its folder while the window is open.
    for (const ChosenCaseRow& row : rows) {
        // An empty answer means that no window holds the case. One held case stops the whole
        // command, not just its own row.
        const std::string window = m_context.windowHolding ? m_context.windowHolding(row.caseId) : std::string();
        if (window.empty())
            continue;
        wxString text = CaseText("IDS_TXT_CASEHELD", "Case %s is open in the window \"%s\" and is not deleted.");
        // Each call fills the first "%s" still left, so the case ID has to go in before the
        // window's name.
        text.Replace("%s", U(row.caseId), false);
        text.Replace("%s", U(window), false);
        wxMessageBox(text, CaseText("IDS_TXT_052", "Corvella"), wxOK | wxICON_INFORMATION, this);
        return;
    }
    // A damaged database may list the chosen row under a number it does not
    // hold, or two rows under one number and folder: nothing is deleted.
    m_damage = DamageNow();
    if (!m_damage.empty()) {
        TellDamage();
        return;
    }
    if (wxMessageBox(CaseText("IDS_TXT_250", "Delete the selected cases?"), CaseText("IDS_TXT_251", "Delete"),
                     wxOK | wxCANCEL | wxICON_WARNING, this) != wxOK)
        return;
    SoftDeleteResult result;
    // Passes row ids as well as case IDs, so each chosen row is named by itself. The outcome comes
    // back in three lists: marked, already deleted and refused.
    SoftDeleteRows(m_db, rows, ArchiveDir(), result);
    for (const std::string& id : result.alreadyDeleted)
        wxMessageBox(U(id) + CaseText("IDS_TXT_363", " has been deleted already."), CaseText("IDS_TXT_052", "Corvella"),
                     wxOK, this);
    if (!result.refused.empty()) {
        wxString text = CaseText("IDS_TXT_DELETE_REFUSED", "These cases are not deleted:");
        for (const std::string& why : result.refused)
            text += "\n" + U(why);
        wxMessageBox(text, CaseText("IDS_TXT_052", "Corvella"), wxOK | wxICON_WARNING, this);
    }
    // The list is read again only if a case was marked; otherwise the page and the selection stay.
    if (!result.marked.empty())
        ShowQuery(m_query);
}

// Switches the window between idle and busy. It touches controls, so the worker calls it only
// through CallAfter. The gauge goes back to 0 both ways, ready for the next job.
void CCaseManage::SetWorking(bool working)
{
    m_working = working;
    for (wxButton* button : m_workButtons)
        button->Enable(!working);
    m_progress->SetValue(0);
    m_progress->Show(working);
    Layout();
}

// Runs UpdateCaseMarks over the Archive folder on the worker, then shows the list again.
void CCaseManage::OnUpdateDatabase()
{
    if (m_working)
        return;
    // A finished thread stays joinable until it is joined, and assigning to a joinable std::thread
    // ends the program. The wait is short, as m_working is cleared only by the job's last step.
    if (m_worker.joinable())
        m_worker.join();
    SetWorking(true);
    m_worker = std::thread([this] {
        int marked = 0;
        const UpdateMarksResult result = UpdateCaseMarks(
            m_db, ArchiveDir(),
            [this](int done, int total) {
                const int percent = ProgressPercent(done, total);
                // Controls belong to the main thread, so the worker only posts the number.
                CallAfter([this, percent] { m_progress->SetValue(percent); });
            },
            marked);
        // Posted after the progress calls and handled in that order, so no late progress value
        // follows the end of the job. The list is read again whatever the result.
        CallAfter([this, result] {
            SetWorking(false);
            if (result == UpdateMarksResult::ArchiveMissing)
                wxMessageBox(
                    CaseText("IDS_TXT_ARCHIVEMISSING", "The Archive folder is missing or empty; no case was changed."),
                    CaseText("IDS_TXT_052", "Corvella"), wxOK | wxICON_WARNING, this);
            ShowQuery(m_query);
        });
    });
}

void CCaseManage::OnBackup()
{
    const std::vector<std::string> ids = SelectedIds();
    if (ids.empty()) {
        wxMessageBox(CaseText("IDS_TXT_NOTSELTOBACK", "Select the cases to back up."),
                     CaseText("IDS_TXT_052", "Corvella"), wxOK, this);
        return;
    }
    // Looks the selected IDs up in the current page, where the selection was made. A single
    // deleted case stops the whole backup before a folder is asked for.
    for (const CASE_INFO& row : m_rows)
        for (const std::string& id : ids)
            if (row.CaseID == id && row.CaseBeDelete) {
                wxMessageBox(CaseText("IDS_TXT_CANBAKEUPDEL", "Deleted cases cannot be backed up."),
                             CaseText("IDS_TXT_052", "Corvella"), wxOK, this);
                return;
            }
    wxDirDialog chooser(this, CaseText("IDS_TXT_BACKUPFOLDER", "Backup folder"));
    PrepareChooser(chooser);
    if (m_working || chooser.ShowModal() != wxID_OK)
        return;
    BackupCases(ids, S(chooser.GetPath()));
}

// Writes one archive per case on the worker. A case that fails is noted and the loop goes on with
// the next, so one bad case doesn't cost the others.
void CCaseManage::BackupCases(const std::vector<std::string>& ids, const std::string& folder)
{
    if (m_working)
        return;
    if (m_worker.joinable())
        m_worker.join();
    SetWorking(true);
    // The IDs and the folder are captured by value, because the thread runs on after this method
    // has returned.
    m_worker = std::thread([this, ids, folder] {
        int written = 0;
        std::vector<std::string> failures; // "<case ID>: why"
        // Done once, before the first archive is written.
        RemoveStaleBackupFiles(folder);
        for (size_t i = 0; i < ids.size(); ++i) {
            std::string why;
            const CaseBackupResult result = BackupCaseArchive(m_db, ids[i], ArchiveDir(), folder, &why);
            // Adds 1 for a written case. Results other than Written and Failed count in neither
            // number.
            written += result == CaseBackupResult::Written;
            if (result == CaseBackupResult::Failed)
                failures.push_back(ids[i] + ": " + why);
            const int percent = ProgressPercent(static_cast<int64_t>(i + 1), static_cast<int64_t>(ids.size()));
            CallAfter([this, percent] { m_progress->SetValue(percent); });
        }
        CallAfter([this, written, failures] {
            SetWorking(false);
            const int failed = static_cast<int>(failures.size());
            // The end message tells what was written, never success for
            // nothing, and why each case was not.
            if (failed > 0 || written == 0) {
                // Shows the written cases against those tried: 3 written and 2 failed give "(3 /
                // 5)", followed by one line for each failure.
                wxString text = CaseText("IDS_TXT_BACKUPFAIL", "Some cases could not be backed up.") +
                                wxString::Format(" (%d / %d)", written, written + failed);
                for (const std::string& failure : failures)
                    text += "\n" + U(failure);
                wxMessageBox(text, CaseText("IDS_TXT_052", "Corvella"), wxOK | wxICON_WARNING, this);
            } else {
                wxMessageBox(CaseText("IDS_TXT_376", "Backup finished.") + wxString::Format(" (%d)", written),
                             "Corvella", wxOK | wxICON_INFORMATION, this);
            }
        });
    });
}

// Asks for the archives and passes their paths on. The test for a running job comes before the
// chooser, so the user isn't asked in vain.
void CCaseManage::OnRestore()
{
    if (m_working)
        return;
    wxFileDialog chooser(this, CaseText("IDS_TXT_RESTOREFILES", "Case archives"), "", "", "Chart Files (*.ctb)|*.ctb",
                         wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
    PrepareChooser(chooser);
    if (chooser.ShowModal() != wxID_OK)
        return;
    wxArrayString chosen;
    chooser.GetPaths(chosen);
    std::vector<std::string> paths;
    for (const wxString& path : chosen)
        paths.push_back(S(path));
    RestoreArchives(paths);
}

// Restores the archives one after another on the worker, asking the user through the main thread
// where a question comes up. Failures are gathered and told together at the end.
void CCaseManage::RestoreArchives(const std::vector<std::string>& paths)
{
    if (m_working)
        return;
    if (m_worker.joinable())
        m_worker.join();
    SetWorking(true);
    m_worker = std::thread([this, paths] {
        // Declared outside the loop and passed to each restore, so an answer meant for all
        // archives can hold for the later ones.
        OverwriteMemory memory;
        int restored = 0;
        std::vector<std::string> refused; // "<archive>: <why>"
        for (size_t i = 0; i < paths.size(); ++i) {
            // The question is a window: the worker waits for its answer.
            const auto ask = [this](const std::string& id, const std::string& name) {
                // Shared because std::promise can't be copied while the posted function must be,
                // and because the promise has to live until the box has been answered.
                auto promise = std::make_shared<std::promise<OverwriteAnswer>>();
                std::future<OverwriteAnswer> answer = promise->get_future();
                // The box opens on the main thread while the worker blocks in get() below. That
                // works only as long as the main thread keeps handling events and doesn't wait for
                // the worker meanwhile.
                CallAfter([this, promise, id, name] {
                    CQueryBox box(id, name, this);
                    switch (box.ShowModal()) {
                    case CQueryBox::kYes:
                        promise->set_value(OverwriteAnswer::Yes);
                        break;
                    case CQueryBox::kNo:
                        promise->set_value(OverwriteAnswer::No);
                        break;
                    case CQueryBox::kYesAll:
                        promise->set_value(OverwriteAnswer::YesToAll);
                        break;
                    case CQueryBox::kNoAll:
                        promise->set_value(OverwriteAnswer::NoToAll);
                        break;
                    // Any other way out of the box counts as Cancel. Each branch has to set a
                    // value, or the worker would wait forever.
                    default:
                        promise->set_value(OverwriteAnswer::Cancel);
                        break;
                    }
                });
                return answer.get();
            };
            std::string why;
            const CaseRestoreResult result =
                RestoreCaseArchive(m_db, paths[i], ArchiveDir(), memory, ask, nullptr, &why);
            restored += result == CaseRestoreResult::Restored;
            // A cancelled restore is the user's choice, so it isn't listed among the failures.
            if (result == CaseRestoreResult::Refused || result == CaseRestoreResult::Failed)
                refused.push_back(paths[i] + ": " + why);
            const int percent = ProgressPercent(static_cast<int64_t>(i + 1), static_cast<int64_t>(paths.size()));
            CallAfter([this, percent] { m_progress->SetValue(percent); });
            // Cancel leaves the remaining archives alone; those restored before it stay and are
            // counted.
            if (result == CaseRestoreResult::Cancelled)
                break;
        }
        CallAfter([this, restored, refused] {
            SetWorking(false);
            if (!refused.empty()) {
                wxString text =
                    CaseText("IDS_TXT_RESTOREREFUSED", "Some archives were damaged or could not be restored.");
                for (const std::string& line : refused)
                    text += "\n\n" + U(line);
                wxMessageBox(text, CaseText("IDS_TXT_052", "Corvella"), wxOK | wxICON_WARNING, this);
            }
            // With nothing restored the list is left as it stands.
            if (restored > 0)
                ShowQuery(m_query);
        });
    });
}

// Counts the cases of the current query into a cross table and shows it in place of the list.
// Fields changed since the last query have no effect on it; only the two statistic choices are
// read here.
void CCaseManage::ShowStatistic()
{
    CaseCrossTable table;
    // No selection is -1, which max turns into the first choice before the cast.
    if (!BuildCaseCrossTable(m_db, m_query, static_cast<StatisticRows>(std::max(0, m_statRows->GetSelection())),
                             static_cast<StatisticColumns>(std::max(0, m_statColumns->GetSelection())), table))
        return;
    const int rows = static_cast<int>(table.rowLabels.size()), columns = static_cast<int>(table.columnLabels.size());
    // The grid is taken down to no rows and columns first, so nothing of an earlier, larger table
    // stays behind.
    m_grid->ClearGrid();
    if (m_grid->GetNumberRows() > 0)
        m_grid->DeleteRows(0, m_grid->GetNumberRows());
    if (m_grid->GetNumberCols() > 0)
        m_grid->DeleteCols(0, m_grid->GetNumberCols());
    // One row and one column more than the table for the totals: 3 doctors over 4 months make a
    // grid of 4 by 5.
    m_grid->AppendRows(rows + 1);
    m_grid->AppendCols(columns + 1);
    const wxString total = CaseText("IDC_TXT_STATISTIC_TOTAL", "Total");
    for (int c = 0; c < columns; ++c)
        m_grid->SetColLabelValue(c, U(table.columnLabels[c]));
    m_grid->SetColLabelValue(columns, total);
    for (int r = 0; r < rows; ++r)
        m_grid->SetRowLabelValue(r, table.rowLabels[r].empty() ? CaseText("IDC_TXT_STATISTIC_OTHER", "Other")
                                                               : U(table.rowLabels[r]));
    m_grid->SetRowLabelValue(rows, total);
    m_grid->SetRowLabelSize(120);
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c) {
            int value = 0;
            // The position decides the source. With 3 rows and 4 columns, cell (1, 2) is a count,
            // (1, 4) the total of row 1, (3, 2) the total of column 2, and (3, 4) the grand total.
            if (r < rows && c < columns)
                value = table.counts[r][c];
            else if (r < rows)
                value = table.RowTotal(r);
            else if (c < columns)
                value = table.ColumnTotal(c);
            else
                value = table.GrandTotal();
            m_grid->SetCellValue(r, c, wxString::Format("%d", value));
            m_grid->SetCellAlignment(r, c, wxALIGN_CENTRE, wxALIGN_CENTRE);
            m_grid->SetReadOnly(r, c);
            if (r == rows && c == columns)
                m_grid->SetCellBackgroundColour(r, c, wxColour(255, 200, 200));
            else if (r == rows || c == columns)
                m_grid->SetCellBackgroundColour(r, c, wxColour(255, 240, 240));
        }
    for (int c = 0; c <= columns; ++c)
        m_grid->SetColSize(
            c, static_cast<StatisticColumns>(m_statColumns->GetSelection()) == StatisticColumns::Period && c == 0 ? 160
                                                                                                                  : 80);
    // FillPage undoes this swap and sets the paging buttons again.
    m_list->Hide();
    m_grid->Show();
    m_exportCsv->Show();
    for (wxWindow* window : std::initializer_list<wxWindow*> {m_first, m_previous, m_next, m_last, m_page})
        window->Disable();
    Layout();
}

// Writes the statistic of the current query to a new CSV file. The table is built again from the
// database and not read from the grid, so it follows the choices of rows and columns as they stand
// now.
void CCaseManage::OnExportCsv()
{
    std::string folder = m_context.exportFolder.empty() ? m_context.programDir + "Export" : m_context.exportFolder;
    // The path below adds its own slash.
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    MakeDirectoryPath(folder);
    SYSTEMTIME now = Now();
    char name[64];
    // Year to milliseconds with leading zeros makes 17 digits, so the names sort by time, and two
    // exports collide only within the same millisecond.
    std::snprintf(name, sizeof name, "%04d%02d%02d%02d%02d%02d%03d.csv", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond, now.wMilliseconds);
    const std::string path = folder + "/" + name;
    CaseCrossTable table;
    if (!BuildCaseCrossTable(m_db, m_query, static_cast<StatisticRows>(std::max(0, m_statRows->GetSelection())),
                             static_cast<StatisticColumns>(std::max(0, m_statColumns->GetSelection())), table)) {
        wxMessageBox(CaseText("IDC_FILE_EXPORT_FAIL", "Export failed."), CaseText("IDS_TXT_052", "Corvella"),
                     wxOK | wxICON_ERROR, this);
        return;
    }
    std::string error;
    if (!AppendStatisticCsv(path,
                            FormatStatisticCsv(table, S(CaseText("IDC_TXT_STATISTIC_TOTAL", "Total")),
                                               S(CaseText("IDC_TXT_STATISTIC_OTHER", "Other"))),
                            error)) {
        wxMessageBox(U(error), CaseText("IDS_TXT_052", "Corvella"), wxOK | wxICON_ERROR, this);
        return;
    }
    wxMessageBox(U(path) + "  " + CaseText("IDC_FILE_EXPORT_OK", "exported."), CaseText("IDS_TXT_052", "Corvella"),
                 wxOK, this);
}

// Fills the label choice from the filter folder, with an empty entry at the end. If a default
// filter is set, it is also loaded and run, which replaces the list; without one the fields and
// the list stay as they are.
void CCaseManage::RefreshFilters()
{
    m_label->Clear();
    for (const std::string& name : ListCaseFilters(FilterFolder()))
        m_label->Append(U(name));
    m_label->Append(wxString());
    const std::string name = ReadDefaultFilterName(FilterFolder());
    if (name.empty())
        return;
    // Selecting from code sends no event, so OnSelectLabel doesn't run and the filter is loaded
    // explicitly.
    m_label->SetStringSelection(U(name));
    LoadFilter(name);
    RunQuery();
}

// Puts a stored filter into the fields and does not run it; the list changes only with the next
// query.
void CCaseManage::LoadFilter(const std::string& name)
{
    const CaseFilter filter = ReadCaseFilter(FilterFolder(), name, Now());
    m_fields.Show(filter);
    // The third sex choice is the empty one.
    m_fields.sex->SetSelection(filter.sex >= 0 ? filter.sex : wxNOT_FOUND);
}

// Resets the texts, both radio boxes and the two range ticks. Sex, section and doctor are left
// alone; ClearQuery resets those itself.
void CCaseManage::ClearFields()
{
    for (wxTextCtrl* text : {m_fields.snFrom, m_fields.snTo, m_fields.name, m_fields.remark, m_fields.caseNo})
        text->ChangeValue("");
    m_fields.leadStyle->SetSelection(3);
    m_caseStyle->SetSelection(0);
    m_fields.useAge->SetValue(false);
    m_fields.useTime->SetValue(false);
}

// Choosing a label only prepares the fields, and the user still has to run the query. The empty
// entry clears them instead.
void CCaseManage::OnSelectLabel()
{
    const int selection = m_label->GetSelection();
    if (selection == wxNOT_FOUND)
        return;
    const std::string name = S(m_label->GetString(selection));
    if (name.empty()) {
        ClearFields();
        return;
    }
    LoadFilter(name);
}

// The dialog works on the same filters, so they are listed again afterwards, whichever way it was
// closed. A default filter is then run as well.
void CCaseManage::OnQueryLabel()
{
    CDlgQuery dialog(this, m_db, m_context);
    dialog.ShowModal();
    RefreshFilters();
}

// Enables Compare if the selected cases can be loaded and their number is one that can be
// compared. The size test comes first, so selecting a single row doesn't load anything.
void CCaseManage::OnListSelection()
{
    std::vector<CASE_INFO> cases;
    const std::vector<std::string> ids = SelectedIds();
    m_compare->Enable(ids.size() >= 2 && LoadComparableCases(m_db, ids, ArchiveDir(), cases) &&
                      IsComparableCount(cases.size()));
}

// Loads the cases again instead of relying on the enabled button, since they may have changed
// after the selection was made.
void CCaseManage::OnCompare()
{
    std::vector<CASE_INFO> cases;
    if (!LoadComparableCases(m_db, SelectedIds(), ArchiveDir(), cases) || !IsComparableCount(cases.size()))
        return;
    CCompareCaseDlg dialog(this, cases, ArchiveDir());
    dialog.ShowModal();
    m_compare->Disable();
}

void CCaseManage::OnModify()
{
    ModifySelectedCase([](CPatientEditDlg& dialog) { return dialog.ShowModal() == wxID_OK; });
}

// Edits the first selected case and stores it. How the dialog is run is up to the callback;
// OnModify shows it modally. If the callback returns false, nothing is written. The result is true
// only if the row was updated.
bool CCaseManage::ModifySelectedCase(const std::function<bool(CPatientEditDlg&)>& edit)
{
    std::vector<CASE_INFO> rows;
    if (!ReadFirstSelected("IDS_TXT_229", "Select the case to modify.", rows) || rows.empty())
        return false;
    CPatientEditDlg dialog(this, rows.front(), m_context.offices, m_context.physicians);
    if (!edit(dialog))
        return false;
    CASE_INFO record = dialog.Record();
    std::string signPath;
    const CaseUpdateResult result = UpdateCaseRow(m_db, record, m_context.programDir, signPath);
    // The caller's signature path changes only along with a stored record.
    if (result == CaseUpdateResult::Updated && m_context.doctorSignPath)
        *m_context.doctorSignPath = signPath;
    if (result == CaseUpdateResult::Failed)
        wxMessageBox(CaseText("IDS_TXT_MODIFYFAIL", "The patient data could not be saved."),
                     CaseText("IDS_TXT_052", "Corvella"), wxOK | wxICON_WARNING, this);
    // The page is read again after a failure too, and stays the same where it can. If the edit
    // moved the case out of the query and page 5 of 5 is gone, page 4 is shown.
    m_pageCount = CountCasePages(m_db, m_query, m_rowCount, m_selection);
    FillPage(std::min(m_curPage, m_pageCount));
    UpdateTexts();
    if (result == CaseUpdateResult::Updated && m_context.refreshCaseList)
        m_context.refreshCaseList();
    return result == CaseUpdateResult::Updated;
}

// Makes the first selected case the current one and closes the window with kCaseManagerResample,
// which tells the caller that a new recording is wanted and not just a loaded case.
bool CCaseManage::ResampleSelectedCase()
{
    std::vector<CASE_INFO> rows;
    if (!ReadFirstSelected("IDS_TXT_TIPOPERATOR", "Select the cases first.", rows))
        return false;
    if (!rows.empty()) {
        m_case = rows.front();
        CopyToCurrentCase();
    }
    // Closed as with OK: the case and page are remembered.
    RememberPosition();
    // EndModal is valid only while the dialog runs modally; otherwise the method just returns
    // true.
    if (IsModal())
        EndModal(kCaseManagerResample);
    return true;
}

// Merges the case database of another folder into this one and returns the merge's result. It
// gives -1 without merging if the folder lacks the archive or the database, or if it is the
// program's own folder.
int CCaseManage::ImportDatabase(const std::string& folder, CaseMergeReport* report)
{
    std::string root = folder;
    // Stripped so that adding one slash gives a form comparable with programDir. A lone "/" is
    // kept.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    const std::string archive = root + "/" + kArchiveFolder;
    if (!DirectoryExists(archive) || !PathExists(root + "/" + kCaseDatabaseFile))
        return -1;
    // The merge moves folders into our Archive: never from it.
    if (root + "/" == m_context.programDir)
        return -1;
    return MergeCaseDatabase(m_db, m_context.programDir, archive, root, report);
}

// Asks for a folder, checks it, and runs the merge behind a waiting dialog. The folder is checked
// here before the dialog opens, and again by ImportDatabase.
void CCaseManage::OnImport()
{
    if (m_working)
        return;
    wxDirDialog chooser(this, CaseText("IDS_TXT_IMPORTFOLDER", "Folder of the other workstation"));
    PrepareChooser(chooser);
    if (chooser.ShowModal() != wxID_OK)
        return;
    std::string folder = S(chooser.GetPath());
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!PathExists(folder + "/" + kCaseDatabaseFile)) {
        // Other makers' databases (CaseManage.mdb) are no case database of ours.
        if (PathExists(folder + "/CaseManage.mdb"))
            wxMessageBox(CaseText("IDS_TXT_IMPORTMDB", "Access databases (CaseManage.mdb) cannot be imported; "
                                                       "choose the folder of a CaseManage.db."),
                         CaseText("IDS_TXT_052", "Corvella"), wxOK | wxICON_WARNING, this);
        return;
    }
    if (!DirectoryExists(folder + "/" + kArchiveFolder))
        return;
    WaitJobServices services;
    // Starts as a failure, so a job that never ran isn't reported as a merge of nothing.
    int merged = -1;
    CaseMergeReport report;
    // Captures local variables by reference, so the job has to be over before this method returns.
    // ShowModal below is what keeps them alive meanwhile.
    services.mergeDatabase = [this, &merged, &report](const std::string&, const std::string& databaseFolder) {
        merged = ImportDatabase(databaseFolder, &report);
        return merged >= 0;
    };
    CDlgLoding wait(kWaitJobMergeDatabase, folder + "/" + kArchiveFolder, folder, this, services,
                    m_context.programDir + "Settings.ini");
    wait.ShowModal();
    wxString told;
    // Told apart before the general test for a negative result, since it has a message of its own.
    if (merged == kMergeSourceRunning) {
        std::string text = g_language.GetString("IDS_TXT_IMPORT_RUNNING");
        // Fills in the folder if the translated text has a place for it; a text without "%s" is
        // shown unchanged.
        if (const size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, folder);
        told = wxString::FromUTF8(text);
    } else if (merged < 0) {
        told = CaseText("IDS_TXT_IMPORTFAIL", "The other database could not be read.");
    } else {
        told = wxString::FromUTF8(DescribeMergeReport(report, folder + "/" + kArchiveFolder));
    }
    // An empty report shows no box.
    if (!told.empty())
        wxMessageBox(told, CaseText("IDS_TXT_052", "Corvella"), wxOK | wxICON_WARNING, this);
    // Both lists are read again whatever the merge returned.
    ShowQuery(m_query);
    if (m_context.refreshCaseList)
        m_context.refreshCaseList();
}
