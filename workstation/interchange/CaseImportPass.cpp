// The import pass of CCaseImporter over its source, a local folder or an
// FTP folder tree (libcurl), and the FTP listing. Kept apart from the
// import of one file, so that programs importing single files link no FTP.
#include "workstation/interchange/CaseImport.h"

#include "workstation/casestore/CaseDatabaseCheck.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgCommon.h"
#include "workstation/interchange/AecgDocument.h"
#include "workstation/interchange/ImportNames.h"
#include "workstation/interchange/ImportedFiles.h"
#include "platform/ScratchFolder.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Compares in lower case and asks for at least one character before the dot: with ext "aECG" the
// tail is ".aecg", so "A1.AECG" (7 characters against 5) matches and a file named just ".aecg"
// does not. ListFtpFiles applies it to folder names too.
bool MatchesExtension(const std::string& name, const std::string& ext)
{
    const std::string tail = "." + ToLowerText(ext);
    const std::string lower = ToLowerText(name);
    return lower.size() > tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
}

// The loop variable is unsigned so that bytes from 0x80 up, as in UTF-8 names, are not taken for
// negative values below 0x20. CR and LF are the ones that matter most: inside a name they would
// end an FTP command line and begin another.
bool HasControlCharacter(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// `path`, made first when missing.
const std::string& MadeFolder(const std::string& path)
{
    MakeDirectoryPath(path);
    return path;
}

// A private work folder under `parent` (made when missing), removed with
// its contents; its path ends with a slash, as the importer's folders do.
class CWorkFolder {
public:
    // MadeFolder runs inside the initializer because the parent must exist before m_folder is
    // constructed in it.
    explicit CWorkFolder(const std::string& parent) : m_folder("import-", MadeFolder(parent))
    {
        // Path() stays "" when there is no folder, without the slash, so callers can test it with
        // empty() instead of writing to "/".
        if (!m_folder.Path().empty())
            m_path = m_folder.Path() + "/";
    }
    const std::string& Path() const { return m_path; }

private:
    ScratchFolder m_folder;
    std::string m_path;
};

// --- FTP through libcurl -------------------------------------------------

void InitCurlOnce()
{
    // curl_global_init is not thread-safe in every libcurl build, and passes may run on different
    // threads, so the first client made does it once for the process.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl's write callback: returning fewer bytes than were handed in makes the transfer fail. The
// limit of 8 MiB is tested before appending, so `out` never grows past it and Perform reports the
// failure.
size_t AppendToString(char* data, size_t size, size_t count, void* user)
{
    auto* out = static_cast<std::string*>(user);
    if (out->size() + size * count > (size_t {8} << 20))
        return 0; // a listing this large is not an import folder
    out->append(data, size * count);
    return size * count;
}

// fwrite counts items, libcurl wants bytes, hence the multiplication. On a full disk the count
// falls short and libcurl ends the transfer with a write error.
size_t WriteToFile(char* data, size_t size, size_t count, void* user)
{
    return std::fwrite(data, size, count, static_cast<FILE*>(user)) * size;
}

// One libcurl handle used for request after request: each public call sets its options afresh
// through Prepare, runs through Perform, and leaves the text of a failure in m_error. The settings
// are held by reference and must outlive the client. An object must not be used by two threads at
// once, as a libcurl handle may not be.
class CFtpClient {
public:
    explicit CFtpClient(const ImportSettings& settings) : m_settings(settings)
    {
        InitCurlOnce();
        m_curl = curl_easy_init();
        const int port = std::atoi(settings.ftpPort.c_str());
        // A port that is no number or out of range becomes 21: "2121" is kept, while "abc" (atoi
        // gives 0) and "70000" are replaced. m_base has no trailing slash; the users of it add
        // their own.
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
        // A failure of any kind, not only an unknown command, leads on to the LIST attempt below;
        // m_error then tells of the last attempt that failed.
        if (Fetch(folder, "MLSD", text)) {
            for (const std::string& line : Lines(text)) {
                // The first space ends the facts and the rest is the name, blanks included:
                // "type=file;size=120; a b.aECG" gives "a b.aECG".
                const size_t space = line.find(' ');
                if (space == std::string::npos)
                    continue;
                const std::string facts = ToLowerText(line.substr(0, space));
                const std::string name = line.substr(space + 1);
                // The semicolon and the "=" are part of the search, so "type=cdir;" and
                // "type=pdir;", the folder itself and its parent, match neither test and are
                // dropped.
                if (facts.find("type=dir;") != std::string::npos)
                    AddEntry(entries, name, true);
                else if (facts.find("type=file;") != std::string::npos)
                    AddEntry(entries, name, false);
            }
            return true;
        }
        // The failed MLSD may have delivered some lines already; they must not be parsed as LIST
        // lines.
        text.clear();
        if (!Fetch(folder, nullptr, text))
            return false;
        for (const std::string& line : Lines(text)) {
            // "drwxr-xr-x 2 user group 4096 Jan 01 12:00 name": the name is
            // what follows the eighth field.
            size_t at = 0;
            // Each turn skips blanks and then runs to the blank after the field. For "-rw-r--r-- 1
            // u g 120 Jan 01 12:00 a b.aECG" the eighth turn ends behind "12:00". A shorter line
            // such as "total 12" runs out of fields and leaves npos.
            for (int field = 0; field < 8 && at != std::string::npos; ++field) {
                at = line.find_first_not_of(' ', at);
                at = at == std::string::npos ? at : line.find(' ', at);
            }
            // Only folders ('d') and plain files ('-') are taken, so symbolic links ('l') are
            // never followed. An empty line has npos here already, which keeps line[0] from being
            // read.
            if (at == std::string::npos || line.empty() || (line[0] != 'd' && line[0] != '-'))
                continue;
            at = line.find_first_not_of(' ', at);
            if (at != std::string::npos)
                AddEntry(entries, line.substr(at), line[0] == 'd');
        }
        return true;
    }

    // Fetches one remote file into a new local file; on failure no partial file is left behind.
    // The mode's "x" makes fopen fail when the local name exists, so a caller that reuses a name
    // has to remove the old file first, as FetchFtpCaseFiles does.
    bool Download(const std::string& remotePath, const std::string& localPath)
    {
        FILE* file = std::fopen(localPath.c_str(), "wbx");
        if (!file)
            return false;
        Prepare(UrlOf(remotePath, false));
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, WriteToFile);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, file);
        // Lets libcurl refuse a file whose size, as the server reports it, is over the limit for a
        // document, before its data is fetched.
        curl_easy_setopt(m_curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxAecgDocumentBytes));
        const bool ok = Perform();
        // Buffered bytes may reach the disk only at fclose, so a failed close counts as a failed
        // download even when the transfer succeeded.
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
        // These texts go into raw FTP commands without the escaping UrlOf gives, so a line break
        // in them would add a command of its own.
        if (HasControlCharacter(remotePath) || HasControlCharacter(folder) || HasControlCharacter(newName))
            return false;
        curl_slist* commands = nullptr;
        // The "*" tells libcurl to carry on when the command fails, as MKD does once the folder
        // exists. RNFR and RNTO have no "*": a refusal of either makes the whole request fail.
        // RNTO must follow RNFR directly.
        commands = curl_slist_append(commands, ("*MKD " + folder).c_str());
        commands = curl_slist_append(commands, ("RNFR " + remotePath).c_str());
        commands = curl_slist_append(commands, ("RNTO " + folder + "/" + newName).c_str());
        Prepare(m_base + "/");
        // No listing or file is wanted, only the commands; without this the request would also
        // list the folder of the URL.
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(m_curl, CURLOPT_QUOTE, commands);
        const bool ok = Perform();
        // libcurl keeps the pointer to the list, not a copy, so the option is cleared before the
        // list is freed.
        curl_easy_setopt(m_curl, CURLOPT_QUOTE, nullptr);
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, 0L);
        curl_slist_free_all(commands);
        return ok;
    }

private:
    // Splits at LF and drops a CR before it; a last line without a line end is kept. "a\r\nb"
    // gives "a" and "b".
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

    // Filters names for both listing forms. "." and ".." would lead the walk back to the same
    // folder or above it, and the remaining names are joined into remote paths and later into
    // local file names, so each must be a single plain name.
    static void AddEntry(std::vector<std::pair<std::string, bool>>& entries, const std::string& name, bool folder)
    {
        if (name.empty() || name == "." || name == ".." || !IsPlainFileName(name) || HasControlCharacter(name))
            return;
        entries.emplace_back(name, folder);
    }

    // One listing of a folder with the given command (null: curl's LIST).
    bool Fetch(const std::string& folder, const char* command, std::string& text)
    {
        // The slash that UrlOf puts at the end of a folder is what makes libcurl list it rather
        // than fetch a file of that name.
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
        // Clears what the request before set, such as the MLSD command or the write target, which
        // may be gone by now. libcurl keeps its open connections over a reset, so no new login is
        // needed each time. libcurl copies string options, so locals may be passed below.
        curl_easy_reset(m_curl);
        curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "ftp");
        // Without this libcurl may use signals for its timeouts, which does not work in a program
        // with several threads.
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, m_settings.connectTimeoutMs);
        // Bounds the whole request in seconds, transfer included, while the connect timeout above
        // is in milliseconds. The two low-speed options end a stalled transfer sooner: under 1
        // byte a second for 30 seconds.
        curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, m_settings.requestTimeoutS);
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, 30L);
        curl_easy_setopt(m_curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
        curl_easy_setopt(m_curl, CURLOPT_FTP_USE_EPSV, m_settings.ftpPassive ? 1L : 0L);
        // Setting FTPPORT selects active mode, where the server connects back to us; "-" lets
        // libcurl use this machine's own address. Left unset, libcurl works in passive mode and
        // tries EPSV first.
        if (!m_settings.ftpPassive)
            curl_easy_setopt(m_curl, CURLOPT_FTPPORT, "-");
        const std::string login = m_settings.ftpLogin.empty() ? "anonymous" : m_settings.ftpLogin;
        curl_easy_setopt(m_curl, CURLOPT_USERNAME, login.c_str());
        curl_easy_setopt(m_curl, CURLOPT_PASSWORD, m_settings.ftpPassword.c_str());
    }

    // Runs the prepared request. m_error is written only on failure and not cleared by a later
    // success, so read it only right after a call that failed.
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
    // False means that a folder could not be listed, and one such sub-folder fails the whole walk.
    // Reaching a limit is no failure: the names gathered so far stand and the result is true.
    std::vector<std::pair<std::string, bool>> entries;
    if (!ftp.ListFolder(folder, entries))
        return false;
    std::vector<std::string> folders;
    for (const auto& [name, isFolder] : entries) {
        // The counter is shared by the whole tree, and entries that do not match count too, so
        // many foreign files also use up the 10000.
        if (++entriesSeen > kMaxFtpEntries)
            return true;
        // Applied to folders as well, this keeps the walk out of the "done" and "failed" folders
        // that RunPass makes beside the files; otherwise imported files would be listed again.
        if (!MatchesExtension(name, ext))
            continue;
        const std::string path = folder + "/" + name;
        if (isFolder)
            folders.push_back(path);
        else
            names.push_back(path);
    }
    // The top folder has depth 0, so a folder at depth 8 still gives its files but its sub-folders
    // are not entered.
    if (depth >= kMaxFtpDepth)
        return true;
    for (const std::string& sub : folders)
        if (!ListFtpFiles(ftp, sub, names, ext, depth + 1, entriesSeen))
            return false;
    return true;
}

// Moves a local file into `folder`/`name`, never replacing anything.
bool MoveAside(const std::string& source, const std::string& folder, const std::string& name)
{
    if (!MakeDirectoryPath(folder))
        return false;
    return MoveFile(source, folder + "/" + name);
}

// Local time as 14 digits, year first, so that names in the "failed" folder sort by time; at
// 9:07:02 it ends in "090702". Two calls within a second give the same text.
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

bool FetchFtpCaseFiles(const ImportSettings& settings, const std::string& workDir, std::vector<case_info_dev>& list,
                       std::string* error, std::vector<SetAsideFile>* setAside)
{
    list.clear();
    // The address is put into the URL unescaped. A "/" would end the host there and an "@" would
    // turn what precedes it into a login, so the request would go elsewhere than the setting seems
    // to say.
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
    // The root is passed as "" because ListFtpFiles puts "/" before each name; "/" would give
    // "//a.aECG".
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
        // The same local name serves every file, and Download refuses an existing one.
        unlink(local.c_str());
        // One file that cannot be fetched is set aside and the others are still checked; the
        // listing as a whole stays successful.
        if (!ftp.Download(remote, local)) {
            if (setAside)
                setAside->push_back({remote, "download failed: " + ftp.Error(), {}, ImportFault::Download, {}});
            continue;
        }
        CAecgDocument document;
        document.Load(local);
        case_info_dev record;
        std::string reason;
        ImportFault fault = ImportFault::Other;
        if (CheckListedFile(document, key, record, reason, &fault)) {
            // RunPass downloads the file again by this remote path, as the copy checked here is
            // removed below.
            record.strFileName = remote;
            list.push_back(record);
        } else if (setAside) {
            // The server's times are not ours to trust: its bytes tell a
            // change.
            const std::string digest = document.IsLoaded() ? document.Digest() : FileDigest(local);
            setAside->push_back({remote, reason, {}, fault, digest});
        }
        unlink(local.c_str());
    }
    return true;
}

std::vector<case_info_dev> CCaseImporter::List(std::string* error, std::vector<SetAsideFile>* setAside)
{
    std::vector<case_info_dev> list;
    // The result is not needed here: a failure leaves its text in `error` and the list empty.
    if (m_settings.importSource == 0)
        FetchFtpCaseFiles(m_settings, m_programDir + "datatmp/", list, error, setAside);
    else
        ListCaseFolder(m_settings.localPath, list, "*." + m_settings.ecgExt, Key(), setAside);
    return list;
}

// Lists the source, checks the database, then imports file by file. Each file ends in one of three
// ways: imported and moved to "done", bad (`fileIsBad`) and moved to "failed", or neither, when it
// stays in place for the next pass. A file's move comes after its import, so a pass broken off in
// between leaves the source where it was.
ImportPassResult CCaseImporter::RunPass(const StatusFn& status, const std::atomic<bool>* stop, CSetAsideLog* logged)
{
    ImportPassResult result;
    const auto say = [&](const std::string& text, int index, int count) {
        // Calling an empty std::function throws, and `status` may be empty.
        if (status)
            status(text, index, count);
    };
    // Rule 5: a file's line once, again when the file or its reason changed.
    CSetAsideLog thisPass;
    // Without the program's log a fresh one is used, which forgets everything at the end of the
    // pass.
    CSetAsideLog& log = logged ? *logged : thisPass;
    const std::string source = m_settings.importSource == 0
                                   ? "ftp://" + m_settings.ftpAddress + ":" + m_settings.ftpPort + "/"
                                   : TrimmedFolder(m_settings.localPath) + "/";
    const auto logOnce = [&](const SetAsideFile& file, const std::string& line) {
        if (log.ShouldLog(source, file))
            WriteLog(line);
    };
    say("searching", 0, 0);
    std::vector<case_info_dev> files;
    try {
        // Written straight into the result, so files set aside before an exception are still
        // logged below. `files` stays empty then, and the pass ends at the test for an empty list
        // with the error kept.
        files = List(&result.error, &result.setAside);
    } catch (const std::bad_alloc&) {
        result.error = "there is not enough memory to list the import source";
    } catch (const std::exception& error) {
        result.error = std::string("the listing of the import source failed (") + error.what() + ")";
    }
    result.listed = static_cast<int>(files.size());
    for (const SetAsideFile& file : result.setAside)
        logOnce(file, "Import: file " + file.fileName + " not taken from the import source: " + file.reason);
    const bool ftp = m_settings.importSource == 0;
    if (files.empty()) {
        say("nothing found", 0, 0);
        return result;
    }
    // Asked once a pass, so a damaged database is named once, not per file.
    if (std::string why; !CheckCaseDatabaseForWriting(m_programDir, false, why)) {
        result.error = why;
        // An empty file name stands for the source as a whole: the line is written once for a
        // source and again when `why` changes. No file has been touched yet, so all wait for the
        // next pass.
        logOnce({"", why, {}, ImportFault::Other, {}}, "Import: no file is imported: " + why);
        say("", 0, 0);
        return result;
    }
    std::unique_ptr<CFtpClient> client;
    if (ftp)
        client = std::make_unique<CFtpClient>(m_settings);
    for (size_t i = 0; i < files.size(); ++i) {
        // Looked at only between files, so a file once begun is also moved and logged.
        if (stop && stop->load())
            break;
        const int index = static_cast<int>(i) + 1;
        const int count = static_cast<int>(files.size());
        say("importing", index, count);
        case_info_dev record = files[i];
        const std::string which = "file " + record.strFileName;
        std::string caseId, reason, note;
        bool fileIsBad = false;
        bool done = false;
        ImportFault fault = ImportFault::Other;
        std::string fingerprint;
        if (!ftp) {
            // Taken before the import, because afterwards the file may have been moved away from
            // this path.
            fingerprint = FileFingerprint(TrimmedFolder(m_settings.localPath) + "/" + record.strFileName);
            done = ImportFile(m_settings.localPath, record, caseId, reason, &fileIsBad, nullptr, &fault, &note);
            const std::string dir = TrimmedFolder(m_settings.localPath) + "/";
            const std::string name = record.strFileName;
            const std::string info = CompanionName(name, ToLowerText(m_settings.ecgExt), m_settings.infoExt);
            const std::string pace = CompanionName(name, ToLowerText(m_settings.ecgExt), m_settings.paceExt);
            if (done || fileIsBad) {
                const std::string target = dir + (done ? "done" : "failed");
                // The prefix keeps files of the same name apart: "a.aECG" imported as case 0000012
                // becomes "done/0000012_a.aECG". A bad file has no new case, so the time stands in
                // for the ID.
                const std::string prefix = (done ? caseId : Stamp()) + "_";
                const bool moved = MoveAside(dir + name, target, prefix + name);
                // Companions get the same prefix as their ECG file, so the set can still be
                // matched up in the target folder. An empty name means that there is none to look
                // for.
                for (const std::string& companion : {info, pace})
                    if (!companion.empty() && PathExists(dir + companion))
                        MoveAside(dir + companion, target, prefix + companion);
                if (!moved)
                    WriteLog("Import: " + which + " could not be moved to its " + (done ? "done" : "failed") +
                             " folder");
            }
        } else {
            // A new folder for each file, removed at the end of this block, so that companions of
            // one case can never be picked up by the next.
            CWorkFolder work(m_programDir + "datatmp/");
            const std::string remote = record.strFileName;
            const std::string remoteName = FileNameOf(remote);
            const std::string remoteDir = FolderOf(remote);
            if (work.Path().empty() || !client->Download(remote, work.Path() + "case.aecg")) {
                reason = "download failed: " + client->Error();
            } else {
                const std::string info = CompanionName(remoteName, ToLowerText(m_settings.ecgExt), m_settings.infoExt);
                const std::string pace = CompanionName(remoteName, ToLowerText(m_settings.ecgExt), m_settings.paceExt);
                // The ECG file is stored as "case.aecg", so its companions must carry the names
                // the import derives from that one, not their remote names.
                const std::string ourInfo = CompanionName("case.aecg", "aecg", m_settings.infoExt);
                const std::string ourPace = CompanionName("case.aecg", "aecg", m_settings.paceExt);
                ImportSettings local = m_settings;
                // The worker looks for companions by its own settings, which must fit "case.aecg"
                // whatever extension the server's files have.
                local.ecgExt = "aecg";
                bool haveInfo = false, havePace = false;
                if (!info.empty())
                    haveInfo = client->Download(remoteDir + "/" + info, work.Path() + ourInfo);
                if (!pace.empty())
                    havePace = client->Download(remoteDir + "/" + pace, work.Path() + ourPace);
                // Same program folder, so the case lands in the same store; only the extension
                // differs. ImportFile leaves its source alone, so moving the remote files remains
                // the job of this pass.
                CCaseImporter worker(m_programDir, local);
                case_info_dev copy = record;
                copy.strFileName = "case.aecg";
                fingerprint = FileDigest(work.Path() + "case.aecg");
                done = worker.ImportFile(work.Path(), copy, caseId, reason, &fileIsBad, nullptr, &fault, &note);
                if (done || fileIsBad) {
                    // For "/in/a.aECG" the target is "/in/done"; with an empty remoteDir it is
                    // "/done", at the server's root.
                    const std::string target =
                        (remoteDir.empty() ? std::string() : remoteDir) + "/" + (done ? "done" : "failed");
                    const std::string prefix = (done ? caseId : Stamp()) + "_";
                    // A failed move is only logged: the case exists by now and is still counted as
                    // imported.
                    if (!client->Move(remote, target, prefix + remoteName))
                        WriteLog("Import: " + which + " could not be moved on the server: " + client->Error());
                    // Only a companion that was fetched is known to exist on the server, so only
                    // then is it moved.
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
            WriteLog("Import: case " + caseId + " made from " + which + (note.empty() ? "" : "; " + note));
        } else if (fileIsBad) {
            ++result.failed;
            // Unlike the branch below, `caseId` is passed on: it names the earlier case when the
            // file was refused as imported before.
            result.setAside.push_back({record.strFileName, reason, caseId, fault, fingerprint});
            // Written without logOnce, since a file is moved out of the source once and does not
            // come up again on each pass.
            WriteLog("Import: " + which + " moved to the failed folder: " + reason);
        } else {
            // A file left in place is met again on the next pass, so its line goes through
            // logOnce. It is neither counted in `failed` nor added to `setAside`.
            logOnce({record.strFileName, reason, {}, fault, fingerprint},
                    "Import: " + which + " left for the next pass: " + reason);
        }
    }
    say("", 0, 0);
    return result;
}
