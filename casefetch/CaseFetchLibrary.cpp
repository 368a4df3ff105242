#include "casefetch/CaseFetchLibrary.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

#include "casefetch/CartCommands.h"
#include "casefetch/CartPort.h"
#include "casefetch/CaseData.h"
#include "casefetch/CaseList.h"
#include "casefetch/CaseLog.h"
#include "platform/TextEncoding.h"

namespace casefetch {

namespace {

// A pause that a stop request cuts short.
void Sleep(int ms, const std::atomic<bool>* stop = nullptr)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (stop && stop->load())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string Text(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// The host hands the sex back as we listed it ("M"/"F"); the record keeps the
// cart's "1"/"2".
std::string SexField(const std::string& sex)
{
    if (!sex.empty() && (sex[0] == 'M' || sex[0] == 'm'))
        return "1";
    if (!sex.empty() && (sex[0] == 'F' || sex[0] == 'f'))
        return "2";
    return sex;
}

void FillFromInfo(const CaseInformation& info, CaseRecord& record)
{
    auto& f = record.fields;
    f[kFieldIndexInDevice] = Text(info.index_in_device, sizeof info.index_in_device);
    f[kFieldCaseId] = Text(info.caseid, sizeof info.caseid);
    f[kFieldName] = Text(info.name, sizeof info.name);
    f[kFieldTime] = Text(info.time, sizeof info.time);
    f[kFieldSex] = SexField(Text(info.sex, sizeof info.sex));
    f[kFieldOfficeId] = Text(info.officeid, sizeof info.officeid);
    f[kFieldInHospitalId] = Text(info.inhospitalid, sizeof info.inhospitalid);
    f[kFieldSickroomId] = Text(info.sickroomid, sizeof info.sickroomid);
    f[kFieldBedId] = Text(info.bedid, sizeof info.bedid);
    f[kFieldDiagnoses] = Text(info.diagnoses, sizeof info.diagnoses);
    f[kFieldMinnesota] = Text(info.minnesota, sizeof info.minnesota);
    const char* values[12] = {info.HR,        info.PRInterval, info.PDuration,   info.QRSDuration,
                              info.TDuration, info.QTInterval, info.QTcInterval, info.PAxis,
                              info.QRSAxis,   info.TAxis,      info.R_V5,        info.S_V1};
    std::string parameters;
    for (const char* v : values)
        parameters += Text(v, 20) + ";";
    f[kFieldParameters] = parameters;
    // The host's texts are in its code page, as the cart's are.
    for (std::string& text : f)
        text = CartTextToUtf8(text);
}

// The case data command's error for a file that cannot be moved to its
// name: also a case whose files cannot be put in place together.
constexpr int kErrorFileNotMoved = 12;

// Download-all tries a case this often in a row before it gives the case up
// until the next start: one that always fails would otherwise hold up every
// case behind it for ever.
constexpr int kTriesPerCase = 3;

std::string Formatted(const char* format, int value)
{
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Opens the port and runs the link check and the identity command.
// Results: 0, the callback code of the failure (1 or 3), or 10 when a stop
// cut an exchange short.
int OpenConversation(CCartPort& port, const WorkerParams& params, CCaseLog& log, std::string& device,
                     const std::function<bool()>& stopped)
{
    if (!port.Open(params.port)) {
        log.Write("串口打开失败!");
        return 1;
    }
    const auto failed = [&](const char* line, int code) {
        port.Close();
        if (stopped()) {
            log.Write("中止下载!");
            return 10;
        }
        log.Write(line);
        return code;
    };
    if (!CmdLink(port))
        return failed("设备正忙!", 1);
    if (!CmdIdentity(port, device))
        return failed("获取设备名称失败!", 3);
    device = CleanName(device);
    return 0;
}

// What a case's texts hold that XML cannot carry is left out before any file
// is written (XmlText), and the log names the case and the fields.
void CleanTexts(CCaseLog& log, CaseRecord& record, int index)
{
    const std::vector<int> fields = CleanCaseTexts(record);
    if (fields.empty())
        return;
    std::string names;
    for (const int field : fields)
        names += (names.empty() ? "" : "、") + CaseFieldName(field);
    log.Write(Formatted("第%d条病例", index) + "（" + record.fields[kFieldIndexInDevice] + "）的" + names +
              "含有XML文件不能容纳的字符，已删去!");
}

// A stored case whose delete on the cart a stop cut short, or that the cart
// refused: the case is in the folder and still on the cart, which code 8
// tells the host among the codes that end the run.
void TellKeptOnTheCart(CCaseLog& log, std::vector<int>& told, int index, bool stopped)
{
    log.Write(stopped ? Formatted("中止下载，第%d条病例已保存，未从设备删除!", index) : std::string("删除病例失败!"));
    told.push_back(8);
}

// Results: the length of the longest start of `text` within `most` bytes
// that splits no character: of UTF-8, or of the host's code page for a
// prefix that is no UTF-8.
size_t WholeCharacters(const std::string& text, size_t most)
{
    return IsValidUtf8(text) ? Utf8PrefixLength(text, most) : GbkPrefixLength(text, most);
}

// The base of a case's files, numbered when taken (FreeCaseBase). Name
// parts too long for a file name are cut, and the log names the case and
// the parts.
std::string CaseBase(CCaseLog& log, int index, const std::string& folder, const std::string& prefix,
                     const std::string& device, const CaseRecord& record, const std::string& stamp)
{
    const std::string& id = record.fields[kFieldIndexInDevice];
    std::vector<std::string> cut;
    const std::string base = CaseBaseName(folder, prefix, device, id, stamp, &cut);
    if (!cut.empty()) {
        std::string names;
        for (const std::string& name : cut)
            names += (names.empty() ? "" : "、") + name;
        log.Write(Formatted("第%d条病例", index) + "（" + id + "）的文件名过长，已截短" + names + "。");
    }
    return FreeCaseBase(base);
}

} // namespace

bool CWorker::EndedWithin(int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!finished.load()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Reap();
    return true;
}

void CWorker::StopAndJoin()
{
    stop.store(true);
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

void CWorker::Reap()
{
    if (finished.load() && thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

CCaseFetchLibrary& CCaseFetchLibrary::Instance()
{
    static CCaseFetchLibrary library;
    return library;
}

CCaseFetchLibrary::~CCaseFetchLibrary()
{
    // The program ends, on any thread: the host's main thread, another of
    // its threads, or the notify thread when the callback ends it. Exports
    // asked from now on refuse; whatever another thread is doing inside the
    // library ends or refuses without waiting for this one.
    m_ending.store(true);
    m_download.stop.store(true);
    m_information.stop.store(true);
    m_notifier.Close();
    {
        // Each worker is joined once: under the lock, as every export joins.
        std::lock_guard<std::mutex> lock(m_lifecycle);
        m_download.StopAndJoin();
        m_information.StopAndJoin();
        m_notifier.DropNotices();
    }
    // Without the lock: a callback under way may be inside an export, which
    // refuses once it has the lock. The outcomes queued are still delivered;
    // from the callback itself this returns at once.
    m_notifier.End();
}

std::string CaseStamp()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string CaseBaseName(const std::string& folder, const std::string& prefix, const std::string& device,
                         const std::string& field0, const std::string& stamp, std::vector<std::string>* cut)
{
    // Every part is cleaned: none may carry a separator or "..".
    struct Part {
        std::string text;
        const char* name;
    };
    std::vector<Part> parts;
    if (std::string cleanPrefix = CleanName(prefix); !cleanPrefix.empty())
        parts.push_back({std::move(cleanPrefix), "文件名前缀"});
    parts.push_back({CleanName(device), "设备名称"});
    parts.push_back({CleanName(field0), "病例编号"});
    // The stamp and the separators stay whole; the parts share the rest, a
    // short one keeping all it has and the long ones an equal share of what
    // is left.
    size_t room = kMostCaseBaseBytes - std::min(kMostCaseBaseBytes, stamp.size() + parts.size());
    std::vector<size_t> shortestFirst(parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
        shortestFirst[i] = i;
    std::stable_sort(shortestFirst.begin(), shortestFirst.end(),
                     [&](size_t a, size_t b) { return parts[a].text.size() < parts[b].text.size(); });
    for (size_t k = 0; k < shortestFirst.size(); ++k) {
        Part& part = parts[shortestFirst[k]];
        const size_t kept = WholeCharacters(part.text, room / (shortestFirst.size() - k));
        if (kept < part.text.size()) {
            part.text.resize(kept);
            if (cut)
                cut->push_back(part.name);
        }
        room -= kept;
    }
    std::string base = WithSlash(folder);
    for (const Part& part : parts)
        base += part.text + "_";
    return base + stamp;
}

int CCaseFetchLibrary::StartDownloadAll(int port, int intervalMs, const char* folder, DownloadNotifyProc callback)
{
    if (port < 1 || intervalMs < 0 || !folder)
        return 0;
    std::lock_guard<std::mutex> lock(m_lifecycle);
    if (m_ending.load() || !m_download.EndedWithin(10))
        return 0;
    m_download.Reap();
    WorkerParams params {port, intervalMs, folder, 0};
    if (params.path.empty())
        return 0;
    m_notifier.SetCallback(callback);
    const uint64_t hold = m_notifier.Start();
    if (hold == 0)
        return 0;
    m_download.stop.store(false);
    m_download.finished.store(false);
    try {
        m_download.thread = std::thread(&CCaseFetchLibrary::DownloadAllProc, this, params, hold);
    } catch (...) {
        m_download.finished.store(true);
        m_notifier.Release(hold);
        return 0;
    }
    return 1;
}

int CCaseFetchLibrary::StartSpecified(int port, int intervalMs, const char* folder, const SpecifiedCaseInfo* cases,
                                      int count, DownloadNotifyProc callback, int option)
{
    if (port < 1 || intervalMs < 0 || !folder)
        return 0;
    std::lock_guard<std::mutex> lock(m_lifecycle);
    if (m_ending.load())
        return 0;
    if (!m_download.EndedWithin(10)) {
        m_notifier.Post(14, 0);
        return 0;
    }
    if (!cases || count < 1 || count > 3000 || option < 0 || option > 2)
        return 0;
    std::vector<SpecifiedCaseInfo> list(cases, cases + count);
    WorkerParams params {port, intervalMs, folder, option};
    if (params.path.empty())
        return 0;
    m_notifier.SetCallback(callback);
    const uint64_t hold = m_notifier.Start();
    if (hold == 0)
        return 0;
    m_download.stop.store(false);
    m_download.finished.store(false);
    try {
        m_download.thread = std::thread(&CCaseFetchLibrary::DownloadSpecifiedProc, this, params, std::move(list), hold);
    } catch (...) {
        m_download.finished.store(true);
        m_notifier.Release(hold);
        return 0;
    }
    return 1;
}

int CCaseFetchLibrary::StartInformation(int port, const char* infoPath, DownloadNotifyProc callback,
                                        const CaseDateTime* from, const CaseDateTime* to)
{
    if (port < 1 || !infoPath || !*infoPath)
        return 0;
    std::lock_guard<std::mutex> lock(m_lifecycle);
    if (m_ending.load())
        return 0;
    if (!m_download.EndedWithin(10)) {
        m_notifier.Post(13, 0);
        return 0;
    }
    m_information.StopAndJoin();
    std::optional<CaseDateTime> fromBound, toBound;
    if (from)
        fromBound = *from;
    if (to)
        toBound = *to;
    WorkerParams params {port, 0, infoPath, 0};
    m_notifier.SetCallback(callback);
    const uint64_t hold = m_notifier.Start();
    if (hold == 0)
        return 0;
    m_information.stop.store(false);
    m_information.finished.store(false);
    try {
        m_information.thread = std::thread(&CCaseFetchLibrary::InformationProc, this, params, fromBound, toBound, hold);
    } catch (...) {
        m_information.finished.store(true);
        m_notifier.Release(hold);
        return 0;
    }
    return 1;
}

void CCaseFetchLibrary::StopDownload()
{
    StopWorker(m_download);
}

void CCaseFetchLibrary::StopInformation()
{
    StopWorker(m_information);
}

void CCaseFetchLibrary::StopWorker(CWorker& worker)
{
    std::thread delivery;
    {
        std::lock_guard<std::mutex> lock(m_lifecycle);
        if (m_ending.load())
            return; // the library's end stops everything
        // The notices posted before the stop returns are not worked off
        // first, also those the worker posts as it ends; the outcomes are,
        // so the host hears what became of every case.
        worker.stop.store(true);
        m_notifier.DropNotices();
        worker.StopAndJoin();
        m_notifier.DropNotices();
        // Decided under the lock: a start asked in the callback from now on
        // is refused, and one asked before it was stopped above with its
        // outcomes queued, so no worker runs unheard.
        delivery = m_notifier.BeginStop();
    }
    // Waited for without the lock: a callback under way may call the
    // library, and the stop waits for the callback.
    m_notifier.FinishStop(std::move(delivery));
}

void CCaseFetchLibrary::EndRun(CWorker& worker, const std::vector<int>& told, std::optional<uint64_t> hold)
{
    worker.finished.store(true);
    for (const int code : told)
        m_notifier.Post(code, 0);
    if (hold)
        m_notifier.Release(*hold);
}

void CCaseFetchLibrary::DownloadSpecifiedProc(WorkerParams params, std::vector<SpecifiedCaseInfo> cases, uint64_t hold)
{
    CCaseLog log;
    log.Open("DownloadLog");
    CCartPort port;
    port.SetStopCheck([this] { return m_download.stop.load(); });
    std::string device;
    const std::string folder = WithSlash(params.path);
    // What a host killed during an earlier download left.
    RemoveKilledDownloads(folder);
    const std::function<bool()> stopped = [this] { return m_download.stop.load(); };
    auto progress = [this](int percent) { m_notifier.PostNotice(11, percent); };
    int code = OpenConversation(port, params, log, device, stopped);
    bool failed = code != 0 && code != 10;
    bool cut = code == 10; // a stop ended the run: it ends with 10
    bool ended = false;    // the list was not worked off: no 15
    std::vector<int> told; // the codes that end the run (EndRun)
    if (failed)
        told.push_back(code);
    for (size_t i = 0; code == 0 && !failed && !ended && i < cases.size(); ++i) {
        SpecifiedCaseInfo& item = cases[i];
        if (stopped())
            break;
        CaseRecord record;
        if (!HasFreeSpace(folder)) {
            log.Write("存储空间不足!");
            told.push_back(9);
            ended = true;
            break;
        }
        if (stopped())
            break;
        const std::string stamp = CaseStamp();
        if (item.infoSupplied) {
            FillFromInfo(item.info, record);
        } else {
            std::string line;
            int error = CmdCaseInfo(port, item.index, record, line);
            if (stopped())
                break;
            if (error != 0) {
                log.Write(Formatted("获取病例信息失败!Error Code: %d", error));
                told.push_back(6);
                Sleep(params.intervalMs, &m_download.stop);
                failed = true;
                break;
            }
            log.Write(line);
        }
        CleanTexts(log, record, item.index);
        if (stopped())
            break;
        // A second case of one cart number in the same second gets a name
        // of its own.
        const std::string base =
            CaseBase(log, item.index, folder, Text(item.namePrefix, sizeof item.namePrefix), device, record, stamp);
        const std::string work = base + "/";
        const CCaseOutput output(base);
        std::string why;
        int error = CmdCaseData(port, record.fields[kFieldSelector], work, item.index, params.option, progress, &why);
        if (stopped()) {
            output.Discard();
            break;
        }
        if (error != 0) {
            log.Write(Formatted("获取病例数据失败!Error Code: %d", error));
            if (!why.empty())
                log.Write(why);
            output.Discard();
            told.push_back(7);
            Sleep(params.intervalMs, &m_download.stop);
            failed = true;
            break;
        }
        record.fields[kFieldTime] = CleanName(record.fields[kFieldTime]);
        why.clear();
        const bool aecg = params.option == 1 || WriteAecgForCase(CasePiece(work, ".xml"), work, record, stopped, &why);
        if (stopped()) {
            output.Discard();
            break;
        }
        if (!aecg) {
            // A file of no samples (a cart that declares size 0) ends here.
            log.Write("创建AECG病例文件失败!");
            if (!why.empty())
                log.Write(why);
            output.Discard();
            told.push_back(7);
            Sleep(params.intervalMs, &m_download.stop);
            failed = true;
            break;
        }
        if (!output.Commit()) {
            log.Write(Formatted("获取病例数据失败!Error Code: %d", kErrorFileNotMoved));
            output.Discard();
            told.push_back(7);
            Sleep(params.intervalMs, &m_download.stop);
            failed = true;
            break;
        }
        // The case is stored: its outcome is told whatever comes next.
        if (item.deleteAfterDownload) {
            const bool deleted = !stopped() && CmdDeleteCase(port, item.index);
            if (!deleted) {
                TellKeptOnTheCart(log, told, item.index, stopped());
                if (stopped())
                    break;
                Sleep(params.intervalMs, &m_download.stop);
                failed = true;
                break;
            }
            log.Write(Formatted("删除第%d条病例！", item.index));
            Sleep(params.intervalMs, &m_download.stop);
            // The cart renumbers the cases after a deleted one.
            for (size_t later = i + 1; later < cases.size(); ++later) {
                if (cases[later].index > item.index)
                    --cases[later].index;
            }
        }
        m_notifier.Post(0, 0);
        Sleep(params.intervalMs, &m_download.stop);
    }
    if (!failed && !ended && stopped()) {
        if (!cut)
            log.Write("中止下载!");
        cut = true;
    }
    if (cut) {
        told.push_back(10);
        ended = true;
    }
    port.Close();
    if (failed) {
        log.Write("下载过程异常或手动中止下载！");
    } else {
        log.Write("关闭串口。");
        if (!ended)
            told.push_back(15);
    }
    log.Close();
    EndRun(m_download, told, hold);
}

void CCaseFetchLibrary::DownloadAllProc(WorkerParams params, uint64_t hold)
{
    (void)hold; // this mode keeps the notify thread until StopDownloadCase
    CCaseLog log;
    log.Open("DownloadLog");
    CCartPort port;
    port.SetStopCheck([this] { return m_download.stop.load(); });
    std::string device;
    const std::string folder = WithSlash(params.path);
    // What a host killed during an earlier download left.
    RemoveKilledDownloads(folder);
    const std::function<bool()> stopped = [this] { return m_download.stop.load(); };
    auto progress = [this](int percent) { m_notifier.PostNotice(11, percent); };
    int code = OpenConversation(port, params, log, device, stopped);
    log.Close();
    if (code != 0) {
        log.Open("DownloadLog");
        log.Write(code == 10 ? "关闭串口。" : "下载过程异常或手动中止下载！");
        log.Close();
        EndRun(m_download, {code}, std::nullopt);
        return;
    }
    std::vector<int> told; // the codes that end the run (EndRun)
    // The cases before `next` were given up for this run and stay on the
    // cart; `failures` counts the failed tries in a row of case `next`.
    int next = 0;
    int failures = 0;
    // A failed try of case `next`: the code goes to the host with the case's
    // number on the cart, and the last allowed try gives the case up.
    auto failedTry = [&](int code, const std::string& id) {
        m_notifier.Post(code, next);
        if (++failures < kTriesPerCase)
            return;
        log.Write(Formatted("第%d条病例", next) + (id.empty() ? "" : "（" + id + "）") +
                  Formatted("连续%d次下载失败，本次不再下载！", failures));
        ++next;
        failures = 0;
    };
    for (;;) {
        log.Open("DownloadLog");
        CaseRecord record;
        if (!HasFreeSpace(folder)) {
            log.Write("存储空间不足!");
            told.push_back(9);
            break;
        }
        if (stopped()) {
            log.Write("中止下载!");
            told.push_back(10);
            break;
        }
        int count = 0;
        if (!CmdCaseCount(port, count)) {
            if (stopped())
                continue; // the check at the top ends the run
            log.Write("获取病例数失败。");
            // Told at every pass: a notice, as the count of none below.
            m_notifier.PostNotice(4, 0);
            log.Close();
            Sleep(params.intervalMs, &m_download.stop);
            continue;
        }
        if (count == 0) {
            m_notifier.PostNotice(5, 0);
            log.Close();
            Sleep(params.intervalMs, &m_download.stop);
            continue;
        }
        if (count <= next) {
            // Only cases given up are left.
            log.Close();
            Sleep(params.intervalMs, &m_download.stop);
            continue;
        }
        const std::string stamp = CaseStamp();
        std::string line;
        int error = CmdCaseInfo(port, next, record, line);
        if (stopped())
            continue; // the check at the top ends the run
        if (error != 0) {
            log.Write(Formatted("获取病例信息失败!Error Code: %d", error));
            failedTry(6, "");
            log.Close();
            Sleep(params.intervalMs, &m_download.stop);
            continue;
        }
        log.Write(line);
        CleanTexts(log, record, next);
        const std::string id = record.fields[kFieldIndexInDevice];
        const std::string base = CaseBase(log, next, folder, "", device, record, stamp);
        const std::string work = base + "/";
        const CCaseOutput output(base);
        std::string why;
        error = CmdCaseData(port, record.fields[kFieldSelector], work, next, params.option, progress, &why);
        if (stopped() || error != 0) {
            output.Discard();
            if (stopped())
                continue;
            log.Write(Formatted("获取病例数据失败!Error Code: %d", error));
            if (!why.empty())
                log.Write(why);
            failedTry(7, id);
            log.Close();
            Sleep(params.intervalMs, &m_download.stop);
            continue;
        }
        record.fields[kFieldTime] = CleanName(record.fields[kFieldTime]);
        why.clear();
        const bool aecg = params.option == 1 || WriteAecgForCase(CasePiece(work, ".xml"), work, record, stopped, &why);
        if (stopped()) {
            output.Discard();
            continue;
        }
        if (!aecg) {
            log.Write("创建AECG病例文件失败!");
            if (!why.empty())
                log.Write(why);
            output.Discard();
            failedTry(7, id);
            log.Close();
            Sleep(params.intervalMs, &m_download.stop);
            continue;
        }
        if (!output.Commit()) {
            log.Write(Formatted("获取病例数据失败!Error Code: %d", kErrorFileNotMoved));
            output.Discard();
            failedTry(7, id);
            log.Close();
            Sleep(params.intervalMs, &m_download.stop);
            continue;
        }
        failures = 0;
        // The case is stored: its outcome is told whatever comes next. One
        // that cannot be deleted would come back on every pass: the run
        // ends instead of downloading it for ever.
        const bool deleted = !stopped() && CmdDeleteCase(port, next);
        if (!deleted) {
            TellKeptOnTheCart(log, told, next, stopped());
            if (stopped())
                continue;
            break;
        }
        m_notifier.Post(0, 0);
        log.Close();
        Sleep(params.intervalMs, &m_download.stop);
    }
    port.Close();
    log.Write("关闭串口。");
    log.Close();
    Sleep(100);
    EndRun(m_download, told, std::nullopt);
}

void CCaseFetchLibrary::InformationProc(WorkerParams params, std::optional<CaseDateTime> from,
                                        std::optional<CaseDateTime> to, uint64_t hold)
{
    CCaseLog log;
    CCartPort port;
    port.SetStopCheck([this] { return m_information.stop.load(); });
    auto stopped = [this] { return m_information.stop.load(); };
    const std::string host = HostFolder();
    const std::string& listPath = params.path;
    bool failed = false;
    bool caseUnreadable = false;
    std::vector<int> told; // the codes that end the run (EndRun)
    std::vector<ListedCase> listed;
    std::string device;
    do {
        if (host.empty() || listPath.empty()) {
            failed = true;
            break;
        }
        std::remove(listPath.c_str());
        log.Open("InformationLog");
        int code = OpenConversation(port, params, log, device, stopped);
        if (code != 0) {
            told.push_back(code);
            failed = true;
            break;
        }
        if (!HasFreeSpace(host)) {
            log.Write("存储空间不足!");
            told.push_back(9);
            failed = true;
            break;
        }
        if (stopped()) {
            log.Write("中止下载!");
            told.push_back(10);
            failed = true;
            break;
        }
        int count = 0;
        if (!CmdCaseCount(port, count)) {
            const bool cut = stopped();
            log.Write(cut ? "中止下载!" : "获取病例数失败。");
            told.push_back(cut ? 10 : 4);
            failed = true;
            break;
        }
        if (count == 0) {
            m_notifier.PostNotice(11, 100);
            log.Write("设备中无病例。");
            told.push_back(5);
            break;
        }
        m_notifier.PostNotice(11, 0);
        for (int j = 0; j < count; ++j) {
            CaseRecord record;
            if (stopped()) {
                log.Write("中止下载!");
                told.push_back(10);
                failed = true;
                break;
            }
            std::string line;
            int error = CmdCaseInfo(port, j, record, line);
            if (error != 0 && stopped()) {
                log.Write("中止下载!");
                told.push_back(10);
                failed = true;
                break;
            }
            if (error != 0) {
                // One unreadable case hides no other: it is named with the
                // reason and the listing goes on past it. A cart that no
                // longer answers (one that claims more cases than it holds)
                // leaves the rest unread, which the log names too.
                log.Write(Formatted("第%d条病例", j) + Formatted("获取病例信息失败!Error Code: %d", error) +
                          "，未列出。");
                caseUnreadable = true;
                if (!CaseInfoAnswered(error)) {
                    if (j + 1 < count)
                        log.Write(Formatted("第%d", j + 1) + Formatted("至第%d条病例", count - 1) +
                                  "未读取：设备不再应答，未列出。");
                    break;
                }
                // What the cart still sends of the record would meet the
                // next command.
                port.AbandonTransfer();
                m_notifier.PostNotice(11, static_cast<int>((j + 1) / static_cast<double>(count) * 100));
                continue;
            }
            CleanTexts(log, record, j);
            // A case left out is named in the log with the reason.
            const CaseDate verdict = JudgeCaseDate(record.fields[kFieldTime], from, to);
            if (verdict == CaseDate::Kept)
                listed.emplace_back(j, record);
            else
                log.Write(Formatted("第%d条病例", j) + "（" + record.fields[kFieldIndexInDevice] + "）" +
                          DescribeCaseDate(verdict, record.fields[kFieldTime]) + "，未列出。");
            m_notifier.PostNotice(11, static_cast<int>((j + 1) / static_cast<double>(count) * 100));
        }
        if (failed)
            break;
        if (!WriteCaseListFile(listPath, listed)) {
            log.Write("保存病例信息文件失败!");
            told.push_back(12);
            failed = true;
            break;
        }
    } while (false);
    port.Close();
    if (failed) {
        log.Write("下载过程异常或手动中止下载！");
        std::remove(listPath.c_str());
    } else {
        log.Write("关闭串口。");
    }
    log.Close();
    // The run's end is told after 6 as well, so the host stops waiting.
    if (caseUnreadable && !failed)
        told.insert(told.begin(), 6);
    if (!failed)
        told.push_back(16);
    Sleep(100);
    EndRun(m_information, told, hold);
}

} // namespace casefetch
