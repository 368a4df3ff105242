/*
 * Builds the start page frame and turns clicks, menu commands and user messages into calls on the
 * application object and the start view. The constructor creates the child windows and fills the
 * case list from the database. Choosing a line reads that case again and makes it the
 * application's current case. Toolbar tools and case lines are both found by position, so the
 * tables and m_listedIds must stay in step with what is shown. Task items from the outlook bar and
 * from the menu meet in one handler, which checks the Express Task rules before acting.
 */
#include "workstation/app/CStartSplit.h"

#include "platform/AdoRecordset.h"
#include "workstation/app/CCaseListBox.h"
#include "workstation/app/CEcgView.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/COutlookBar.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/ShellArt.h"
#include "workstation/app/StartCommands.h"
#include "workstation/casestore/CaseFolderFiles.h"
#include "workstation/casestore/CaseQuery.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/CaseListText.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/core/ui/ToolbarWidths.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

namespace {

// The toolbar's entries; entry 9 (T-wave alternans) has no button.
struct ToolbarEntry {
    // Command number; CommandId turns it into the tool's id when the tool is added and again when
    // it is retranslated.
    int number;
    const char* textKey;
};
constexpr ToolbarEntry kToolbarEntries[] = {
    {32793, "IDS_TXT_288"}, {40180, "IDS_TXT_289"}, {40181, "IDS_TXT_290"}, {40182, "IDS_TXT_291"},
    {40183, "IDS_TXT_292"}, {40184, "IDS_TXT_293"}, {40185, "IDS_TXT_294"}, {40186, "IDS_TXT_371"},
    {40187, "IDS_TXT_373"}, {40188, "IDS_TXT_372"}, {40189, "IDS_TXT_295"}, {40190, "IDS_TXT_296"},
    {40191, "IDS_TXT_297"},
};
// One fewer than the 13 table entries, because one entry is skipped.
constexpr int kToolbarButtons = 12;
constexpr int kNoButtonEntry = 9;

// Maps a button position to its table entry by stepping over the skipped one: button 8 gives entry
// 8 (40187), button 9 gives entry 10 (40189), and button 11 gives the last entry, 12 (40191).
// Valid for 0 to kToolbarButtons - 1; a higher button would read past the table.
const ToolbarEntry& ButtonEntry(int button)
{
    return kToolbarEntries[button < kNoButtonEntry ? button : button + 1];
}

// Captions in the order of CStartSplit::Item. This table and kItemCommands are both indexed by
// item number, so a new or moved item has to change in the enum and in both tables.
constexpr const char* kOutbarKeys[kOutlookItemCount] = {"IDS_TXT_282", "IDS_TXT_CASEDOWNLOAD", "IDS_TXT_283",
                                                        "IDS_TXT_374", "IDS_TXT_284",          "IDS_TXT_285",
                                                        "IDS_TXT_286", "IDS_TXT_287"};

// The Express Task command of each task item; 0 for Help, which any state
// offers.
constexpr int kItemCommands[kOutlookItemCount] = {
    kTaskNewPatient,
    kTaskCaseDownload,
    kTaskDatabaseManagement,
    kTaskQuickPrint,
    kTaskSystemSettings,
    kTaskLeadsPlacement,
    0,
    kTaskExit,
};

// Language texts are held as UTF-8, so they are converted explicitly and not through the system's
// locale.
wxString Text(const char* key)
{
    return wxString::FromUTF8(g_language.GetString(key));
}

} // namespace

// Gives nullptr when the view is not a CEcgView, since the frame calls that class's own methods.
// The frame is given its parent at construction, and wxWidgets destroys it as a window, so the
// caller does not delete it.
wxDocMDIChildFrame* CreateStartSplit(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent)
{
    auto* startView = dynamic_cast<CEcgView*>(view);
    if (startView == nullptr)
        return nullptr;
    return new CStartSplit(doc, startView, parent);
}

CStartSplit::CStartSplit(wxDocument* doc, CEcgView* view, wxDocMDIParentFrame* parent)
    : wxDocMDIChildFrame(doc, view, parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                         wxDEFAULT_FRAME_STYLE | wxMAXIMIZE),
      m_view(view)
{
    // Registered before the child windows are made, so code reached during construction already
    // finds this frame through the application.
    wxGetApp().m_startFrame = this;
    CreateClient();
    Bind(EVT_USER_MESSAGE, &CStartSplit::OnOutbarNotify, this, WM_OUTBAR_NOTIFY);
    Bind(EVT_USER_MESSAGE, &CStartSplit::OnShowCaseInfo, this, WM_SHOW_CASEINFO);
    Bind(EVT_USER_MESSAGE, &CStartSplit::OnShowHelp, this, WM_SHOW_HELP);
    // These menu commands are caught here and passed on by OnMenuItem as task items, so they go
    // through the same check as a click in the outlook bar.
    for (int id : {ID_CASE_DOWNLOAD, ID_DATABASE_MANAGEMENT, ID_QUICK_PRINT, ID_SYSTEM_SETTINGS, ID_LEADS_PLACEMENT})
        Bind(wxEVT_MENU, &CStartSplit::OnMenuItem, this, id);
    wxGetApp().TranslateMainMenu();
}

CStartSplit::~CStartSplit()
{
    // Destroy() is how wxWidgets windows are deleted; a plain delete could leave pending events
    // pointing at the dialog.
    if (m_pQuickPrint != nullptr)
        m_pQuickPrint->Destroy();
    // Cleared only if it still points here, so that a start page opened in the meantime keeps its
    // registration.
    if (wxGetApp().m_startFrame == this)
        wxGetApp().m_startFrame = nullptr;
}

// Makes the windows from the outside in, then fills them. The filling calls come last because they
// use m_toolbar, m_outbar and m_caseList without testing them for null.
void CStartSplit::CreateClient()
{
    auto* rebar = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN | wxBORDER_NONE);
    m_caseBandCaption = new wxStaticText(rebar, wxID_ANY, Text("IDS_TXT_298"));
    m_caseList = new CCaseListBox(rebar, wxID_ANY, wxSize(200, -1));
    m_toolBandCaption = new wxStaticText(rebar, wxID_ANY, Text("IDS_TXT_299"));
    m_toolbar = new wxToolBar(rebar, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTB_FLAT | wxTB_TEXT | wxTB_HORIZONTAL | wxTB_NODIVIDER);
    m_caseList->Bind(wxEVT_COMBOBOX, &CStartSplit::OnCaseChosen, this);

    auto* bands = new wxFlexGridSizer(2, 2, 4, 6);
    bands->AddGrowableCol(1);
    bands->Add(m_caseBandCaption, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    bands->Add(m_caseList, 1, wxEXPAND | wxRIGHT, 4);
    bands->Add(m_toolBandCaption, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    bands->Add(m_toolbar, 0, wxEXPAND);
    auto* rebarSizer = new wxBoxSizer(wxVERTICAL);
    rebarSizer->Add(bands, 0, wxEXPAND | wxTOP | wxBOTTOM, 4);
    rebar->SetSizer(rebarSizer);

    m_splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_3DSASH);
    m_splitter->SetMinimumPaneSize(80);
    m_outbar = new COutlookBar(m_splitter, wxID_ANY);
    wxWindow* viewWindow = m_view->CreateViewWindow(m_splitter);
    // The outlook bar gets a fifth of the parent's width but at least 160 pixels: 1000 gives 200,
    // while 700 would give 140 and so takes 160.
    const int width = GetParent() != nullptr ? GetParent()->GetClientSize().x : 1000;
    m_splitter->SplitVertically(m_outbar, viewWindow, std::max(160, width / 5));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(rebar, 0, wxEXPAND);
    sizer->Add(m_splitter, 1, wxEXPAND);
    SetSizer(sizer);

    CreateToolbar();
    CreateOutbar();
    RefreshCaseList();
    Layout();
}

void CStartSplit::CreateToolbar()
{
    m_toolbar->SetToolBitmapSize(wxSize(32, 32));
    for (int button = 0; button < kToolbarButtons; ++button) {
        const ToolbarEntry& entry = ButtonEntry(button);
        const wxString text = Text(entry.textKey);
        // The picture is chosen by button position but the text by table entry, so the pictures
        // are numbered 0 to 11 without a gap.
        m_toolbar->AddTool(CommandId(entry.number), text, ModuleButtonBitmap(button, 32), text);
    }
    // wxToolBar shows added tools only after Realize, so it follows the loop.
    m_toolbar->Realize();
    LetToolsTakeTheirOwnWidth(m_toolbar);
}

void CStartSplit::RetranslateToolbar()
{
    m_caseBandCaption->SetLabel(Text("IDS_TXT_298"));
    m_toolBandCaption->SetLabel(Text("IDS_TXT_299"));
    for (int button = 0; button < kToolbarButtons; ++button) {
        const ToolbarEntry& entry = ButtonEntry(button);
        const wxString text = Text(entry.textKey);
        m_toolbar->SetToolShortHelp(CommandId(entry.number), text);
        // The visible label belongs to the tool object, so it is changed there; the Realize after
        // the loop makes the toolbar take up the new texts and their widths.
        if (wxToolBarToolBase* tool = m_toolbar->FindById(CommandId(entry.number)))
            tool->SetLabel(text);
    }
    m_toolbar->Realize();
    Layout();
}

void CStartSplit::CreateOutbar()
{
    m_outbar->SetOwner(this);
    m_outbar->SetFolderCaption(Text("IDS_TXT_300"));
    // Items are added in enum order, so an item's position in the bar is the number OnOutbarNotify
    // switches on.
    for (int item = 0; item < kOutlookItemCount; ++item)
        m_outbar->AddItem(Text(kOutbarKeys[item]), OutlookItemBitmap(item, 32));
}

void CStartSplit::RetranslateOutbar()
{
    m_outbar->SetFolderCaption(Text("IDS_TXT_300"));
    for (int item = 0; item < kOutlookItemCount; ++item)
        m_outbar->SetItemCaption(item, Text(kOutbarKeys[item]));
}

// Empties the box and m_listedIds together: a line's index in the box is also its index in
// m_listedIds, and ChooseCase relies on that.
void CStartSplit::EmptyCaseList()
{
    m_caseList->Clear();
    // The box's text is its own: emptying the lines left the last chosen
    // case's line showing over an empty list.
    m_caseList->ChangeValue(wxString());
    m_listedIds.clear();
}

// Reads the physician from m_curCase, so it has to run after the current case has been replaced.
void CStartSplit::UpdateDoctorSignPath()
{
    CQuillon2App& app = wxGetApp();
    app.m_doctorSignPath = FindDoctorSignPicture(app.m_appDir, app.m_curCase.PhysicianName);
}

// Reads the cases whose Deleted is 0, lists those that have a recording on disk, and then settles
// which one is current. The start view is not updated here; a caller that changes what it should
// show calls ShowCaseInfo itself.
void CStartSplit::RefreshCaseList()
{
    CQuillon2App& app = wxGetApp();
    CASE_QUERY_INFO condition;
    condition.Flags = CASE_QUERY_DELETED;
    condition.Deleted = 0;
    const CaseQuerySql sql = BuildCaseQuerySql(condition);
    CADORecordset rs(app.m_database);
    if (!app.m_database.IsOpen() || !rs.Open(sql.SelectSql(), sql.params)) {
        EmptyCaseList();
        return;
    }
    if (rs.IsEOF()) {
        EmptyCaseList();
        rs.Close();
        // No case is left (the last one deleted, or none stored): none is
        // current, so no view goes on showing a deleted case. A table that
        // cannot be read (above) keeps the current case.
        app.m_curCase = CASE_INFO();
        UpdateDoctorSignPath();
        SetCurrentCasePaths();
        return;
    }
    EmptyCaseList();

    const bool wideName = CSystemSettingStore::Language == "Nederlands";
    const std::string male = g_language.GetString("IDS_TXT_MALE");
    const std::string female = g_language.GetString("IDS_TXT_FEMALE");
    // listed, fields and icons grow together, one element per listed case, so one index means the
    // same case in all three. rowsRead also counts rows that are not listed: five rows of which
    // two lack a recording give three lines and a rowsRead of 5.
    std::vector<CASE_INFO> listed;
    int rowsRead = 0;
    std::vector<CaseListFields> fields;
    std::vector<int> icons;
    while (!rs.IsEOF()) {
        CASE_INFO record;
        // A row that cannot be read empties the list and leaves before the current case is
        // touched, so no partial list is offered.
        if (!ReadCaseRecord(rs, record)) {
            WriteLog("case list: " + rs.GetLastError());
            EmptyCaseList();
            return;
        }
        ++rowsRead;
        if (CaseFolderHasRecording(app.m_archiveDir + "/" + record.CaseID)) {
            int icon = kIconWilson;
            const std::string label = CaseLeadLabel(record.SampleFasion, icon);
            const SYSTEMTIME& t = record.CheckTime;
            fields.push_back({record.CaseID, label, record.CaseName, CaseSexText(record.CaseSex, male, female),
                              FormatListCheckTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond),
                              record.CaseRemark});
            icons.push_back(icon);
            listed.push_back(record);
        }
        // MoveNext may return false just for reaching the end; only an error text beside it marks
        // a failure. Without one, the loop's IsEOF test ends the reading.
        if (!rs.MoveNext() && !rs.GetLastError().empty()) {
            WriteLog("case list: " + rs.GetLastError());
            EmptyCaseList();
            return;
        }
    }
    rs.Close();

    // One width per field over all lines, so the columns line up.
    const CaseListWidths widths = CaseListColumnWidths(fields, wideName);
    // Frozen while the lines are appended, so the box is not redrawn for each one; every Freeze
    // needs its Thaw.
    m_caseList->Freeze();
    for (size_t i = 0; i < listed.size(); ++i) {
        m_caseList->AppendCase(wxString::FromUTF8(FormatCaseListItem(fields[i], widths)), icons[i]);
        m_listedIds.push_back(listed[i].CaseID);
    }
    m_caseList->Thaw();

    // Listed replaces the current case with the record just read, so edited fields show up.
    // LastListed moves to the case at the given index, or to an empty case when the index is
    // negative. With another kind the current case stays and no line is selected.
    const CaseListChoice choice = ChooseCurrentCase(m_listedIds, app.m_curCase.CaseID, rowsRead);
    if (choice.kind == CaseListChoice::Kind::Listed) {
        app.m_curCase = listed[static_cast<size_t>(choice.index)];
        m_caseList->SetSelection(choice.index);
    } else if (choice.kind == CaseListChoice::Kind::LastListed) {
        app.m_curCase = choice.index >= 0 ? listed[static_cast<size_t>(choice.index)] : CASE_INFO();
        UpdateDoctorSignPath();
        if (choice.index >= 0)
            m_caseList->SetSelection(choice.index);
    }
    SetCurrentCasePaths();
}

// Only moves the selection; when the current case is not listed, the box keeps whatever it showed.
int CStartSplit::SelectCurrentCase()
{
    const std::string& current = wxGetApp().m_curCase.CaseID;
    for (size_t i = 0; i < m_listedIds.size(); ++i) {
        if (m_listedIds[i] == current) {
            m_caseList->SetSelection(static_cast<int>(i));
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Reads the case afresh from the table instead of keeping records beside the list. An index out of
// range, a closed database or a case no longer found leaves the current case as it was.
void CStartSplit::ChooseCase(int index)
{
    if (index < 0 || index >= static_cast<int>(m_listedIds.size()))
        return;
    CQuillon2App& app = wxGetApp();
    CASE_QUERY_INFO condition;
    condition.Flags = CASE_QUERY_CASEID;
    // The same id as both ends of the range selects just that one case.
    condition.CaseIdFrom = m_listedIds[static_cast<size_t>(index)];
    condition.CaseIdTo = condition.CaseIdFrom;
    const CaseQuerySql sql = BuildCaseQuerySql(condition);
    CADORecordset rs(app.m_database);
    if (!app.m_database.IsOpen() || !rs.Open(sql.SelectSql(), sql.params) || rs.IsEOF())
        return;
    // Read into a local record first, so a failed read cannot leave m_curCase half filled.
    CASE_INFO record;
    if (!ReadCaseRecord(rs, record))
        return;
    app.m_curCase = record;
    m_view->ShowCaseInfo(app.m_curCase);
    UpdateDoctorSignPath();
    SetCurrentCasePaths();
}

void CStartSplit::OnCaseChosen(wxCommandEvent& event)
{
    ChooseCase(event.GetSelection());
}

// Translates a menu id into its item number and sends it as the notification OnOutbarNotify
// handles. An id without an item leaves -1, and nothing is sent.
void CStartSplit::OnMenuItem(wxCommandEvent& event)
{
    int item = -1;
    if (event.GetId() == ID_CASE_DOWNLOAD)
        item = kItemCaseDownload;
    else if (event.GetId() == ID_DATABASE_MANAGEMENT)
        item = kItemDatabase;
    else if (event.GetId() == ID_QUICK_PRINT)
        item = kItemQuickPrint;
    else if (event.GetId() == ID_SYSTEM_SETTINGS)
        item = kItemSettings;
    else if (event.GetId() == ID_LEADS_PLACEMENT)
        item = kItemLeadsPlacement;
    if (item >= 0)
        SendUserMessage(this, WM_OUTBAR_NOTIFY, 1, item);
}

void CStartSplit::OnOutbarNotify(CUserMessageEvent& event)
{
    // Set before any early return, so the sender gets 1 even when the item is refused.
    event.SetResult(1);
    if (event.WParam() != 1)
        return;
    CQuillon2App& app = wxGetApp();
    // The range test comes before the table lookup, so a stray number cannot read outside
    // kItemCommands; it ends in the default branch. Help has command 0 and therefore skips the
    // state check.
    const int item = static_cast<int>(event.LParam());
    // A task item runs only where the menu offers its command.
    if (item >= 0 && item < kOutlookItemCount && kItemCommands[item] != 0 &&
        !IsExpressTaskEnabled(kItemCommands[item], app.CurrentExpressTaskState()))
        return;
    switch (item) {
    case kItemNewPatient: {
        // New Patient goes to the application as an ordinary wxID_NEW menu event rather than as a
        // direct call.
        wxCommandEvent command(wxEVT_MENU, wxID_NEW);
        app.ProcessEvent(command);
        break;
    }
    case kItemCaseDownload:
        OpenCaseDownload();
        break;
    case kItemDatabase:
        app.OpenCaseManager();
        // RefreshCaseList may make another case current, so it is left out while m_resampleMode is
        // set, and the case to be recorded again stays current.
        if (app.m_resampleMode == 0)
            RefreshCaseList();
        SelectCurrentCase();
        if (CSystemSettingStore::MainBmp == 0) {
            m_view->InitCaseInfoList();
            m_view->ShowCaseInfo(app.m_curCase);
        }
        break;
    case kItemQuickPrint:
        OpenQuickPrint();
        break;
    case kItemSettings:
        app.OpenSystemSettings();
        m_view->InitCaseInfoList();
        m_view->ShowCaseInfo(app.m_curCase);
        // Comes last and reads MainBmp only after OpenSystemSettings has returned, so a changed
        // choice is the one shown.
        m_view->ShowPicture(CSystemSettingStore::MainBmp);
        break;
    case kItemLeadsPlacement:
        app.ShowLeadPlacementHelp();
        break;
    case kItemHelp:
        app.OnHelp();
        break;
    case kItemExit:
        // Closing is put off until this handler has returned, because closing the main frame also
        // takes down this child frame, whose code is still running.
        if (wxWindow* main = app.GetMainFrame())
            main->CallAfter([main] { main->Close(); });
        break;
    default:
        break;
    }
}

// Lets other code have the view redrawn after changing m_curCase, without knowing the view.
void CStartSplit::OnShowCaseInfo(CUserMessageEvent& event)
{
    m_view->ShowCaseInfo(wxGetApp().m_curCase);
    event.SetResult(1);
}

void CStartSplit::OnShowHelp(CUserMessageEvent& event)
{
    wxGetApp().OnHelp();
    event.SetResult(1);
}

// The dialog is opened by the quickPrint entry, not made here. The guard depends on m_pQuickPrint
// being set while the dialog exists and null once it is gone; a pointer left behind would block
// the command and be destroyed again by the destructor.
void CStartSplit::OpenQuickPrint()
{
    // One quick-print dialog at a time.
    if (m_pQuickPrint != nullptr)
        return;
    CQuillon2App& app = wxGetApp();
    if (app.m_commandWindows.quickPrint)
        app.m_commandWindows.quickPrint(app);
    else
        app.TellNotAvailable("quick print");
}

void CStartSplit::OpenCaseDownload()
{
    wxGetApp().OpenCaseDownload();
}
