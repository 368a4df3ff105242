#include "workstation/interchange/CaseImport.h"

#include "platform/AdoDatabase.h"
#include "platform/AdoParameter.h"
#include "platform/AdoRecordset.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "platform/TextEncoding.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgCommon.h"
#include "workstation/interchange/AecgReader.h"
#include "workstation/interchange/ImportedFiles.h"
#include "workstation/interchange/SampleConversion.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ToLowerText(std::string text)
{
    for (char& c : text)
        c = ToLowerAscii(c);
    return text;
}

bool MatchesExtension(const std::string& name, const std::string& ext)
{
    const std::string tail = "." + ToLowerText(ext);
    const std::string lower = ToLowerText(name);
    return lower.size() > tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
}

bool HasControlCharacter(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// A private work folder, removed with its contents.
class CWorkFolder {
public:
    explicit CWorkFolder(const std::string& parent)
    {
        MakeDirectoryPath(parent);
        std::string pattern = parent + "import-XXXXXX";
        if (mkdtemp(pattern.data()))
            m_path = pattern + "/";
    }
    ~CWorkFolder()
    {
        if (!m_path.empty()) {
            std::error_code error;
            fs::remove_all(m_path, error);
        }
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// --- FTP through libcurl -------------------------------------------------

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t AppendToString(char* data, size_t size, size_t count, void* user)
{
    auto* out = static_cast<std::string*>(user);
    if (out->size() + size * count > (size_t {8} << 20))
        return 0; // a listing this large is not an import folder
    out->append(data, size * count);
    return size * count;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* user)
{
    return std::fwrite(data, size, count, static_cast<FILE*>(user)) * size;
}

class CFtpClient {
public:
    explicit CFtpClient(const ImportSettings& settings) : m_settings(settings)
    {
        InitCurlOnce();
        m_curl = curl_easy_init();
        const int port = std::atoi(settings.ftpPort.c_str());
        m_base = "ftp://" + settings.ftpAddress + ":" + std::to_string(port > 0 && port < 65536 ? port : 21);
    }
    ~CFtpClient()
    {
        if (m_curl)
            curl_easy_cleanup(m_curl);
    }
    CFtpClient(const CFtpClient&) = delete;
    CFtpClient& operator=(const CFtpClient&) = delete;

    const std::string& Error() const { return m_error; }

    // Entries of a folder: names with a flag for folders. MLSD gives types
    // in a fixed form; servers without it get LIST in the Unix form.
    bool ListFolder(const std::string& folder, std::vector<std::pair<std::string, bool>>& entries)
    {
        std::string text;
        if (Fetch(folder, "MLSD", text)) {
            for (const std::string& line : Lines(text)) {
                const size_t space = line.find(' ');
                if (space == std::string::npos)
                    continue;
                const std::string facts = ToLowerText(line.substr(0, space));
                const std::string name = line.substr(space + 1);
                if (facts.find("type=dir;") != std::string::npos)
                    AddEntry(entries, name, true);
                else if (facts.find("type=file;") != std::string::npos)
                    AddEntry(entries, name, false);
            }
            return true;
        }
        text.clear();
        if (!Fetch(folder, nullptr, text))
            return false;
        for (const std::string& line : Lines(text)) {
            // "drwxr-xr-x 2 user group 4096 Jan 01 12:00 name": the name is
            // what follows the eighth field.
            size_t at = 0;
            for (int field = 0; field < 8 && at != std::string::npos; ++field) {
                at = line.find_first_not_of(' ', at);
                at = at == std::string::npos ? at : line.find(' ', at);
            }
            if (at == std::string::npos || line.empty() || (line[0] != 'd' && line[0] != '-'))
                continue;
            at = line.find_first_not_of(' ', at);
            if (at != std::string::npos)
                AddEntry(entries, line.substr(at), line[0] == 'd');
        }
        return true;
    }

    bool Download(const std::string& remotePath, const std::string& localPath)
    {
        FILE* file = std::fopen(localPath.c_str(), "wbx");
        if (!file)
            return false;
        Prepare(UrlOf(remotePath, false));
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, WriteToFile);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, file);
        curl_easy_setopt(m_curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxAecgDocumentBytes));
        const bool ok = Perform();
        const bool closed = std::fclose(file) == 0;
        if (!ok || !closed) {
            unlink(localPath.c_str());
            return false;
        }
        return true;
    }

    // Moves a remote file into `folder` (made when missing) under `newName`.
    bool Move(const std::string& remotePath, const std::string& folder, const std::string& newName)
    {
        if (HasControlCharacter(remotePath) || HasControlCharacter(folder) || HasControlCharacter(newName))
            return false;
        curl_slist* commands = nullptr;
        commands = curl_slist_append(commands, ("*MKD " + folder).c_str());
        commands = curl_slist_append(commands, ("RNFR " + remotePath).c_str());
        commands = curl_slist_append(commands, ("RNTO " + folder + "/" + newName).c_str());
        Prepare(m_base + "/");
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(m_curl, CURLOPT_QUOTE, commands);
        const bool ok = Perform();
        curl_easy_setopt(m_curl, CURLOPT_QUOTE, nullptr);
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, 0L);
        curl_slist_free_all(commands);
        return ok;
    }

private:
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            start = end + 1;
        }
        return lines;
    }

    static void AddEntry(std::vector<std::pair<std::string, bool>>& entries, const std::string& name, bool folder)
    {
        if (name.empty() || name == "." || name == ".." || !IsPlainFileName(name) || HasControlCharacter(name))
            return;
        entries.emplace_back(name, folder);
    }

    // One listing of a folder with the given command (null: curl's LIST).
    bool Fetch(const std::string& folder, const char* command, std::string& text)
    {
        Prepare(UrlOf(folder, true));
        if (command)
            curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, command);
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, AppendToString);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &text);
        return Perform();
    }

    std::string UrlOf(const std::string& path, bool folder)
    {
        // Absolute paths: "%2F" after the host makes the path start at the
        // server's root instead of the login folder.
        std::string url = m_base + "/%2F";
        size_t start = 0;
        bool first = true;
        while (start <= path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string::npos)
                end = path.size();
            const std::string part = path.substr(start, end - start);
            if (!part.empty()) {
                char* escaped = curl_easy_escape(m_curl, part.c_str(), static_cast<int>(part.size()));
                if (!first)
                    url += '/';
                url += escaped ? escaped : "";
                curl_free(escaped);
                first = false;
            }
            start = end + 1;
        }
        if (folder && !first)
            url += '/';
        return url;
    }

    void Prepare(const std::string& url)
    {
        curl_easy_reset(m_curl);
        curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, m_settings.connectTimeoutMs);
        curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, m_settings.requestTimeoutS);
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, 30L);
        curl_easy_setopt(m_curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
        curl_easy_setopt(m_curl, CURLOPT_FTP_USE_EPSV, m_settings.ftpPassive ? 1L : 0L);
        if (!m_settings.ftpPassive)
            curl_easy_setopt(m_curl, CURLOPT_FTPPORT, "-");
        const std::string login = m_settings.ftpLogin.empty() ? "anonymous" : m_settings.ftpLogin;
        curl_easy_setopt(m_curl, CURLOPT_USERNAME, login.c_str());
        curl_easy_setopt(m_curl, CURLOPT_PASSWORD, m_settings.ftpPassword.c_str());
    }

    bool Perform()
    {
        if (!m_curl) {
            m_error = "no FTP session";
            return false;
        }
        const CURLcode code = curl_easy_perform(m_curl);
        if (code != CURLE_OK) {
            m_error = curl_easy_strerror(code);
            return false;
        }
        return true;
    }

    const ImportSettings& m_settings;
    CURL* m_curl = nullptr;
    std::string m_base;
    std::string m_error;
};

// Appends the remote paths of the matching files under `folder`; only
// sub-folders whose names match the pattern's extension are entered.
bool ListFtpFiles(CFtpClient& ftp, const std::string& folder, std::vector<std::string>& names, const std::string& ext,
                  int depth, size_t& entriesSeen)
{
    std::vector<std::pair<std::string, bool>> entries;
    if (!ftp.ListFolder(folder, entries))
        return false;
    std::vector<std::string> folders;
    for (const auto& [name, isFolder] : entries) {
        if (++entriesSeen > kMaxFtpEntries)
            return true;
        if (!MatchesExtension(name, ext))
            continue;
        const std::string path = folder + "/" + name;
        if (isFolder)
            folders.push_back(path);
        else
            names.push_back(path);
    }
    if (depth >= kMaxFtpDepth)
        return true;
    for (const std::string& sub : folders)
        if (!ListFtpFiles(ftp, sub, names, ext, depth + 1, entriesSeen))
            return false;
    return true;
}

std::string TrimmedFolder(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool IsPlainNumber(const std::string& text)
{
    if (text.size() < 7 || text.size() > 12)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string SexCodeOfGender(const std::string& gender)
{
    if (gender == "M")
        return "0";
    if (gender == "F")
        return "1";
    return SexCodeFromText(gender);
}

// Moves a local file into `folder`/`name`, never replacing anything.
bool MoveAside(const std::string& source, const std::string& folder, const std::string& name)
{
    if (!MakeDirectoryPath(folder))
        return false;
    return MoveFile(source, folder + "/" + name);
}

std::string Stamp()
{
    SYSTEMTIME now;
    GetLocalTime(now);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}

} // namespace

ImportSettings ImportSettings::FromStore(const std::string& programDir)
{
    ImportSettings s;
    s.importSource = CSystemSettingStore::IMPORTSOURCE;
    s.ftpAddress = CSystemSettingStore::IP;
    s.ftpPort = CSystemSettingStore::PORT.empty() ? "21" : CSystemSettingStore::PORT;
    s.ftpLogin = CSystemSettingStore::LOGIN;
    s.ftpPassword = CSystemSettingStore::PSWD;
    s.ftpPassive = CSystemSettingStore::PASV;
    s.ftpPath = CSystemSettingStore::PATH;
    s.localPath = CSystemSettingStore::LOCALPATH;
    CIniFile ini(programDir + "Settings.ini");
    const auto ext = [&](const char* key, std::string& field) {
        std::string value = ini.GetString("IMPORT_SET", key, "");
        if (!value.empty() && IsPlainFileName(value))
            field = value;
    };
    ext("ECGADD", s.ecgExt);
    ext("INFOADD", s.infoExt);
    ext("PACEADD", s.paceExt);
    return s;
}

std::string CompanionName(const std::string& fileName, const std::string& ecgExt, const std::string& ext)
{
    std::string lower = ToLowerText(fileName);
    if (ecgExt.empty() || lower.find(ecgExt) == std::string::npos)
        return {};
    std::string out;
    size_t start = 0;
    for (size_t at = lower.find(ecgExt); at != std::string::npos; at = lower.find(ecgExt, start)) {
        out += lower.substr(start, at - start) + ext;
        start = at + ecgExt.size();
    }
    out += lower.substr(start);
    return out == lower ? std::string() : out;
}

int ListCaseFolder(const std::string& folder, std::vector<case_info_dev>& list, const std::string& pattern,
                   const std::string& key)
{
    list.clear();
    if (folder.empty())
        return 0;
    std::vector<std::string> names;
    ListFolderFiles(TrimmedFolder(folder) + "/", names, pattern, false);
    const std::string codeKey = key.empty() ? CurrentAecgCodeKey() : key;
    for (const std::string& name : names) {
        const std::string path = TrimmedFolder(folder) + "/" + name;
        if (!VerifyAecgCode(path.c_str(), codeKey))
            continue;
        case_info_dev record;
        if (const int r = ReadOtherDeviceInfo(0, 0, path, record); r != 0) {
            // Named by its place only: file names may carry patient names.
            if (r == kInfoBadEncoding)
                WriteLog("Import: file " + std::to_string(&name - names.data() + 1) + " of " +
                         std::to_string(names.size()) + " in the folder not taken: its texts are in no known encoding");
            continue;
        }
        record.strFileName = name;
        list.push_back(record);
    }
    return static_cast<int>(list.size());
}

bool FetchFtpCaseFiles(const ImportSettings& settings, const std::string& workDir, std::vector<case_info_dev>& list,
                       std::string* error)
{
    list.clear();
    if (settings.ftpAddress.empty() || HasControlCharacter(settings.ftpAddress) ||
        settings.ftpAddress.find_first_of("/@ ") != std::string::npos) {
        if (error)
            *error = "no usable FTP server address";
        return false;
    }
    CFtpClient ftp(settings);
    std::vector<std::string> names;
    size_t seen = 0;
    const std::string top = TrimmedFolder(settings.ftpPath.empty() ? "/" : settings.ftpPath);
    if (!ListFtpFiles(ftp, top == "/" ? "" : top, names, settings.ecgExt, 0, seen)) {
        if (error)
            *error = ftp.Error();
        WriteLog("FTP: listing failed: " + ftp.Error());
        return false;
    }
    CWorkFolder work(workDir);
    if (work.Path().empty()) {
        if (error)
            *error = "no work folder";
        return false;
    }
    const std::string key = settings.codeKey.empty() ? CurrentAecgCodeKey() : settings.codeKey;
    const std::string local = work.Path() + "check.aecg";
    for (const std::string& remote : names) {
        unlink(local.c_str());
        if (!ftp.Download(remote, local))
            continue;
        case_info_dev record;
        if (VerifyAecgCode(local.c_str(), key) && ReadOtherDeviceInfo(0, 0, local, record) == 0) {
            record.strFileName = remote;
            list.push_back(record);
        }
        unlink(local.c_str());
    }
    return true;
}

std::string NextFreeCaseId(CADODatabase& db, const std::string& archiveDir, long long after)
{
    CADORecordset rs(db);
    if (!rs.Open("SELECT CaseID FROM CaseManage"))
        return {};
    long long highest = after;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string id;
        rs.GetFieldValue("CaseID", id);
        if (IsPlainNumber(id))
            highest = std::max(highest, std::atoll(id.c_str()));
    }
    rs.Close();
    for (long long n = highest + 1; n < highest + 100000; ++n) {
        char id[24];
        std::snprintf(id, sizeof id, "%07lld", n);
        CADORecordset check(db);
        if (!check.Open("SELECT 1 FROM CaseManage WHERE CaseID = ?", {CADOParameter(std::string(id))}))
            return {};
        if (check.IsEOF() && !PathExists(archiveDir + id))
            return id;
    }
    return {};
}

CCaseImporter::CCaseImporter(std::string programDir, ImportSettings settings)
    : m_programDir(std::move(programDir)), m_settings(std::move(settings))
{
    if (!m_programDir.empty() && m_programDir.back() != '/')
        m_programDir += '/';
}

std::string CCaseImporter::Key() const
{
    return m_settings.codeKey.empty() ? CurrentAecgCodeKey() : m_settings.codeKey;
}

std::vector<case_info_dev> CCaseImporter::List(std::string* error)
{
    std::vector<case_info_dev> list;
    if (m_settings.importSource == 0)
        FetchFtpCaseFiles(m_settings, m_programDir + "datatmp/", list, error);
    else
        ListCaseFolder(m_settings.localPath, list, "*." + m_settings.ecgExt, Key());
    return list;
}

bool CCaseImporter::ImportFile(const std::string& folder, const case_info_dev& record, std::string& caseId,
                               std::string& reason, bool* fileIsBad)
{
    if (fileIsBad)
        *fileIsBad = false;
    const auto bad = [&](const std::string& why) {
        reason = why;
        if (fileIsBad)
            *fileIsBad = true;
        return false;
    };
    const std::string name = record.strFileName;
    if (!IsPlainFileName(name))
        return bad("not a plain file name");
    const std::string source = TrimmedFolder(folder) + "/" + name;
    if (!VerifyAecgCode(source.c_str(), Key()))
        return bad("integrity code does not verify");
    const std::string digest = FileDigest(source);
    if (digest.empty()) {
        reason = "the file cannot be read";
        return false;
    }

    CADODatabase db;
    if (!OpenCaseDatabase(db, m_programDir)) {
        reason = "case database: " + db.GetLastError();
        return false;
    }
    std::string earlier;
    if (!FindImportedCase(db, digest, earlier)) {
        reason = "case database: " + db.GetLastError();
        return false;
    }
    if (!earlier.empty())
        return bad("already imported as case " + earlier);

    // The case is built in a stage folder and takes its number only when
    // complete; until its row exists it is marked, so a killed import
    // leaves nothing start-up does not clear.
    const std::string archiveDir = m_programDir + kArchiveFolder;
    const std::string stage = MakeStageFolder(archiveDir, kImportStageKind, "");
    if (stage.empty()) {
        reason = "the case root " + archiveDir + " cannot be written: " + DescribeWriteFailure(archiveDir, 1, {});
        return false;
    }
    const auto dropStage = [&] { RemoveWorkFolder(stage); };

    int leads = 0, frankLeads = 0;
    std::string why;
    const int r = ImportOtherDeviceFile(0, 0, source, stage + "/ecg.kdx", "", kWilsonRawBaseline, 1000,
                                        static_cast<float>(kRawCountsPerMv), &leads, &frankLeads, &why);
    if (r != 0 || leads < 12 || !PathExists(stage + "/ecg.kdx")) {
        dropStage();
        if (r == -32) {
            // Our disk, not the file: it stays for the next pass.
            reason = "conversion failed: " + why;
            return false;
        }
        return bad(r != 0 ? "conversion failed: " + why : "only " + std::to_string(leads) + " Wilson leads");
    }
    const std::string infoName = CompanionName(name, ToLowerText(m_settings.ecgExt), m_settings.infoExt);
    const std::string paceName = CompanionName(name, ToLowerText(m_settings.ecgExt), m_settings.paceExt);
    const std::string dir = TrimmedFolder(folder) + "/";
    const bool companionsCopied =
        (infoName.empty() || !PathExists(dir + infoName) || CopyFile(dir + infoName, stage + "/info.xml", false)) &&
        (paceName.empty() || !PathExists(dir + paceName) || CopyFile(dir + paceName, stage + "/pmsW.kdx", false));
    if (!companionsCopied || !MarkCaseFolderIncomplete(stage)) {
        reason = "the case files cannot be written: " + DescribeWriteFailure(stage, 1 << 20, {});
        dropStage();
        return false;
    }

    CASE_INFO caseInfo;
    caseInfo.CaseName = record.strName;
    caseInfo.CaseAge = record.strAge;
    caseInfo.CaseSex = SexCodeOfGender(record.strSex);
    ParseSqlDateTime(record.strCheckTime, caseInfo.CheckTime);
    caseInfo.CaseBirthday = SYSTEMTIME {kNoBirthdayYear, 1, 0, 1, 1, 1, 1, 0};
    ParseSqlDateTime(record.strBirthday, caseInfo.CaseBirthday);
    if (ReadImportedCaseInfo(stage + "/info.xml", caseInfo) == kInfoBadEncoding) {
        dropStage();
        return bad("the info file's texts are in no known encoding");
    }
    caseInfo.CaseSex = SexCodeFromText(caseInfo.CaseSex); // the info file may hold the words
    // The lead count is what the file holds, whatever the info file says.
    caseInfo.SampleFasion = leads == 18 ? "30" : leads == 15 ? "20" : "10";

    // The stage takes the first free number in one rename, never a folder
    // made meanwhile; the journal names the number before it does.
    std::string id;
    for (long long after = 0; id.empty();) {
        const std::string candidate = NextFreeCaseId(db, archiveDir + "/", after);
        if (candidate.empty() || !BeginIncompleteCase(archiveDir, candidate)) {
            dropStage();
            reason = candidate.empty() ? "no free case ID"
                                       : "the case root cannot be written: " + DescribeWriteFailure(archiveDir, 1, {});
            return false;
        }
        if (RenameWithoutReplacing(stage, archiveDir + "/" + candidate)) {
            id = candidate;
            continue;
        }
        const int error = errno;
        AbandonIncompleteCase(archiveDir, candidate);
        if (error != EEXIST && error != ENOTEMPTY) {
            dropStage();
            reason = "case folder " + candidate + " cannot be made";
            return false;
        }
        after = std::atoll(candidate.c_str());
    }
    const std::string caseFolder = archiveDir + "/" + id;
    caseInfo.CaseID = id;

    CADORecordset rs(db);
    std::string signPath;
    if (!rs.OpenTable("CaseManage", "WHERE 0") || !rs.AddNew() ||
        !WriteCaseRecord(rs, caseInfo, m_programDir, signPath) || !rs.Update()) {
        reason = "case " + id + " not inserted: " + rs.GetLastError();
        WriteLog("Import: case " + id + " not inserted into the case table");
        RemoveWorkFolder(caseFolder);
        FinishIncompleteCase(archiveDir, id);
        return false;
    }
    FinishIncompleteCase(archiveDir, id);
    if (!RememberImportedCase(db, digest, id))
        WriteLog("Import: case " + id + " made, but its source file is not remembered: " + db.GetLastError());
    caseId = id;
    return true;
}

ImportPassResult CCaseImporter::RunPass(const StatusFn& status, const std::atomic<bool>* stop)
{
    ImportPassResult result;
    const auto say = [&](const std::string& text, int index, int count) {
        if (status)
            status(text, index, count);
    };
    say("searching", 0, 0);
    std::vector<case_info_dev> files = List(&result.error);
    result.listed = static_cast<int>(files.size());
    const bool ftp = m_settings.importSource == 0;
    if (files.empty()) {
        say("nothing found", 0, 0);
        return result;
    }
    std::unique_ptr<CFtpClient> client;
    if (ftp)
        client = std::make_unique<CFtpClient>(m_settings);
    for (size_t i = 0; i < files.size(); ++i) {
        if (stop && stop->load())
            break;
        const int index = static_cast<int>(i) + 1;
        const int count = static_cast<int>(files.size());
        say("importing", index, count);
        const std::string which = "file " + std::to_string(index) + " of " + std::to_string(count);
        case_info_dev record = files[i];
        std::string caseId, reason;
        bool fileIsBad = false;
        bool done = false;
        if (!ftp) {
            done = ImportFile(m_settings.localPath, record, caseId, reason, &fileIsBad);
            const std::string dir = TrimmedFolder(m_settings.localPath) + "/";
            const std::string name = record.strFileName;
            const std::string info = CompanionName(name, ToLowerText(m_settings.ecgExt), m_settings.infoExt);
            const std::string pace = CompanionName(name, ToLowerText(m_settings.ecgExt), m_settings.paceExt);
            if (done || fileIsBad) {
                const std::string target = dir + (done ? "done" : "failed");
                const std::string prefix = (done ? caseId : Stamp()) + "_";
                const bool moved = MoveAside(dir + name, target, prefix + name);
                for (const std::string& companion : {info, pace})
                    if (!companion.empty() && PathExists(dir + companion))
                        MoveAside(dir + companion, target, prefix + companion);
                if (!moved)
                    WriteLog("Import: " + which + " could not be moved to its " + (done ? "done" : "failed") +
                             " folder");
            }
        } else {
            CWorkFolder work(m_programDir + "datatmp/");
            const std::string remote = record.strFileName;
            const std::string remoteName = FileNameOf(remote);
            const std::string remoteDir = FolderOf(remote);
            if (work.Path().empty() || !client->Download(remote, work.Path() + "case.aecg")) {
                reason = "download failed: " + client->Error();
            } else {
                const std::string info = CompanionName(remoteName, ToLowerText(m_settings.ecgExt), m_settings.infoExt);
                const std::string pace = CompanionName(remoteName, ToLowerText(m_settings.ecgExt), m_settings.paceExt);
                const std::string ourInfo = CompanionName("case.aecg", "aecg", m_settings.infoExt);
                const std::string ourPace = CompanionName("case.aecg", "aecg", m_settings.paceExt);
                ImportSettings local = m_settings;
                local.ecgExt = "aecg";
                bool haveInfo = false, havePace = false;
                if (!info.empty())
                    haveInfo = client->Download(remoteDir + "/" + info, work.Path() + ourInfo);
                if (!pace.empty())
                    havePace = client->Download(remoteDir + "/" + pace, work.Path() + ourPace);
                CCaseImporter worker(m_programDir, local);
                case_info_dev copy = record;
                copy.strFileName = "case.aecg";
                done = worker.ImportFile(work.Path(), copy, caseId, reason, &fileIsBad);
                if (done || fileIsBad) {
                    const std::string target =
                        (remoteDir.empty() ? std::string() : remoteDir) + "/" + (done ? "done" : "failed");
                    const std::string prefix = (done ? caseId : Stamp()) + "_";
                    if (!client->Move(remote, target, prefix + remoteName))
                        WriteLog("Import: " + which + " could not be moved on the server: " + client->Error());
                    if (haveInfo)
                        client->Move(remoteDir + "/" + info, target, prefix + info);
                    if (havePace)
                        client->Move(remoteDir + "/" + pace, target, prefix + pace);
                }
            }
        }
        if (done) {
            ++result.imported;
            result.caseIds.push_back(caseId);
            WriteLog("Import: case " + caseId + " made from " + which + " of this pass");
        } else if (fileIsBad) {
            ++result.failed;
            WriteLog("Import: " + which + " moved to the failed folder: " + reason);
        } else {
            WriteLog("Import: " + which + " left for the next pass: " + reason);
        }
    }
    say("", 0, 0);
    return result;
}

bool ImportSingleAecgFile(const std::string& file, const std::string& programDir, std::string& caseId,
                          std::string& reason)
{
    const std::string folder = FolderOf(file).empty() ? "." : FolderOf(file);
    const std::string name = FileNameOf(file);
    ImportSettings settings;
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        settings.ecgExt = name.substr(dot + 1);
    if (!VerifyAecgCode(file.c_str())) {
        reason = "integrity code missing or wrong";
        return false;
    }
    case_info_dev record;
    if (const int r = ReadOtherDeviceInfo(0, 0, file, record); r != 0) {
        reason = r == kInfoBadEncoding ? "the patient's texts are in no known encoding" : AecgImportResultText(r);
        return false;
    }
    record.strFileName = name;
    CCaseImporter importer(programDir, settings);
    return importer.ImportFile(folder, record, caseId, reason);
}
