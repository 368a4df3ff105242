#include "workstation/interchange/ui/CDlgDownloadCase.h"

#include "platform/IniFile.h"
#include "workstation/core/ui/Choosers.h"
#include "workstation/core/CLanguage.h"
#include "workstation/controls/ui/CSkinHeadCtrl.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/core/TypedFolder.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/core/ui/PathField.h"
#include "workstation/core/ui/ListHeaderWidths.h"
#include "workstation/core/ui/WindowPlacement.h"
#include "workstation/interchange/ArchivePreview.h"
#include "workstation/interchange/SetAsideReason.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

const wxColour kBackground(233, 238, 241);

// The texts of a listed file by column.
const std::string& ColumnText(const case_info_dev& file, int column)
{
    const std::string* texts[] = {&file.strID,  &file.strName,      &file.strSex,     &file.strBirthday,
                                  &file.strAge, &file.strCheckTime, &file.strFileName};
    return *texts[std::clamp(column, 0, 6)];
}

constexpr int kSexColumn = 2;
constexpr int kBirthdayColumn = 3;
constexpr int kAgeColumn = 4;
constexpr int kCheckTimeColumn = 5;

// Lines of the set-aside box shown before it scrolls.
constexpr int kSetAsideLines = 4;

} // namespace

CDlgDownloadCase::CDlgDownloadCase(wxWindow* parent, std::string programDir, ImportSettings settings,
                                   CSetAsideLog* logged)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("选择病例文件"), wxDefaultPosition, wxSize(734, 396)),
      m_programDir(std::move(programDir)), m_settings(std::move(settings)), m_columnTimer(this),
      m_logged(logged ? logged : &m_ownLog)
{
    SetBackgroundColour(kBackground);
    // Children in the order of the language section's IDC keys. The list
    // shows the skinned header in place of its own; the header, part of the
    // list, takes no key.
    m_list = new wxListCtrl(this, kIdList, wxDefaultPosition, wxDefaultSize,
                            wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxLC_NO_HEADER);
    m_header = new CSkinHeadCtrl(this);
    m_header->SetList(m_list);
    auto* pathLabel = new wxStaticText(this, kIdPathLabel, wxString::FromUTF8("病例路径:"), wxDefaultPosition,
                                       wxDefaultSize, wxALIGN_RIGHT);
    m_pathEdit = new CPathField(this, kIdPath, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    m_btnBrowse = new wxButton(this, kIdBrowse, "...");
    m_btnRefresh = new wxButton(this, kIdRefresh, wxString::FromUTF8("刷新"));
    // Enter lists the folder's files again; the import starts only by its button.
    m_btnRefresh->SetDefault();
    m_hint = new wxStaticText(this, kIdHint, wxEmptyString);
    m_btnStart = new wxButton(this, kIdStart, wxString::FromUTF8("上传"));
    TranslateDialog(this, "IDD_DLG_DOWNLOAD_CASE");
    // Made after the translation: it has no text of the template's own.
    m_setAsideText = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
    m_setAsideText->SetMinSize(wxSize(-1, m_setAsideText->GetCharHeight() * kSetAsideLines + FromDIP(8)));
    m_setAsideText->Hide();

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(pathLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    top->Add(m_pathEdit, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    top->Add(m_btnBrowse, 0, wxRIGHT, 6);
    top->Add(m_btnRefresh, 0);
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(m_hint, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    bottom->Add(m_btnStart, 0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 0, wxEXPAND | wxALL, 8);
    sizer->Add(m_header, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    sizer->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    sizer->Add(m_setAsideText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    sizer->Add(bottom, 0, wxEXPAND | wxALL, 8);
    SetSizer(sizer);

    m_btnStart->SetLabel(wxString::FromUTF8(Text("IDC_TXT_DOWLOADTIP1")));
    if (m_settings.importSource == 0) {
        m_btnBrowse->SetLabel(wxString::FromUTF8(Text("IDC_TXT_DOWLOADTIP2")));
        m_strPath = m_settings.ftpPath;
    } else {
        m_btnBrowse->SetLabel("...");
        m_strPath = m_settings.localPath;
    }
    ShowHint(Text("IDC_TXT_DOWLOADTIP3"));
    m_pathEdit->ChangeValue(wxString::FromUTF8(m_strPath));
    // A local folder can be typed as well as chosen; the server's folder is
    // set on the settings' import page.
    m_pathEdit->SetEditable(m_settings.importSource != 0);
    // The Import command makes the dialog without a parent: it is centred
    // on the window it is modal for, the main window.
    CentreOnOwner(this);

    m_pathEdit->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { TakeTypedFolder(); });
    m_btnBrowse->Bind(wxEVT_BUTTON, &CDlgDownloadCase::OnBrowse, this);
    m_btnRefresh->Bind(wxEVT_BUTTON, &CDlgDownloadCase::OnRefresh, this);
    m_btnStart->Bind(wxEVT_BUTTON, &CDlgDownloadCase::OnStartStop, this);
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CDlgDownloadCase::OnListDoubleClick, this);
    Bind(wxEVT_LIST_COL_CLICK, &CDlgDownloadCase::OnColumnClick, this);
    m_list->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] { FitColumns(); });
    });
    Bind(wxEVT_TIMER, &CDlgDownloadCase::OnTimer, this);
    // Enter imports nothing and closes nothing; Esc ends the dialog with
    // Cancel, as the close box does (the dialog has no Cancel button for
    // the toolkit's own Esc to press).
    SetAffirmativeId(wxID_NONE);
    SetEscapeId(wxID_CANCEL);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers())
            EndDialog(wxID_CANCEL);
        else
            event.Skip();
    });
    // GTK gives the keyboard to nobody when the control holding it is
    // disabled (Refresh while it lists), and the dialog gets it back so
    // when it is active again: Esc, like every key, then reached no window.
    for (wxWindow* child : GetChildren())
        child->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
            event.Skip();
            CallAfter([this] { KeepKeyboard(); });
        });
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
        event.Skip();
        if (event.GetActive())
            CallAfter([this] { KeepKeyboard(); });
    });
    m_columnTimer.StartOnce(100);
}

CDlgDownloadCase::~CDlgDownloadCase()
{
    m_worker.reset();
    if (m_listThread.joinable())
        m_listThread.join();
}

void CDlgDownloadCase::KeepKeyboard()
{
    if (!IsActive())
        return;
    for (const wxWindow* window = FindFocus(); window != nullptr; window = window->GetParent())
        if (window == this)
            return;
    m_list->SetFocus();
}

std::string CDlgDownloadCase::Text(const char* key) const
{
    return g_language.GetString(key);
}

// A cell as the list shows it: the sex in the interface's words, not the
// document's code.
std::string CDlgDownloadCase::ShownText(const case_info_dev& file, int column) const
{
    if (column == kSexColumn)
        return SexText(SexCodeOfGender(file.strSex), Text("IDS_TXT_MALE"), Text("IDS_TXT_FEMALE"));
    return ColumnText(file, column);
}

std::string CDlgDownloadCase::SetAsideLine(const SetAsideFile& file) const
{
    if (!file.caseId.empty())
        return FillImportText(Text("IDC_TXT_DOWLOADTIP20"), {{"file", file.fileName}, {"case", file.caseId}});
    const std::string words = FillImportText(Text(SetAsideFaultKey(file.fault)),
                                             {{"encoding", file.fault == ImportFault::Utf32 ? "UTF-32" : "UTF-16"}});
    const std::string reason = SetAsideReason(file.fault, words, file.reason, IsDetailLanguage(g_language.Name()));
    return FillImportText(Text("IDC_TXT_DOWLOADTIP21"), {{"file", file.fileName}, {"reason", reason}});
}

std::string CDlgDownloadCase::HintText() const
{
    std::string text = m_status;
    if (!m_setAside.empty())
        text += "\n" + m_setAsideText->GetValue().utf8_string();
    return text;
}

void CDlgDownloadCase::ShowHint(const std::string& text)
{
    m_status = text;
    UpdateHint();
}

void CDlgDownloadCase::ShowSetAside(std::vector<SetAsideFile> files)
{
    m_setAside = std::move(files);
    std::string lines;
    for (const SetAsideFile& file : m_setAside)
        lines += (lines.empty() ? "" : "\n") + SetAsideLine(file);
    m_setAsideText->ChangeValue(wxString::FromUTF8(lines));
    m_setAsideText->Show(!m_setAside.empty());
    UpdateHint();
}

void CDlgDownloadCase::UpdateHint()
{
    m_hint->SetLabel(wxString::FromUTF8(m_status));
    // A long status wraps within the hint's share of the bottom row.
    const int width = GetClientSize().x - m_btnStart->GetSize().x - FromDIP(8) * 2 - FromDIP(6);
    if (width > 0)
        m_hint->Wrap(width);
    Layout();
}

void CDlgDownloadCase::OnTimer(wxTimerEvent&)
{
    BuildColumns();
}

void CDlgDownloadCase::BuildColumns()
{
    m_list->ClearAll();
    const std::pair<std::string, int> columns[] = {
        {"ID", 80},
        {Text("IDS_TXT_DOWNLOADLIST3"), 140},
        {Text("IDS_TXT_DOWNLOADLIST5"), 50},
        {Text("IDS_LIST_ITEM8"), 90},
        {Text("IDS_TXT_DOWNLOADLIST6"), 50},
        {Text("IDS_TXT_DOWNLOADLIST4"), 140},
        {Text("IDC_TXT_DOWLOADTIP4"), 200},
    };
    int index = 0;
    std::vector<SkinHeaderColumn> headerColumns;
    for (const auto& [header, width] : columns) {
        // At least as wide as the title, in either language.
        const int shown = std::max(FromDIP(width), m_header->TitleWidth(header));
        m_list->InsertColumn(index++, wxString::FromUTF8(header), wxLIST_FORMAT_LEFT, shown);
        headerColumns.push_back({header, shown});
    }
    m_header->SetColumns(std::move(headerColumns));
    FitColumns();
    FillRows();
}

// The file name takes what the others leave of the list's width, so the
// list needs no sideways scrolling and its columns stay under the header's.
void CDlgDownloadCase::FitColumns()
{
    const int count = m_list->GetColumnCount();
    if (count == 0)
        return;
    int others = 0;
    for (int c = 0; c + 1 < count; ++c)
        others += m_list->GetColumnWidth(c);
    SetColumnWidth(count - 1, std::max(FromDIP(80), m_list->GetClientSize().x - others));
}

// Dates and times have one form and are shown whole: their columns grow
// to the widest shown (the check time was cut at its first width).
void CDlgDownloadCase::FitDateColumns()
{
    for (const int column : {kBirthdayColumn, kCheckTimeColumn}) {
        int widest = m_list->GetColumnWidth(column);
        for (const case_info_dev& file : m_caseFiles)
            widest = std::max(widest, CellTextWidth(m_list, wxString::FromUTF8(ShownText(file, column))));
        SetColumnWidth(column, widest);
    }
    FitColumns();
}

// A column's width in the list and in the header; the sort arrow stays.
void CDlgDownloadCase::SetColumnWidth(int column, int width)
{
    if (m_list->GetColumnWidth(column) != width)
        m_list->SetColumnWidth(column, width);
    std::vector<SkinHeaderColumn> header = m_header->GetColumns();
    if (column >= static_cast<int>(header.size()) || header[static_cast<size_t>(column)].width_px == width)
        return;
    header[static_cast<size_t>(column)].width_px = width;
    const int sorted = m_header->GetSortColumn();
    const bool ascending = m_header->IsSortAscending();
    m_header->SetColumns(std::move(header));
    m_header->SetSortArrow(sorted, ascending);
}

void CDlgDownloadCase::FillRows()
{
    if (m_list->GetColumnCount() == 0)
        return;
    m_header->SetSortArrow(-1, true);
    ShowRows();
}

// A click on a header column sorts the rows shown by it; the next listing
// shows them in the source's order again, without the arrow.
void CDlgDownloadCase::OnColumnClick(wxListEvent& event)
{
    const int column = event.GetColumn();
    const bool ascending = m_header->IsSortAscending();
    std::stable_sort(m_caseFiles.begin(), m_caseFiles.end(),
                     [column, ascending](const case_info_dev& a, const case_info_dev& b) {
                         const std::string& x = ColumnText(ascending ? a : b, column);
                         const std::string& y = ColumnText(ascending ? b : a, column);
                         if (column == kAgeColumn && LeadingInt(x) != LeadingInt(y))
                             return LeadingInt(x) < LeadingInt(y);
                         return x < y;
                     });
    ShowRows();
}

void CDlgDownloadCase::ShowRows()
{
    if (m_list->GetColumnCount() == 0)
        return;
    m_list->DeleteAllItems();
    long row = 0;
    for (const case_info_dev& file : m_caseFiles) {
        const long at = m_list->InsertItem(row++, wxString::FromUTF8(file.strID));
        for (int c = 1; c < 7; ++c)
            m_list->SetItem(at, c, wxString::FromUTF8(ShownText(file, c)));
    }
    FitDateColumns();
}

void CDlgDownloadCase::StartListing()
{
    if (m_listing)
        return;
    if (m_listThread.joinable())
        m_listThread.join();
    m_listing = true;
    m_btnRefresh->Disable();
    ImportSettings settings = m_settings;
    const std::string programDir = m_programDir;
    m_listThread = std::thread([this, settings, programDir] {
        CCaseImporter importer(programDir, settings);
        std::vector<SetAsideFile> setAside;
        std::vector<case_info_dev> files = importer.List(nullptr, &setAside);
        CallAfter([this, files = std::move(files), setAside = std::move(setAside)]() mutable {
            m_caseFiles = std::move(files);
            m_listing = false;
            m_btnRefresh->Enable(!m_running);
            // While running, the hint keeps what the last pass set aside:
            // a file it moved to "failed" is listed no more.
            if (!m_running)
                ShowSetAside(std::move(setAside));
            FillRows();
        });
    });
}

void CDlgDownloadCase::OnRefresh(wxCommandEvent&)
{
    if (TakeTypedFolder())
        StartListing();
}

bool CDlgDownloadCase::TakeTypedFolder()
{
    if (m_settings.importSource == 0)
        return true;
    std::string folder = TypedFolderText(m_pathEdit->GetValue().utf8_string());
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder == m_strPath) {
        m_pathEdit->ChangeValue(wxString::FromUTF8(m_strPath));
        return true;
    }
    if (const std::string refusal = TypedFolderRefusal(folder); !refusal.empty()) {
        wxMessageBox(wxString::FromUTF8(refusal), GetTitle(), wxOK | wxICON_WARNING, this);
        m_pathEdit->SetFocus();
        m_pathEdit->SelectAll();
        return false;
    }
    UseFolder(folder);
    return true;
}

void CDlgDownloadCase::UseFolder(const std::string& folder)
{
    m_strPath = folder;
    m_settings.localPath = folder;
    if (m_settings.importSource == 1) {
        CSystemSettingStore::LOCALPATH = folder;
        WritePrivateProfileString("FTP", "LOCALPATH", folder, m_programDir + "Settings.ini");
    }
    if (m_worker)
        m_worker->SetSettings(m_settings);
    m_pathEdit->ChangeValue(wxString::FromUTF8(folder));
    StartListing();
}

void CDlgDownloadCase::OnBrowse(wxCommandEvent&)
{
    if (m_settings.importSource == 0) {
        // The FTP server is set on the system settings' import page.
        ShowHint(Text("IDC_TXT_DOWLOADTIP2"));
        return;
    }
    // The chooser says what it chooses: the folder the aECG files wait in.
    // It starts where the field points, typed or not.
    const std::string start = m_pathEdit->GetValue().utf8_string();
    wxDirDialog chooser(this, wxString::FromUTF8(Text("IDS_TXT_IMPORTSOURCEFOLDER")), wxString::FromUTF8(start),
                        wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    PrepareChooser(chooser, start);
    if (chooser.ShowModal() != wxID_OK)
        return;
    std::string folder = chooser.GetPath().utf8_string();
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder == m_strPath) {
        m_pathEdit->ChangeValue(wxString::FromUTF8(m_strPath));
        return;
    }
    UseFolder(folder);
}

void CDlgDownloadCase::OnListDoubleClick(wxListEvent&) {}

void CDlgDownloadCase::OnPassStatus(const std::string& status, int index, int count)
{
    if (status == "importing")
        ShowHint(FormatImportProgress(Text("IDC_TXT_DOWLOADTIP10"), count, index));
    else if (status == "nothing found")
        ShowHint(Text("IDC_TXT_DOWLOADTIP9"));
    else if (status == "searching")
        ShowHint(Text("IDC_TXT_DOWLOADTIP8"));
}

void CDlgDownloadCase::OnStartStop(wxCommandEvent&)
{
    // A folder typed and not yet taken is the one started on.
    if (!m_running && !TakeTypedFolder())
        return;
    if (m_settings.importSource != 0 && m_strPath.empty()) {
        wxMessageBox(wxString::FromUTF8(Text("IDC_TXT_DOWLOADTIP6")), GetTitle(), wxOK, this);
        return;
    }
    if (m_settings.importSource == 0 &&
        (m_settings.ftpAddress.empty() || m_settings.ftpPort.empty() || m_settings.ftpLogin.empty())) {
        ShowHint(Text("IDC_TXT_DOWLOADTIP2"));
        return;
    }
    if (m_running) {
        m_running = false;
        m_worker.reset(); // finishes the file in hand
        m_btnStart->SetLabel(wxString::FromUTF8(Text("IDC_TXT_DOWLOADTIP1")));
        ShowHint(Text("IDC_TXT_DOWLOADTIP3"));
        m_btnRefresh->Enable(!m_listing);
        return;
    }
    m_running = true;
    m_btnStart->SetLabel(wxString::FromUTF8(Text("IDC_TXT_DOWLOADTIP7")));
    ShowSetAside({});
    ShowHint(Text("IDC_TXT_DOWLOADTIP8"));
    m_btnRefresh->Disable();
    m_worker = std::make_unique<CAutoImportWorker>(
        m_programDir, m_settings,
        [this](const std::string& status, int index, int count) {
            CallAfter([this, status, index, count] { OnPassStatus(status, index, count); });
        },
        [this](const ImportPassResult& result) {
            CallAfter([this, result] {
                if (!result.caseIds.empty() && onImported)
                    onImported(result.caseIds);
                if (!m_running)
                    return;
                ShowSetAside(result.setAside);
                // A pass that could not look or write says why (a damaged
                // case database, named), never that nothing was found.
                if (!result.error.empty() && !result.imported && !result.failed)
                    ShowHint(FillImportText(Text("IDC_TXT_DOWLOADTIP23"), {{"reason", result.error}}));
                // A new case holds the recording alone: the user is told
                // how its measurement, and so its review, comes.
                else if (result.imported)
                    ShowHint(Text("IDC_TXT_DOWLOADTIP19") + "\n" + Text("IDC_TXT_DOWLOADTIP22"));
                else
                    ShowHint(result.failed ? Text("IDC_TXT_DOWLOADTIP19") : Text("IDC_TXT_DOWLOADTIP9"));
                StartListing();
            });
        },
        m_logged);
    m_worker->Start(std::chrono::seconds(10));
}
