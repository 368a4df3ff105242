#pragma once

// Import of HL7 aECG files into the case store: listing the files waiting
// in the import source (a local folder or an FTP folder tree), and turning
// each into a case folder and a row of CaseManage.
//
// Rules of an import:
// 1. Only files whose integrity code verifies and whose patient data can be
//    read are listed.
// 2. A source file is never lost: it is moved to the source's "done" folder
//    only after its case folder and table row are written, and a file that
//    cannot be converted is moved once to "failed" with a log line, so it is
//    neither lost nor retried for ever. A file that failed for our own
//    reasons (database, disk) stays where it is.
// 3. New case IDs are consecutive "%07d" numbers above the highest plain
//    numeric ID; an ID whose row or folder exists already is never used.
// 4. FTP files are fetched into a private work folder under names we make;
//    remote names with control characters are not touched, the folder walk
//    is bounded in depth and entries, every request in time.
// 5. The log names cases by case ID and each file set aside by its name
//    with the reason, once: again only when the file or its reason changes
//    (CSetAsideLog), not on every pass.
// 6. No failure to get memory ends the program: the file is refused with
//    that reason and its work folders are removed.

#include "workstation/interchange/ImportedCaseInfo.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CADODatabase;
class CAecgDocument;

struct ImportSettings {
    int importSource = 1; // 0 FTP server, anything else the local folder
    std::string ftpAddress;
    std::string ftpPort = "21";
    std::string ftpLogin;
    std::string ftpPassword;
    int ftpPassive = 0;
    std::string ftpPath;
    std::string localPath;
    std::string ecgExt = "aECG";
    std::string infoExt = "info";
    std::string paceExt = "pace";
    std::string codeKey; // "" the key in force (CurrentAecgCodeKey)
    long connectTimeoutMs = 5000;
    long requestTimeoutS = 120;

    // The settings store's [FTP] values and Settings.ini [IMPORT_SET] of the
    // program folder.
    static ImportSettings FromStore(const std::string& programDir);
};

inline constexpr int kMaxFtpDepth = 8;
inline constexpr size_t kMaxFtpEntries = 10000;

// What kind of fault set a file aside: the dialog says it in the user's
// words, the reason text gives the detail.
enum class ImportFault {
    Other,
    Unreadable,      // missing, a read failed
    NotAFile,        // a folder, pipe, device or socket of the name
    TooLarge,        // over the document limit
    NotXml,          // empty, or not well-formed
    Utf16,           // XML in UTF-16, which the import does not read
    Utf32,           // the same in UTF-32
    Binary,          // binary data, not text
    Pdf,             // a PDF document
    CutShort,        // the document ends early
    TooDeep,         // elements nested deeper than any ECG document's
    NotAecg,         // another root element
    NoCode,          // no integrity code: not stamped
    CodeMismatch,    // changed after the stamp, or stamped with another key
    Incomplete,      // no check time or lead sequences to make its code of
    PatientData,     // the patient's texts cannot be read
    Waveform,        // a lead missing or incomplete, a value or rate unusable
    NoMemory,        // the memory to read or convert it could not be had
    Download,        // not fetched from the FTP server
    AlreadyImported, // `caseId` names the case it became
};

// A file of the import source that was not taken: not listed (rule 1) or
// refused by its import. The name is the file's as listed (the plain name,
// or the remote path on FTP).
struct SetAsideFile {
    std::string fileName;
    std::string reason;
    std::string caseId; // the case it became, when it was imported before
    ImportFault fault = ImportFault::Other;
    // What the file was when set aside (its size and times, or its
    // digest): a change logs it again.
    std::string fingerprint;
};

// What the log said of the files set aside (rule 5): a file's line is
// written once in a run of the program, and again only when the file or
// its reason changed. One lives as long as the program and serves every
// pass, the import timer's and the Import dialog's, from their threads.
class CSetAsideLog {
public:
    // True when the line for this file, listed in `source` (the folder or
    // the server), must be written now.
    bool ShouldLog(const std::string& source, const SetAsideFile& file);

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_logged; // source and name: fingerprint and reason
};

// What a local file is now (size, times, inode): "" when it is gone.
std::string FileFingerprint(const std::string& path);

// The case store's sex code ("0" male, "1" female) of an HL7 gender code of
// a listed file ("M", "F"); other texts as the case store reads them.
std::string SexCodeOfGender(const std::string& gender);

// Rule 1 for one file already read. Results: true with its patient data
// in `record`; false with the reason it is not listed and, when given,
// `fault` its kind.
bool CheckListedFile(const CAecgDocument& document, const std::string& key, case_info_dev& record, std::string& reason,
                     ImportFault* fault = nullptr);

// What the import takes of a document already read, its integrity code
// aside: patient texts it can read and a recording of the twelve standard
// leads at one whole sampling rate, all of one length (aecg_case stamps
// nothing else). Results: true, with `note` (when given) naming the leads
// the case would leave out ("" none); false with the reason the import
// would give.
bool CheckImportableDocument(const CAecgDocument& document, std::string& reason, std::string* note = nullptr);

// Lists the local folder's files matching `pattern` ("*.aECG") that pass
// rule 1, sorted by name; `strFileName` is the plain name. The others go to
// `setAside`, when given, with the reason. Result: the count listed.
int ListCaseFolder(const std::string& folder, std::vector<case_info_dev>& list, const std::string& pattern,
                   const std::string& key = "", std::vector<SetAsideFile>* setAside = nullptr);

// Lists the FTP folder tree (rule 1); `strFileName` is the remote path.
// Checked copies live in a private folder under `workDir` and are removed.
// Files that fail rule 1 go to `setAside`, when given. Result: true when
// the server was reached and listed (`error` says why not, without the
// password).
bool FetchFtpCaseFiles(const ImportSettings& settings, const std::string& workDir, std::vector<case_info_dev>& list,
                       std::string* error = nullptr, std::vector<SetAsideFile>* setAside = nullptr);

// The companion name of an ECG file: its name in lower case with the ECG
// extension replaced; "" when the lower-case name does not hold the ECG
// extension (the source itself must never become a companion).
std::string CompanionName(const std::string& fileName, const std::string& ecgExt, const std::string& ext);

// The next free case ID (rule 3) of the table's own rows and the case root;
// "" when the table cannot be read.
std::string NextFreeCaseId(CADODatabase& db, const std::string& archiveDir, long long after = 0);

// What one import pass reports.
struct ImportPassResult {
    int listed = 0;
    int imported = 0;
    int failed = 0; // moved to "failed"
    std::vector<std::string> caseIds;
    // Files not listed, and files moved to "failed", each with its reason.
    std::vector<SetAsideFile> setAside;
    std::string error; // listing or database failure
};

class CCaseImporter {
public:
    using StatusFn = std::function<void(const std::string& status, int index, int count)>;

    // `programDir` ends in '/'; the case database and Archive lie in it.
    CCaseImporter(std::string programDir, ImportSettings settings);

    // One pass over the import source (rules above). `status` gets progress
    // (may be empty); `stop` ends the pass between files; `logged`, the
    // program's, keeps a file set aside from being logged again on every
    // pass (without it every pass logs it).
    ImportPassResult RunPass(const StatusFn& status = {}, const std::atomic<bool>* stop = nullptr,
                             CSetAsideLog* logged = nullptr);

    // Lists what the next pass would import; the files it would not take
    // go to `setAside`, when given.
    std::vector<case_info_dev> List(std::string* error = nullptr, std::vector<SetAsideFile>* setAside = nullptr);

    // Imports one local aECG file (with its companions in the same folder)
    // as a new case; the source is left alone. `read`, when given, is that
    // file as the caller read it already, so it is not read again. Result:
    // true with the case ID and, in `note` when given, the leads the case
    // left out ("" none); or false with the reason (`fault` its kind); a
    // file imported before is refused with `caseId` naming the case it
    // became.
    bool ImportFile(const std::string& folder, const case_info_dev& record, std::string& caseId, std::string& reason,
                    bool* fileIsBad = nullptr, const CAecgDocument* read = nullptr, ImportFault* fault = nullptr,
                    std::string* note = nullptr);

private:
    struct Work;
    bool ImportFileIn(Work& work, const std::string& folder, const case_info_dev& record, std::string& caseId,
                      std::string& reason, bool* fileIsBad, const CAecgDocument* read, ImportFault* fault,
                      std::string* note);
    std::string Key() const;

    std::string m_programDir;
    ImportSettings m_settings;
};

// The driver's import: verifies and imports FILE into the program folder's
// cases. Result: true with the case ID and, in `note` when given, the leads
// the case left out; false with the reason (also when the memory for it
// could not be had).
bool ImportSingleAecgFile(const std::string& file, const std::string& programDir, std::string& caseId,
                          std::string& reason, std::string* note = nullptr);
