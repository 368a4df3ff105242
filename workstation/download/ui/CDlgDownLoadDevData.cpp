/*
 * Runs a dialog that lists the cases on a cart and downloads the one the user picks, then converts
 * its raw samples for the workstation. Start loads the library, finds the port and asks for the
 * case list; the rest is driven by numbered notifications. The library's thread calls
 * DownloadNotify, which queues the code to the window's thread, where OnDownloadNotify fills the
 * list or starts the conversion. DownloadRow sets the file prefix and the running flag that the
 * later notifications depend on. The mutex guards the pointer to the open dialog, which the
 * constructor registers and the destructor clears.
 */
#include "workstation/download/ui/CDlgDownLoadDevData.h"

#include <wx/app.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>

#include "workstation/controls/ui/CDlgLoding.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/download/CartDownloadLink.h"
#include "workstation/download/CaseFetchApi.h"
#include "workstation/interchange/SampleConversion.h"

namespace fs = std::filesystem;

namespace {

// The window the library's callback posts to (one dialog at a time).
std::mutex g_notifyMutex;
CDlgDownLoadDevData* g_notifyWindow = nullptr;

// Reads a fixed-size character field that may fill its whole array with no terminator: strnlen
// stops at the first zero or at `size`, whichever comes first. Bytes that are not valid UTF-8 give
// an empty string.
wxString Utf8(const char* text, size_t size)
{
    return wxString::FromUTF8(std::string(text, strnlen(text, size)));
}

} // namespace

// Safe to call from the library's thread because it touches no control; it just queues a lambda on
// the window. The lock is held while queuing so that the destructor cannot clear the pointer
// between the test and the CallAfter. With no dialog registered the notification is dropped.
void DownloadNotify(int code, int value)
{
    std::lock_guard<std::mutex> lock(g_notifyMutex);
    if (g_notifyWindow)
        g_notifyWindow->CallAfter([code, value] {
            CDlgDownLoadDevData* window;
            {
                // The pointer is read again because the dialog may have gone between queuing and
                // running. The lock ends before the handler is called: the handler can open
                // message boxes, and holding it that long would block the library's next callback.
                std::lock_guard<std::mutex> again(g_notifyMutex);
                window = g_notifyWindow;
            }
            if (window)
                window->OnDownloadNotify(code, value);
        });
}

CDlgDownLoadDevData::CDlgDownLoadDevData(wxWindow* parent, const std::string& programDir, const std::string& workFolder,
                                         const std::string& convertedPath, int targetBaseline, float targetUnitsPerMv,
                                         int targetRate_Hz, int preferredPort)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("选择病例文件"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX),
      m_programDir(programDir), m_workFolder(workFolder), m_convertedPath(convertedPath),
      m_targetBaseline(targetBaseline), m_targetUnitsPerMv(targetUnitsPerMv), m_targetRate(targetRate_Hz),
      m_preferredPort(preferredPort)
{
    // Positions and sizes below are in dialog units, converted to pixels with this window's font,
    // so the layout scales with it.
    auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    new wxStaticText(this, wxID_ANY, wxString::FromUTF8("病例信息列表"), at(4, 4), size(49, 8));
    new wxStaticText(this, 1154, "", at(248, 3), size(128, 8));
    m_list = new wxListCtrl(this, 1020, at(4, 14), size(370, 165), wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
    m_status = new wxStaticText(this, 1021, wxString::FromUTF8("状态："), at(6, 181), size(129 * 2, 8));
    m_bar = new wxGauge(this, 1008, 100, at(5, 190), size(365, 8));
    SetClientSize(size(379, 202));
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CDlgDownLoadDevData::OnDblclkCaseList, this);
    std::lock_guard<std::mutex> lock(g_notifyMutex);
    g_notifyWindow = this;
}

CDlgDownLoadDevData::~CDlgDownLoadDevData()
{
    {
        // Unregistering comes first, so callbacks that arrive during the shutdown below find no
        // window. The block releases the mutex before the library is stopped, which lets a
        // callback waiting for it finish.
        std::lock_guard<std::mutex> lock(g_notifyMutex);
        g_notifyWindow = nullptr;
    }
    // Fetching is stopped before the library is released, since the library's own thread runs its
    // code.
    if (m_libraryLoaded) {
        StopCaseFetch();
        WriteLog("CDlgDownLoadDevData :: OnDestroy");
        FreeCaseFetch();
        WriteLog("CaseFetch released");
    }
}

bool CDlgDownLoadDevData::Start()
{
    const std::string path = m_programDir + "libCaseFetch.so";
    if (!PathExists(path)) {
        wxMessageBox(wxString::FromUTF8(path + " 文件未找到！"), GetTitle(), wxOK | wxICON_ERROR, this);
        return true; // stays open with an empty list
    }
    m_libraryLoaded = LoadCaseFetch(path);
    WriteLog("开始检索设备...");
    // The port search runs in the wait window, which ends with its result.
    WaitJobServices services;
    // A positive preferred port replaces the remembered one handed in by the wait window: with 3
    // preferred and 5 remembered, the search gets 3; with 0 preferred it gets 5.
    services.findPort = [this](int lastPort) {
        return FindCaseFetchPort(m_preferredPort > 0 ? m_preferredPort : lastPort);
    };
    // A port given by the caller is not remembered as the one used last.
    const std::string settings = m_preferredPort > 0 ? std::string() : m_programDir + "Settings.ini";
    {
        CDlgLoding wait(kWaitJobPortSearch, "", "", this, services, settings, m_programDir);
        m_port = wait.ShowModal();
    }
    // Valid ports start at 1; anything lower means the search found no cart, and the caller must
    // close the dialog.
    if (m_port < 1) {
        wxMessageBox(wxString::FromUTF8("未检测到设备，请插入设备后重试！"), GetTitle(), wxOK | wxICON_INFORMATION,
                     this);
        WriteLog("未检测到设备返回了.");
        return false;
    }
    SetupCaseList();
    std::string infoPath = (m_workFolder + "info.xml").substr(0, 260);
    // A true result means just that the fetch has started. The list stays empty until code 16
    // arrives. Notifications are queued to this thread, so none can be handled before the resets
    // below are done.
    if (FetchDownloadCaseInformation(m_port, infoPath.c_str(), DownloadNotify, nullptr, nullptr)) {
        WriteLog("开始获取设备上的病例信息...");
        m_records.clear();
        m_bar->SetValue(0);
        m_status->SetLabel(wxString::FromUTF8("正在获取设备上的病例信息..."));
        return true;
    }
    wxMessageBox(wxString::FromUTF8("启动下载病例信息线程失败！"), GetTitle(), wxOK | wxICON_ERROR, this);
    WriteLog("启动下载病例信息线程失败返回了.");
    return false;
}

// Items and columns are both removed first, so a repeated call does not append a second set of
// nine columns. The column order must match the indexes FillCaseList writes, and column 0 must
// stay the case index, which DownloadRow reads back from the list.
void CDlgDownLoadDevData::SetupCaseList()
{
    m_list->DeleteAllItems();
    m_list->DeleteAllColumns();
    const char* titles[9] = {"索引", "姓名", "性别", "病人编号", "检查时间", "科室", "住院号", "病房", "病床"};
    const int widths[9] = {80, 80, 40, 80, 130, 80, 80, 80, 80};
    for (int c = 0; c < 9; ++c)
        m_list->AppendColumn(wxString::FromUTF8(titles[c]), wxLIST_FORMAT_LEFT, widths[c]);
}

// Rebuilds the rows and m_records together, so that row k shows m_records[k]; DownloadRow relies
// on this pairing, so sorting or removing rows in one alone would download the wrong case. An
// empty path leaves the present list alone. A count of zero or less from the reader leaves both
// empty.
void CDlgDownLoadDevData::FillCaseList(const std::string& path)
{
    if (path.empty())
        return;
    m_list->DeleteAllItems();
    m_records.clear();
    std::vector<CaseInformation> buffer(kCaseInformationCapacity);
    const int n = FetchReadCaseInformation(path.substr(0, 260).c_str(), buffer.data());
    for (int k = 0; k < n; ++k) {
        const CaseInformation& r = buffer[static_cast<size_t>(k)];
        long row = m_list->InsertItem(k, Utf8(r.index, sizeof r.index));
        const char sex = r.sex[0];
        m_list->SetItem(row, 1, Utf8(r.name, sizeof r.name));
        m_list->SetItem(row, 2,
                        wxString::FromUTF8(sex == 'M' || sex == 'm'   ? "男"
                                           : sex == 'F' || sex == 'f' ? "女"
                                                                      : ""));
        m_list->SetItem(row, 3, Utf8(r.caseid, sizeof r.caseid));
        m_list->SetItem(row, 4, Utf8(r.time, sizeof r.time));
        m_list->SetItem(row, 5, Utf8(r.officeid, sizeof r.officeid));
        m_list->SetItem(row, 6, Utf8(r.inhospitalid, sizeof r.inhospitalid));
        m_list->SetItem(row, 7, Utf8(r.sickroomid, sizeof r.sickroomid));
        m_list->SetItem(row, 8, Utf8(r.bedid, sizeof r.bedid));
        m_records.push_back(r);
    }
}

// Runs on the window's thread. The value is clamped to the gauge's range of 0 to 100, so 130 shows
// as 100. The code indexes the text table; an empty entry, as for 11 and 16, leaves the status
// label unchanged here, and codes outside 0 to 16 are ignored.
void CDlgDownLoadDevData::OnDownloadNotify(int code, int value)
{
    value = std::clamp(value, 0, 100);
    static const char* const kTexts[17] = {"已下载新病例",
                                           "端口打开失败",
                                           "获取设备版本号失败",
                                           "获取设备标识失败",
                                           "获取病例数失败",
                                           "未检测到新病例",
                                           "获取病例信息失败",
                                           "获取病例数据失败",
                                           "删除病例失败",
                                           "磁盘空间不足",
                                           "中止下载",
                                           "",
                                           "保存病例信息文件失败",
                                           "正在下载病例数据，无法开启下载病例信息线程",
                                           "正在下载病例信息，无法开启下载病例数据线程",
                                           "指定病例下载完成",
                                           ""};
    if (code >= 0 && code < 17 && *kTexts[code])
        m_status->SetLabel(wxString::FromUTF8(kTexts[code]));
    switch (code) {
    // The case data could not be fetched or the download was stopped, so the flag is cleared to
    // let the user pick a row again.
    case 7:
    case 10:
        m_downloadRunning = false;
        break;
    case 11:
        m_bar->SetValue(value);
        break;
    // The running flag stays set while the file is converted; ConvertDownloadedCase clears it if
    // that fails.
    case 15:
        WriteLog("指定病例下载完成！");
        m_bar->SetValue(0);
        ConvertDownloadedCase();
        break;
    case 16: {
        const std::string info = m_workFolder + "info.xml";
        const bool exists = PathExists(info);
        const char* text = exists ? "病例信息下载完成,双击列表里的病例进行上传。" : "没有检测到机器上的病例信息。";
        m_status->SetLabel(wxString::FromUTF8(text));
        WriteLog(exists ? "病例信息下载完成..." : text);
        m_bar->SetValue(0);
        FillCaseList(info);
        break;
    }
    default:
        break;
    }
}

void CDlgDownLoadDevData::ConvertDownloadedCase()
{
    // The case's own raw file: the one named by this download's prefix, not
    // whatever .ecg an earlier run left in the folder.
    std::string source;
    std::error_code ec;
    // The error code overload makes a folder that cannot be opened yield no entries, which ends in
    // the "no data file" message below instead of an exception. The rfind at position 0 is a
    // starts-with test, and if several files match, the last one visited is used.
    for (const auto& entry : fs::directory_iterator(m_workFolder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && entry.path().extension() == ".ecg" && name.rfind(m_downloadPrefix, 0) == 0)
            source = entry.path().string();
    }
    if (source.empty()) {
        WriteLog("没有找到数据文件!");
        m_downloadRunning = false;
        wxMessageBox(wxString::FromUTF8("没有找到数据文件！"), GetTitle(), wxOK | wxICON_ERROR, this);
        return;
    }
    // The cart's raw samples are centred on 0 at 400 Hz, 400 units per mV.
    if (ConvertSampleFile(source, m_convertedPath, m_targetBaseline, 0, m_targetRate, 400, m_targetUnitsPerMv, 400.0,
                          12, false) == kConvertOk) {
        WriteLog("数据转换成功！");
        // EndModal is valid only for a dialog shown with ShowModal; one shown modelessly is hidden
        // instead. The running flag is left set on success, so this dialog takes no further
        // download.
        if (IsModal())
            EndModal(wxID_OK);
        else
            Hide();
        return;
    }
    WriteLog("数据格式错误！");
    m_downloadRunning = false;
    wxMessageBox(wxString::FromUTF8("数据格式错误！"), GetTitle(), wxOK | wxICON_ERROR, this);
}

void CDlgDownLoadDevData::OnDblclkCaseList(wxListEvent& event)
{
    DownloadRow(event.GetIndex());
}

void CDlgDownLoadDevData::DownloadRow(long row)
{
    // Rejects -1 and rows past the records, which protects the m_records access below.
    if (row < 0 || row >= static_cast<long>(m_records.size()))
        return;
    if (m_downloadRunning) {
        wxMessageBox(wxString::FromUTF8("正在处理下载病例请稍后。"), GetTitle(), wxOK | wxICON_INFORMATION, this);
        return;
    }
    std::string folder = m_workFolder.substr(0, 260);
    // Zero-initialised, so the strncpy below, which copies at most one byte less than the field,
    // always leaves a terminator.
    SpecifiedCaseInfo one {};
    one.index = std::atoi(m_list->GetItemText(row, 0).utf8_str());
    // The case leaves the cart only through a later, deliberate delete: the
    // workstation's conversion may still fail after the library stored it.
    one.deleteAfterDownload = 0;
    // The prefix is the UTC time in milliseconds, for example dl1700000000000, which sets this
    // download's files apart from earlier ones. It must be stored before the start, because
    // ConvertDownloadedCase searches by it.
    m_downloadPrefix = "dl" + std::to_string(wxGetUTCTimeMillis().GetValue());
    std::strncpy(one.namePrefix, m_downloadPrefix.c_str(), sizeof one.namePrefix - 1);
    one.infoSupplied = 1;
    one.info = m_records[static_cast<size_t>(row)];
    m_downloading = one.info;
    // Set before the library starts and taken back if the start fails, so a second double click
    // during the download is refused.
    m_downloadRunning = true;
    if (!FetchStartDownloadSpecifiedCasesEx(m_port, 100, folder.c_str(), &one, 1, DownloadNotify, 1)) {
        wxMessageBox(wxString::FromUTF8("启动下载指定病例线程失败！"), GetTitle(), wxOK | wxICON_ERROR, this);
        WriteLog("启动下载指定病例线程失败！");
        m_downloadRunning = false;
    }
}
