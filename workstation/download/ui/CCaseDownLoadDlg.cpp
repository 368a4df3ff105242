/*
 * Lets the user list, download and delete ECG cases that lie on a cart at a serial port or in an
 * archive on a USB disk. OpenDownloadSource picks the source and starts the first listing; after
 * that the buttons start jobs through StartWorker, which runs one at a time on a worker thread in
 * RunWorker. The worker does not touch the controls itself: it queues status, progress, rows and
 * messages to the window thread with CallAfter. Both threads share the case list m_cases under
 * m_casesMutex, and the flags m_running, m_stop and m_closing tell each side what the other is
 * doing. Row numbers handed to a job are indexes into m_cases.
 */
#include "workstation/download/ui/CCaseDownLoadDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>

#include "platform/AdoDatabase.h"
#include "platform/IniFile.h"
#include "platform/SerialPort.h"
#include "platform/TextEncoding.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/CaseDownloadLink.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramFiles.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/core/SerialPortStream.h"
#include "workstation/casestore/ui/CQueryBox.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/core/ui/ListHeaderWidths.h"
#include "workstation/download/CaseImport.h"
#include "workstation/download/ui/CFindUsbFile.h"
#include "workstation/download/ui/CSetDownInfo.h"

namespace {

// The numbers are also used from outside: the dialog's test finds the list with FindWindow(2161).
enum ControlId {
    kIdList = 2161,
    kIdDeleteAfter = 2168,
    kIdSelectAll = 2169,
    kIdDownload = 2170,
    kIdDelete = 2171,
    kIdStop = 2172,
};

wxString Text(const std::string& key)
{
    return wxString::FromUTF8(g_language.GetString(key));
}

// A conclusion file; "" when there is none or it cannot be read (told in
// the log): the case list then shows the codes.
std::string ReadText(const std::string& path)
{
    std::string text, why;
    if (ReadProgramFile(ProgramFileKind::Conclusion, path, text, &why) == FileReadResult::Error)
        WriteLog("case download: " + why);
    return text;
}

// A cart that refuses the link check is on a screen other than its main menu.
constexpr const char* kBusyCartKey = "IDS_TXT_DOWNLOADTIP11";
// The text may hold a "%d", which PostCompletion replaces with the number of cases.
constexpr const char* kCompletedKey = "IDS_TXT_DOWNLOADTIP12";

// The comparison is exact, including case. OpenDownloadSource does not even open the port of a
// cart with another model name.
bool IsDownloadModel(const std::string& model)
{
    return model == "TAVROY" || model == "TAVROB" || model == "TAVROC";
}

} // namespace

CCaseDownLoadDlg::CCaseDownLoadDlg(wxWindow* parent, const CaseDownloadContext& context)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("病历下载"), wxDefaultPosition, wxDefaultSize, wxCAPTION),
      m_context(context)
{
    // The controls must exist before TranslateDialog goes over the dialog.
    BuildWindow();
    TranslateDialog(this, "IDD_MAINDOWNLOAD");
    m_catalogue = ReadText(m_context.programDir + "conclusion.sys");
    // The program ships no conclusion.sys: the cart's statement codes of a
    // case, read against it, went to the case list as "11:22:".
    const std::string conclusions = g_language.GetString("IDS_STR_CONCLUSION");
    // The file name comes from the language texts. If it is not a plain file name, nothing is read
    // and m_conclusions stays empty.
    if (IsPlainFileName(conclusions))
        m_conclusions = ReadText(m_context.programDir + conclusions);
    Bind(wxEVT_CLOSE_WINDOW, &CCaseDownLoadDlg::OnClose, this);
}

CCaseDownLoadDlg::~CCaseDownLoadDlg()
{
    // m_closing has to be set before the join. The window thread is blocked in the join and cannot
    // show the overwrite question, so a worker waiting in AskOverwrite gets out only by seeing
    // this flag. The join itself is needed because destroying a joinable std::thread ends the
    // program.
    m_closing.store(true);
    m_stop.store(true);
    if (m_worker.joinable())
        m_worker.join();
}

void CCaseDownLoadDlg::BuildWindow()
{
    // Positions in dialog units, as the dialog template lays them out.
    auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    new wxStaticBox(this, wxID_ANY, wxString::FromUTF8("病人信息"), at(6, 3), size(489, 161));
    m_list = new wxListCtrl(this, kIdList, at(13, 16), size(474, 143), wxLC_REPORT | wxBORDER_SUNKEN);
    new wxStaticBox(this, wxID_ANY, wxString::FromUTF8("进度显示"), at(6, 167), size(489, 73));
    m_status1 = new wxStaticText(this, wxID_ANY, "", at(18, 178), size(340, 9));
    m_percent1 = new wxStaticText(this, wxID_ANY, "0%", at(469, 178), size(21, 8), wxALIGN_RIGHT);
    m_bar1 = new wxGauge(this, wxID_ANY, 100, at(13, 191), size(473, 14));
    m_status2 = new wxStaticText(this, wxID_ANY, "", at(18, 209), size(340, 8));
    m_percent2 = new wxStaticText(this, wxID_ANY, "0%", at(469, 209), size(21, 8), wxALIGN_RIGHT);
    m_bar2 = new wxGauge(this, wxID_ANY, 100, at(13, 222), size(473, 14));
    new wxStaticBox(this, wxID_ANY, wxString::FromUTF8("控制"), at(6, 244), size(489, 32));
    m_deleteAfter =
        new wxCheckBox(this, kIdDeleteAfter, wxString::FromUTF8("下载完成后删除病历"), at(19, 256), size(155, 10));
    m_selectAll = new wxButton(this, kIdSelectAll, wxString::FromUTF8("全部选择"), at(187, 254), size(50, 14));
    m_download = new wxButton(this, kIdDownload, wxString::FromUTF8("下载"), at(247, 254), size(50, 14));
    m_stopButton = new wxButton(this, kIdStop, wxString::FromUTF8("停止"), at(307, 254), size(50, 14));
    m_delete = new wxButton(this, kIdDelete, wxString::FromUTF8("删除"), at(367, 254), size(50, 14));
    m_close = new wxButton(this, wxID_OK, wxString::FromUTF8("关闭"), at(427, 254), size(50, 14));
    // The client area encloses the group boxes, which reach 6 + 489 = 495 across and 244 + 32 =
    // 276 down in dialog units.
    SetClientSize(size(500, 283));
    m_selectAll->Bind(wxEVT_BUTTON, &CCaseDownLoadDlg::OnSelectAll, this);
    m_download->Bind(wxEVT_BUTTON, &CCaseDownLoadDlg::OnDownload, this);
    m_stopButton->Bind(wxEVT_BUTTON, &CCaseDownLoadDlg::OnStop, this);
    m_delete->Bind(wxEVT_BUTTON, &CCaseDownLoadDlg::OnDelete, this);
    m_close->Bind(wxEVT_BUTTON, &CCaseDownLoadDlg::OnCloseButton, this);
    m_list->Bind(wxEVT_LIST_COL_CLICK, &CCaseDownLoadDlg::OnColumnClick, this);
    // Column widths from the list's width: 13 units, two double, two one and a half;
    // a column whose title is wider takes the title's width, so no header is cut.
    const int unit = (m_list->GetClientSize().GetWidth() - 17) / 13;
    for (int k = 0; k < 12; ++k) {
        const wxString title = Text("IDS_TXT_DOWNLOADLIST" + std::to_string(k + 1));
        // With a client width of 667 the unit is (667 - 17) / 13 = 50: columns 0 and 3 get 100,
        // columns 10 and 11 get 75 and the others 50, each widened if its title needs more.
        const int width = (k == 0 || k == 3) ? 2 * unit : (k == 10 || k == 11) ? (3 * unit) / 2 : unit;
        m_list->AppendColumn(title, wxLIST_FORMAT_LEFT, std::max(width, HeaderTitleWidth(m_list, title)));
    }
    // Stop stays disabled until StartWorker begins a download from a cart.
    m_stopButton->Enable(false);
}

// Takes the lock because a worker may be replacing the list at that moment.
int CCaseDownLoadDlg::ListedCount() const
{
    std::lock_guard<std::mutex> lock(m_casesMutex);
    return static_cast<int>(m_cases.size());
}

// Tries the carts in order and keeps the first that enters download mode, then weighs it against
// the USB archives found. Returns false, with no job started, when there is no source or the user
// cancels a question; otherwise the listing is already running on return.
bool CCaseDownLoadDlg::OpenDownloadSource()
{
    std::vector<std::string> archives = FindUsbArchives(m_context.mounts);
    bool busyCart = false;
    for (const DownloadCart& cart : m_context.carts) {
        if (!IsDownloadModel(cart.model))
            continue;
        auto port = OpenComPort(cart.portName, cart.baud);
        if (!port)
            continue;
        auto stream = std::make_unique<SerialPortStream>(*port);
        // The link is given the address of m_stop, so the Stop button reaches a transfer that is
        // under way.
        auto link = std::make_unique<CCartDownloadLink>(*stream, &m_stop);
        if (link->EnterDownloadMode(true)) {
            port->Purge(true, true);
            // The stream was built on the port and the link on the stream. Moving the unique_ptrs
            // leaves the objects where they are, so those references stay valid.
            m_port = std::move(port);
            m_stream = std::move(stream);
            m_link = std::move(link);
            break;
        }
        // Remembered over all carts tried, so that the message below can tell a busy cart from no
        // source at all.
        busyCart = busyCart || link->CartBusy();
    }
    if (!m_link && archives.empty()) {
        wxMessageBox(Text(busyCart ? kBusyCartKey : "IDS_TXT_189"), GetTitle(), wxOK | wxICON_INFORMATION, GetParent());
        return false;
    }
    // 0 stands for the cart and 1 for the USB archive. The choice below comes up just when both
    // are there.
    m_source = m_link ? 0 : 1;
    if (m_link && !archives.empty()) {
        // A preferredSource of 0 or more answers the question in advance; a negative one brings up
        // the dialog.
        int choice = m_context.preferredSource;
        if (choice < 0) {
            CSetDownInfo sources(GetParent(), m_context.programDir + "Settings.ini");
            if (sources.ShowModal() != wxID_OK)
                return false;
            choice = sources.Source();
        }
        m_source = choice;
    }
    if (m_source == 1) {
        // The archive list cannot be empty here: source 1 is set either when there is no link,
        // after the check above, or by a choice made when archives were found.
        m_dbPath = archives.front();
        if (archives.size() > 1 && m_context.preferredSource < 0) {
            CFindUsbFile chooser(GetParent(), ListUsbDatabases(m_context.mounts));
            if (chooser.ShowModal() != wxID_OK)
                return false;
            m_dbPath = chooser.Path();
        }
        // Keeps the final slash: "/media/E/patients.db" gives "/media/E/". A path without a slash
        // gives an empty folder.
        m_dbFolder = m_dbPath.substr(0, m_dbPath.find_last_of('/') + 1);
        m_usbKind = UsbArchiveKind(m_dbFolder);
        StartWorker(kListUsb);
    } else {
        StartWorker(kListCart);
    }
    return true;
}

// Runs on the window thread. A call while a job is running does nothing, and a download or
// deletion without selected rows ends with a message.
void CCaseDownLoadDlg::StartWorker(Mode mode)
{
    if (m_running.load())
        return;
    std::vector<int> selected;
    if (mode == kDownloadCart || mode == kDownloadUsb || mode == kDelete) {
        // The selection is read here because the list control belongs to the window thread; the
        // worker gets plain indexes.
        selected = SelectedRows();
        if (selected.empty()) {
            wxMessageBox(Text("IDS_TXT_TIPOPERATOR"), GetTitle(), wxOK | wxICON_INFORMATION, this);
            return;
        }
    }
    // A worker that has finished is still joinable, and assigning a new thread over a joinable one
    // would end the program.
    if (m_worker.joinable())
        m_worker.join();
    EnableControls(false, false);
    m_stopButton->Enable(mode == kDownloadCart);
    m_status2->SetLabel(Text("IDS_TXT_DOWNLOADTIP10"));
    // The check box is copied into a flag that the worker can read without touching the control.
    m_deleteAfterRun.store(m_deleteAfter->GetValue());
    // Must be set before the thread starts: a short job could otherwise clear the flag first, and
    // it would then stay true with no job running.
    m_running.store(true);
    m_completedInRun = 0;
    m_worker = std::thread(&CCaseDownLoadDlg::RunWorker, this, mode, std::move(selected));
}

// Runs the job for the mode on the worker thread, then settles the bars and gives the buttons
// back.
void CCaseDownLoadDlg::RunWorker(Mode mode, std::vector<int> selected)
{
    bool ok = false;
    switch (mode) {
    case kListCart:
        ok = ListCart();
        break;
    case kDownloadCart:
        ok = DownloadFromCart(selected);
        break;
    case kDelete:
        ok = DeleteSelected(selected);
        break;
    case kListUsb:
        ok = ListUsb();
        break;
    case kDownloadUsb:
        ok = DownloadFromUsb(selected);
        break;
    }
    // A download that brought cases in ends at 100% with its message.
    if (!ok || (mode != kDownloadCart && mode != kDownloadUsb) || m_completedInRun == 0) {
        // Listings, deletions, failed jobs and downloads that completed no case all end with empty
        // bars and blank status lines.
        PostProgress(0, 0);
        PostStatus("", "");
    } else {
        PostCompletion(m_completedInRun);
    }
    // Cleared before the buttons are enabled, since StartWorker and OnCloseButton return at once
    // while it is true.
    m_running.store(false);
    if (!m_closing.load())
        CallAfter([this] {
            EnableControls(true, true);
            m_stopButton->Enable(false);
        });
}

// The steps run in a fixed order, and the first that fails skips the rest. A cart with no cases
// gets a message of its own and counts as not listed.
bool CCaseDownLoadDlg::ListCart()
{
    PostStatus(g_language.GetString("IDS_TXT_DOWNLOADTIP5"), "");
    std::vector<tgDEVICECASEINFO> records;
    int count = 0;
    bool ok =
        m_link && m_link->EnterDownloadMode(false) && m_link->ReadIdentity(m_identity) && m_link->ReadCaseCount(count);
    if (ok && count == 0) {
        PostMessage("IDS_TXT_DOWNLOADTIP4");
        return false;
    }
    // The -1 leaves the upper bar as it is; reading the case records moves the lower one.
    ok = ok && m_link->ReadCaseInfos(count, m_catalogue, records, [this](int p) { PostProgress(-1, p); });
    if (!ok) {
        // A busy cart is reported first. Otherwise a ping decides the message: a cart that still
        // answers gets another text than one that has gone silent.
        if (m_link && m_link->CartBusy())
            PostMessage(kBusyCartKey);
        else
            PostMessage(m_link && m_link->Ping() ? "IDS_TXT_DOWNLOADTIP2" : "IDS_TXT_DOWNLOADTIP3");
        return false;
    }
    ShowListed(std::move(records), true);
    return true;
}

// Marks the records that are already in the case store, then makes them the shown list. Cart IDs
// are matched without regard to ASCII case, USB IDs exactly.
void CCaseDownLoadDlg::ShowListed(std::vector<tgDEVICECASEINFO> records, bool idIgnoresCase)
{
    std::vector<tgDEVICECASEINFO> matches;
    // Without a database there are no matches, and the records keep the local ID and state they
    // came with.
    if (m_context.db)
        FindLocalCases(*m_context.db, records, m_identity, matches);
    for (const tgDEVICECASEINFO& match : matches)
        for (tgDEVICECASEINFO& record : records)
            if (idIgnoresCase ? EqualsIgnoreAsciiCase(record.szID, match.szID) : record.szID == match.szID) {
                record.LocalCaseID = match.LocalCaseID;
                record.LocalState = match.LocalState;
                // A match marks the first record with its ID; later records with the same ID are
                // left alone.
                break;
            }
    {
        // The lock covers just the swap, so the database search above does not hold up the window
        // thread in FillList.
        std::lock_guard<std::mutex> lock(m_casesMutex);
        m_cases = std::move(records);
    }
    PostRows();
}

// Returns true just when DownloadSelectedCases reports 1. Cases finished before a stop or failure
// still count for the last case ID and the completed number.
bool CCaseDownLoadDlg::DownloadFromCart(const std::vector<int>& selected)
{
    if (!m_context.db)
        return false;
    PostStatus(g_language.GetString("IDS_TXT_DOWNLOADTIP5"), "");
    DownloadJobSettings settings {m_context.programDir, m_context.archiveDir, m_context.caseIdAdd,
                                  m_conclusions,        m_identity,           m_context.calculateVcg};
    DownloadOutcome outcome;
    std::vector<tgDEVICECASEINFO> records;
    {
        std::lock_guard<std::mutex> lock(m_casesMutex);
        // The job works on a copy. If the lock were held during the transfer, FillList could block
        // the window thread while the worker waits for that thread to answer the overwrite
        // question.
        records = m_cases;
    }
    int result = DownloadSelectedCases(
        *m_link, *m_context.db, records, selected, settings, m_stop,
        [this](const tgDEVICECASEINFO& record) { return AskOverwrite(record); },
        [this](int perCase, int overall) { PostProgress(perCase, overall); }, outcome);
    {
        std::lock_guard<std::mutex> lock(m_casesMutex);
        m_cases = records;
    }
    if (!outcome.lastCaseId.empty()) {
        m_lastCaseId = outcome.lastCaseId;
        m_downloaded = true;
    }
    m_completedInRun = static_cast<int>(outcome.completed.size());
    PostRows();
    // The cart is cleared just after a run that ended with 1, so a stopped or failed download
    // deletes nothing, even with the box ticked.
    if (result == 1 && m_deleteAfterRun.load() && !outcome.completed.empty()) {
        // Only the cases whose conversion completed leave the cart.
        std::lock_guard<std::mutex> lock(m_casesMutex);
        if (!DeleteSelectedCases(*m_link, m_cases, outcome.completed))
            PostMessage("IDS_TXT_DOWNLOADTIP6");
    }
    PostRows();
    // A stop by the user needs no message. For a failure, the ping tells a cart that still answers
    // from one that does not.
    if (result == 0 && !outcome.stopped)
        PostMessage(m_link->Ping() ? "IDS_TXT_DOWNLOADTIP7" : "IDS_TXT_DOWNLOADTIP8");
    return result == 1;
}

// An archive that cannot be read and one without patients give the same message.
bool CCaseDownLoadDlg::ListUsb()
{
    PostStatus(g_language.GetString("IDS_TXT_DOWNLOADTIP1"), "");
    std::vector<tgDEVICECASEINFO> records;
    if (!ReadUsbPatients(m_dbPath, g_language.GetString("IDS_TXT_MALE"), g_language.GetString("IDS_TXT_FEMALE"),
                         records) ||
        records.empty()) {
        PostMessage("IDS_TXT_DOWNLOADTIP4");
        return false;
    }
    ShowListed(std::move(records), false);
    return true;
}

// Takes each case through the same steps: prepare a folder, convert into it, register it in the
// database, commit the folder. The commit comes last, and a failed conversion or registration
// discards the folder.
bool CCaseDownLoadDlg::DownloadFromUsb(const std::vector<int>& selected)
{
    if (!m_context.db)
        return false;
    int number = HighestCaseNumber(*m_context.db);
    if (number < 0)
        return false;
    std::vector<tgDEVICECASEINFO> done;
    for (size_t k = 0; k < selected.size(); ++k) {
        tgDEVICECASEINFO record;
        {
            std::lock_guard<std::mutex> lock(m_casesMutex);
            record = m_cases.at(static_cast<size_t>(selected[k]));
        }
        // A patient whose data is not in the archive is passed over without a message.
        if (!UsbCaseDataExists(m_dbFolder, m_usbKind, record.szID))
            continue;
        // Answer 0 does not skip the case: its data is still converted and committed, but a case
        // with a nonzero LocalState is not registered again. Answer -1 ends the loop and keeps
        // what is done so far.
        int answer = record.LocalState == 0 ? 1 : AskOverwrite(record);
        if (answer == -1)
            break;
        if (record.LocalCaseID.empty()) {
            // State 0 makes sure that a case with a new ID is registered below, whatever the
            // answer was.
            record.LocalState = 0;
            record.LocalCaseID = NextFreeCaseId(*m_context.db, m_context.archiveDir, number, m_context.caseIdAdd);
        }
        std::string folder = PrepareCaseFolder(m_context.archiveDir, record.LocalCaseID);
        if (folder.empty())
            return false;
        if (!ConvertUsbCase(m_dbFolder, m_usbKind, record, folder)) {
            // A failed conversion costs just this case. A failure to prepare, register or commit
            // ends the whole download.
            DiscardCaseFolder(m_context.archiveDir, record.LocalCaseID);
            continue;
        }
        DeriveDownloadedVcg(m_context.calculateVcg, folder, record);
        if ((answer != 0 || record.LocalState == 0) &&
            !RegisterDownloadedCase(*m_context.db, m_context.programDir, folder, record, m_identity, m_conclusions)) {
            DiscardCaseFolder(m_context.archiveDir, record.LocalCaseID);
            return false;
        }
        if (!CommitCaseFolder(m_context.archiveDir, record.LocalCaseID))
            return false;
        // A nonzero state gives the case its tick in FillList and brings up the overwrite question
        // at the next download.
        record.LocalState = 2;
        done.push_back(record);
        m_completedInRun = static_cast<int>(done.size());
        // Keeps the highest ID by CaseIdOrder, which need not be the one downloaded last.
        if (m_lastCaseId.empty() || CaseIdOrder(record.LocalCaseID) > CaseIdOrder(m_lastCaseId))
            m_lastCaseId = record.LocalCaseID;
        m_downloaded = true;
        {
            std::lock_guard<std::mutex> lock(m_casesMutex);
            m_cases.at(static_cast<size_t>(selected[k])) = record;
        }
        // With three cases selected the lower bar goes to 33, 66 and 100.
        PostProgress(100, k + 1 == selected.size() ? 100 : static_cast<int>((k + 1) * 100 / selected.size()));
    }
    PostRows();
    // Just the cases in done are deleted from the archive. This also happens after a Cancel
    // answer, for the cases finished before it.
    if (m_deleteAfterRun.load() && !done.empty()) {
        std::vector<std::string> deleted;
        if (!DeleteUsbCases(m_dbPath, m_dbFolder, done, deleted))
            PostMessage("IDS_TXT_DOWNLOADTIP6");
        ListUsb();
    }
    return true;
}

bool CCaseDownLoadDlg::DeleteSelected(const std::vector<int>& selected)
{
    PostStatus(g_language.GetString("IDS_TXT_DOWNLOADTIP9"), "");
    bool ok;
    if (m_source == 1) {
        std::vector<tgDEVICECASEINFO> chosen;
        {
            // The lock must be released before ListUsb, which takes the same mutex again in
            // ShowListed; a std::mutex cannot be locked twice by one thread.
            std::lock_guard<std::mutex> lock(m_casesMutex);
            for (int row : selected)
                chosen.push_back(m_cases.at(static_cast<size_t>(row)));
        }
        std::vector<std::string> deleted;
        ok = DeleteUsbCases(m_dbPath, m_dbFolder, chosen, deleted);
        ListUsb();
    } else {
        std::lock_guard<std::mutex> lock(m_casesMutex);
        // The progress callback merely queues its update, so it does not wait for the window
        // thread while the lock is held.
        ok = DeleteSelectedCases(*m_link, m_cases, selected,
                                 [this](int perCase, int overall) { PostProgress(perCase, overall); });
    }
    PostRows();
    if (!ok)
        PostMessage("IDS_TXT_DOWNLOADTIP9");
    return ok;
}

// An empty second text leaves the second line as it is, unless the first is empty too: ("text",
// "") changes the first line, ("", "") clears both.
void CCaseDownLoadDlg::PostStatus(const std::string& status1, const std::string& status2)
{
    if (m_closing.load())
        return;
    // The texts are captured by value because the lambda runs after this call has returned.
    CallAfter([this, status1, status2] {
        m_status1->SetLabel(wxString::FromUTF8(status1));
        if (!status2.empty() || status1.empty())
            m_status2->SetLabel(wxString::FromUTF8(status2));
    });
}

// A negative value leaves its bar alone and values over 100 show as 100: (-1, 40) moves just the
// lower bar, (0, 0) resets both.
void CCaseDownLoadDlg::PostProgress(int perCase, int overall)
{
    if (m_closing.load())
        return;
    CallAfter([this, perCase, overall] {
        if (perCase >= 0) {
            m_bar1->SetValue(std::min(perCase, 100));
            m_percent1->SetLabel(wxString::Format("%d%%", std::min(perCase, 100)));
        }
        if (overall >= 0) {
            m_bar2->SetValue(std::min(overall, 100));
            m_percent2->SetLabel(wxString::Format("%d%%", std::min(overall, 100)));
        }
    });
}

void CCaseDownLoadDlg::PostCompletion(int cases)
{
    std::string text = g_language.GetString(kCompletedKey);
    const size_t count = text.find("%d");
    if (count != std::string::npos)
        text.replace(count, 2, std::to_string(cases));
    PostProgress(100, 100);
    if (!m_closing.load())
        CallAfter([this, text] {
            m_status1->SetLabel(wxString::FromUTF8(text));
            m_status2->SetLabel("");
        });
}

void CCaseDownLoadDlg::PostRows()
{
    if (!m_closing.load())
        CallAfter([this] { FillList(); });
}

// The box opens later on the window thread; the worker goes on without waiting for it to be
// closed.
void CCaseDownLoadDlg::PostMessage(const std::string& key)
{
    if (!m_closing.load())
        CallAfter([this, key] { wxMessageBox(Text(key), GetTitle(), wxOK | wxICON_INFORMATION, this); });
}

// Turns the box result into 1 to overwrite, 0 for no and -1 to end the download. Plain Yes and No
// leave the remembered answer unchanged; the two "all" answers and Cancel set it. A result not
// listed here counts as Cancel.
int CCaseDownLoadDlg::OverwriteAnswer(int boxResult, int& remembered)
{
    switch (boxResult) {
    case CQueryBox::kYes:
        return 1;
    case CQueryBox::kNo:
        return 0;
    case CQueryBox::kYesAll:
        remembered = 1;
        return 1;
    case CQueryBox::kNoAll:
        remembered = 0;
        return 0;
    case CQueryBox::kCancel:
    default:
        remembered = -1;
        return -1;
    }
}

// Called on the worker thread, which waits here while the window thread shows the question.
int CCaseDownLoadDlg::AskOverwrite(const tgDEVICECASEINFO& record)
{
    if (record.LocalState == 0)
        return 1;
    // -2 means that nothing is remembered yet. Any other value answers for the rest of the
    // download.
    if (m_rememberedAnswer != -2)
        return m_rememberedAnswer;
    // Shared with the queued lambda, so the promise still exists if the worker stops waiting
    // before the box is answered.
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> future = answer->get_future();
    CallAfter([this, answer, record] {
        CQueryBox question(record.LocalCaseID, record.szName, this);
        answer->set_value(question.ShowModal());
    });
    // Waits in steps of 50 ms instead of blocking, so that it notices when the dialog is being
    // destroyed.
    while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (m_closing.load())
            return -1;
    }
    return OverwriteAnswer(future.get(), m_rememberedAnswer);
}

// Rebuilds all rows from m_cases on the window thread. The lock is held throughout, so callers
// must have released it.
void CCaseDownLoadDlg::FillList()
{
    std::lock_guard<std::mutex> lock(m_casesMutex);
    m_list->DeleteAllItems();
    for (size_t i = 0; i < m_cases.size(); ++i) {
        const tgDEVICECASEINFO& r = m_cases[i];
        const bool local = r.LocalState != 0;
        // A tick in front marks a case that is in the case store.
        long row =
            m_list->InsertItem(static_cast<long>(i), wxString::FromUTF8((local ? "\u2611 " : "\u2610 ") + r.szID));
        // A value of "0" in age, height or weight is shown as an empty cell.
        auto zeroEmpty = [](const std::string& text) { return text == "0" ? std::string() : text; };
        // These fill columns 1 to 11, after the tick and ID in column 0. The order must match the
        // titles set in BuildWindow and the column numbers in OnColumnClick.
        const std::string texts[11] = {r.szCaseID,
                                       r.szName,
                                       r.szDateTime,
                                       r.Sex,
                                       zeroEmpty(r.iAge),
                                       zeroEmpty(r.iHeight),
                                       zeroEmpty(r.iWeight),
                                       r.szMonita,
                                       r.szSection,
                                       r.szOperator,
                                       r.samplestyle == "3" ? "Wilsion18" : "Wilsion12"};
        for (int c = 0; c < 11; ++c)
            m_list->SetItem(row, c + 1, wxString::FromUTF8(texts[c]));
        // SelectedRows hands this index to the jobs, which use it to look up the case in m_cases.
        m_list->SetItemData(row, static_cast<long>(i));
    }
}

std::vector<int> CCaseDownLoadDlg::SelectedRows() const
{
    std::vector<int> rows;
    for (long item = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item != -1;
         item = m_list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(static_cast<int>(m_list->GetItemData(item)));
    return rows;
}

// The Stop button is left out because it follows the kind of job; StartWorker and RunWorker set
// it.
void CCaseDownLoadDlg::EnableControls(bool actions, bool close)
{
    m_selectAll->Enable(actions);
    m_download->Enable(actions);
    m_delete->Enable(actions);
    m_deleteAfter->Enable(actions);
    m_close->Enable(close);
}

void CCaseDownLoadDlg::OnSelectAll(wxCommandEvent&)
{
    for (long i = 0; i < m_list->GetItemCount(); ++i)
        m_list->SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void CCaseDownLoadDlg::OnDownload(wxCommandEvent&)
{
    // Clears a stop left over from an earlier run, which would otherwise still be in force for
    // this download.
    m_stop.store(false);
    // An "all" answer or a Cancel holds for one download.
    m_rememberedAnswer = -2;
    StartWorker(m_source == 1 ? kDownloadUsb : kDownloadCart);
}

void CCaseDownLoadDlg::OnStop(wxCommandEvent&)
{
    // Just raises the flag. The worker ends by itself and then gives the buttons back.
    m_stop.store(true);
}

void CCaseDownLoadDlg::OnDelete(wxCommandEvent&)
{
    StartWorker(kDelete);
}

void CCaseDownLoadDlg::OnCloseButton(wxCommandEvent&)
{
    // A running job may still be using the link, so nothing is released until it has ended.
    if (m_running.load())
        return;
    // Released in reverse order of construction, so that no object outlives the one it was built
    // on.
    m_link.reset();
    m_stream.reset();
    m_port.reset();
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
}

void CCaseDownLoadDlg::OnClose(wxCloseEvent& event)
{
    // Neither Escape nor the window manager ends the dialog while a worker runs.
    if (m_running.load() && event.CanVeto()) {
        // When the event cannot be vetoed the close goes on, and the destructor waits for the
        // worker.
        event.Veto();
        return;
    }
    event.Skip();
}

// The first click on a column sorts upwards and the second downwards. The second also resets
// m_sortColumn to -1, so a third sorts upwards again.
void CCaseDownLoadDlg::OnColumnClick(wxListEvent& event)
{
    const int column = event.GetColumn();
    const bool descending = column == m_sortColumn;
    m_sortColumn = descending ? -1 : column;
    {
        std::lock_guard<std::mutex> lock(m_casesMutex);
        auto key = [column](const tgDEVICECASEINFO& r) -> std::string {
            switch (column) {
            case 0:
                return r.szID;
            case 1:
                return r.szCaseID;
            case 2:
                return r.szName;
            case 3:
                return r.szDateTime;
            case 4:
                return r.Sex;
            default:
                // Columns from 8 on have no key. All their rows compare equal, and the stable sort
                // leaves them in their present order.
                return {};
            }
        };
        std::stable_sort(m_cases.begin(), m_cases.end(), [&](const tgDEVICECASEINFO& a, const tgDEVICECASEINFO& b) {
            // Age, height and weight compare as numbers, so "9" comes before "10"; an empty text
            // counts as 0.
            if (column >= 5 && column <= 7) {
                const std::string& x = column == 5 ? a.iAge : column == 6 ? a.iHeight : a.iWeight;
                const std::string& y = column == 5 ? b.iAge : column == 6 ? b.iHeight : b.iWeight;
                int d = std::atoi(x.c_str()) - std::atoi(y.c_str());
                return descending ? d > 0 : d < 0;
            }
            std::string x = key(a), y = key(b);
            // Lower-casing both sides makes the order ignore ASCII case; other characters compare
            // by their bytes.
            for (char& ch : x)
                ch = ToLowerAscii(ch);
            for (char& ch : y)
                ch = ToLowerAscii(ch);
            return descending ? x > y : x < y;
        });
    }
    // Called after the block above has released the lock, because FillList takes the same mutex.
    FillList();
}
