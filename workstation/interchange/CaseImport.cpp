/*
 * Turns aECG documents into cases: a folder on disk plus a row in the case table. A document is
 * first checked for its code and patient data, then converted in a stage folder, which is renamed
 * to a free case number before the row is written. Work records what stands on disk at each
 * moment, so that a failure can clear it away. The results separate a fault of the file, reported
 * through fileIsBad and an ImportFault, from trouble with the disk or database, after which the
 * same file can be tried again.
 */
#include "workstation/interchange/CaseImport.h"

#include "platform/AdoDatabase.h"
#include "platform/AdoParameter.h"
#include "platform/AdoRecordset.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "platform/TextEncoding.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseDatabaseCheck.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgCommon.h"
#include "workstation/interchange/AecgDocument.h"
#include "workstation/interchange/AecgReader.h"
#include "workstation/interchange/ImportNames.h"
#include "workstation/interchange/ImportedFiles.h"
#include "workstation/interchange/SampleConversion.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Tells whether a case ID counts towards the numbering. The limit of 12 digits keeps the value
// well inside a long long for atoll, and the minimum of 7 matches the "%07lld" that NextFreeCaseId
// writes.
bool IsPlainNumber(const std::string& text)
{
    if (text.size() < 7 || text.size() > 12)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

// "M" and "F" are settled here as "0" and "1"; other texts go through SexCodeFromText, which
// ImportFileIn also applies again after the info file was read.
std::string SexCodeOfGender(const std::string& gender)
{
    if (gender == "M")
        return "0";
    if (gender == "F")
        return "1";
    return SexCodeFromText(gender);
}

// Takes the source and its access data from the static setting store and the three file extensions
// from Settings.ini. An empty port becomes "21".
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
        // The extension is later spliced into file names, so a value that is no plain file name is
        // ignored like an empty one, and the field keeps its default.
        if (!value.empty() && IsPlainFileName(value))
            field = value;
    };
    ext("ECGADD", s.ecgExt);
    ext("INFOADD", s.infoExt);
    ext("PACEADD", s.paceExt);
    return s;
}

// Derives the name of a file that lies beside the recording by replacing the recording's extension
// text. The search runs on the lower-cased name, so `ecgExt` must come in lower case, and the
// result is lower case too. With "A1.XML", "xml" and "inf" the match is at 3, `out` becomes
// "a1.inf" and nothing is left to append. The result is "" when the extension does not occur.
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
    // An unchanged name would make the recording its own companion, so it counts as having none.
    return out == lower ? std::string() : out;
}

namespace {

// Translates a failed code check into the fault shown for the file. When the document was not
// loaded, the check knows no more than that, so the cause is taken from the document itself.
ImportFault FaultOfCheck(const CAecgDocument& document, AecgCodeFault check)
{
    switch (check) {
    case AecgCodeFault::NotLoaded:
        switch (document.Fault()) {
        case XmlFault::NotAFile:
            return ImportFault::NotAFile;
        case XmlFault::TooLarge:
            return ImportFault::TooLarge;
        case XmlFault::NotXml:
            return ImportFault::NotXml;
        case XmlFault::Utf16:
            return ImportFault::Utf16;
        case XmlFault::Utf32:
            return ImportFault::Utf32;
        case XmlFault::Binary:
            return ImportFault::Binary;
        case XmlFault::Pdf:
            return ImportFault::Pdf;
        case XmlFault::CutShort:
            return ImportFault::CutShort;
        case XmlFault::TooDeep:
            return ImportFault::TooDeep;
        case XmlFault::NoMemory:
            return ImportFault::NoMemory;
        case XmlFault::Unsupported:
        case XmlFault::Internal:
            return ImportFault::Other;
        default:
            return ImportFault::Unreadable;
        }
    case AecgCodeFault::NotAecg:
        return ImportFault::NotAecg;
    case AecgCodeFault::NoCodeInputs:
        return ImportFault::Incomplete;
    case AecgCodeFault::NoCode:
        return ImportFault::NoCode;
    case AecgCodeFault::Mismatch:
        return ImportFault::CodeMismatch;
    case AecgCodeFault::None:
        break;
    }
    return ImportFault::Other;
}

// The fault is an optional output throughout, so callers that need no kind pass null.
void SetFault(ImportFault* out, ImportFault fault)
{
    if (out)
        *out = fault;
}

// CaseRecording's result for a document that lacks a standard lead.
constexpr int kLacksStandardLead = -200;

// The recording a case takes of a document: the twelve standard leads (and
// V3R to V9 as far as the document fills a 15- or 18-lead layout) in the
// workstation's raw format, written to `ecgTarget`, or only checked when it
// is "". Results: 0 with the lead count and the leads left out; otherwise
// kLacksStandardLead or the conversion's result (ImportAecgFile) with
// `why` in words.
int CaseRecording(const CAecgDocument& document, const std::string& ecgTarget, int& leads, std::string& why,
                  std::vector<std::string>& leftOut)
{
    // The twelve standard leads are what a case is made of; the lead that
    // is missing is named, not only the count that is left.
    std::string missing;
    // The codes are looked up before the conversion so that the message can name the leads that
    // are missing.
    const std::vector<std::string> present = AecgLeadCodes(document);
    for (size_t i = 0; i < 12; ++i)
        if (std::find(present.begin(), present.end(), kWilsonLeadCodes[i]) == present.end())
            missing += (missing.empty() ? "" : ", ") + std::string(kWilsonLeadCodes[i]);
    if (!missing.empty()) {
        why = "the document has no sequence of lead " + missing + " (it holds " + std::to_string(present.size()) +
              " lead sequences)";
        return kLacksStandardLead;
    }
    int frankLeads = 0;
    std::string detail;
    const float unitsPerMv = static_cast<float>(kRawCountsPerMv);
    // The check and the real conversion get the same baseline, gain and rate, so a document is
    // judged by the values it would be imported with. The Frank count must be received but has no
    // use here.
    const int r = ecgTarget.empty() ? CheckAecgImport(document, true, false, kWilsonRawBaseline, 1000, unitsPerMv,
                                                      &leads, &frankLeads, &detail, &leftOut)
                                    : ImportOtherDeviceFile(0, 0, document, ecgTarget, "", kWilsonRawBaseline, 1000,
                                                            unitsPerMv, &leads, &frankLeads, &detail, &leftOut);
    if (r != 0)
        why = "conversion failed: " + detail;
    return r;
}

// What the log says of the leads a case left out; "" when none.
std::string LeftOutNote(const std::vector<std::string>& leftOut, int leads)
{
    if (leftOut.empty())
        return {};
    std::string names;
    // The codes come from the document and may be of any length, so each is cut to 40 characters
    // to keep the log line short.
    for (const std::string& code : leftOut)
        names += (names.empty() ? "" : ", ") + code.substr(0, 40);
    const char* layout = leads == 18   ? "I to V6, V3R to V5R and V7 to V9"
                         : leads == 15 ? "I to V6 and V3R to V5R"
                                       : "I to V6";
    return std::string(leftOut.size() == 1 ? "lead " : "leads ") + names + " left out: the case holds the " +
           std::to_string(leads) + " leads " + layout;
}

} // namespace

// Identifies one state of a file by size, modification time, change time and inode, without
// reading its content. Rewriting the file or putting another in its place normally alters at least
// one of them. A file that cannot be examined gives "".
std::string FileFingerprint(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return {};
    return std::to_string(status.st_size) + "/" + std::to_string(status.st_mtim.tv_sec) + "." +
           std::to_string(status.st_mtim.tv_nsec) + "/" + std::to_string(status.st_ctim.tv_sec) + "." +
           std::to_string(status.st_ctim.tv_nsec) + "/" + std::to_string(status.st_ino);
}

// Keeps a file that is refused in pass after pass from filling the log. The last logged state is
// kept per source and file name; a new fingerprint or a new reason counts as news and replaces it.
// A file refused for the same reason after being rewritten is therefore logged again.
bool CSetAsideLog::ShouldLog(const std::string& source, const SetAsideFile& file)
{
    const std::string what = file.fingerprint + "\n" + file.reason;
    const std::lock_guard<std::mutex> lock(m_mutex);
    // A name seen for the first time gets an empty entry here, which can never equal `what`, since
    // that holds at least the line break.
    std::string& logged = m_logged[source + "\n" + file.fileName];
    if (logged == what)
        return false;
    logged = what;
    return true;
}

namespace {

// The code is verified before the patient data is read, so a document that fails both is reported
// for its code. `record` is usable only when the result is true.
bool CheckListed(const CAecgDocument& document, const std::string& key, case_info_dev& record, std::string& reason,
                 ImportFault* fault)
{
    AecgCodeFault check = AecgCodeFault::None;
    if (!VerifyAecgCode(document, key, &reason, &check)) {
        SetFault(fault, FaultOfCheck(document, check));
        return false;
    }
    if (const int r = ReadOtherDeviceInfo(0, 0, document, record); r != 0) {
        reason = r == kInfoBadEncoding ? "the patient's texts are in no known encoding" : AecgImportResultText(r);
        SetFault(fault, ImportFault::PatientData);
        return false;
    }
    return true;
}

} // namespace

// Turns exceptions into a refusal with a reason, so that one file cannot end the listing of a
// whole folder. `fault` is written on refusal and left alone on success.
bool CheckListedFile(const CAecgDocument& document, const std::string& key, case_info_dev& record, std::string& reason,
                     ImportFault* fault)
{
    // A reader's failure of any kind is a refusal of the file.
    try {
        return CheckListed(document, key, record, reason, fault);
    } catch (const std::bad_alloc&) {
        reason = "there is not enough memory to read the file";
        SetFault(fault, ImportFault::NoMemory);
    } catch (const std::exception& error) {
        reason = std::string("the reader failed on the file (") + error.what() + ")";
        SetFault(fault, ImportFault::Other);
    }
    return false;
}

namespace {

// Goes through the patient data and the conversion as an import would, but with an empty target,
// so no recording is written. The document's code is not verified here; a caller that needs that
// uses CheckListedFile.
bool CheckImportable(const CAecgDocument& document, std::string& reason, std::string* note)
{
    case_info_dev record;
    if (const int r = ReadOtherDeviceInfo(0, 0, document, record); r != 0) {
        reason = r == kInfoBadEncoding ? "the patient's texts are in no known encoding" : AecgImportResultText(r);
        return false;
    }
    int leads = 0;
    std::vector<std::string> leftOut;
    if (CaseRecording(document, "", leads, reason, leftOut) != 0)
        return false;
    // Written only on success: a refused document leaves the caller's note as it was.
    if (note)
        *note = LeftOutNote(leftOut, leads);
    return true;
}

} // namespace

bool CheckImportableDocument(const CAecgDocument& document, std::string& reason, std::string* note)
{
    try {
        return CheckImportable(document, reason, note);
    } catch (const std::bad_alloc&) {
        reason = "there is not enough memory to read the file";
    } catch (const std::exception& error) {
        reason = std::string("the reader failed on the file (") + error.what() + ")";
    }
    return false;
}

// Lists the documents of a folder that pass CheckListedFile and returns their number. `list` is
// emptied first, while refused files are appended to whatever `setAside` already holds. An empty
// folder name gives 0 and an empty list.
int ListCaseFolder(const std::string& folder, std::vector<case_info_dev>& list, const std::string& pattern,
                   const std::string& key, std::vector<SetAsideFile>* setAside)
{
    list.clear();
    if (folder.empty())
        return 0;
    std::vector<std::string> names;
    ListFolderFiles(TrimmedFolder(folder) + "/", names, pattern, false);
    // Settled once before the loop, so all files of one listing are checked against the same key.
    const std::string codeKey = key.empty() ? CurrentAecgCodeKey() : key;
    for (const std::string& name : names) {
        const std::string path = TrimmedFolder(folder) + "/" + name;
        CAecgDocument document;
        // The result of loading is not tested here, because the code check reports an unloaded
        // document and FaultOfCheck then finds out why.
        document.Load(path);
        case_info_dev record;
        std::string reason;
        ImportFault fault = ImportFault::Other;
        if (!CheckListedFile(document, codeKey, record, reason, &fault)) {
            // The fingerprint is stored with the reason because CSetAsideLog compares both to tell
            // an old refusal from a new one.
            if (setAside)
                setAside->push_back({name, reason, {}, fault, FileFingerprint(path)});
            continue;
        }
        record.strFileName = name;
        list.push_back(record);
    }
    return static_cast<int>(list.size());
}

// Proposes the number after the highest one in use, but not below `after` + 1. With rows "0000012"
// and "0000040" and `after` 0 it tries "0000041"; if the caller then finds that folder taken, it
// passes 41 and gets "0000042" or a later one. The number is not reserved: another import may take
// it before the caller's rename. The result is "" when the database cannot be read or no number is
// free.
std::string NextFreeCaseId(CADODatabase& db, const std::string& archiveDir, long long after)
{
    // The table's own rows: an index that lacks some would give a number
    // the table holds again.
    CADORecordset rs(db);
    if (!rs.Open("SELECT CaseID FROM CaseManage NOT INDEXED"))
        return {};
    long long highest = after;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string id;
        rs.GetFieldValue("CaseID", id);
        // IDs of another form, such as ones with letters, do not take part in the numbering.
        if (IsPlainNumber(id))
            highest = std::max(highest, std::atoll(id.c_str()));
    }
    rs.Close();
    // The search gives up after 99,999 numbers instead of running on without end.
    for (long long n = highest + 1; n < highest + 100000; ++n) {
        char id[24];
        std::snprintf(id, sizeof id, "%07lld", n);
        CADORecordset check(db);
        if (!check.Open("SELECT 1 FROM CaseManage WHERE CaseID = ?", {CADOParameter(std::string(id))}))
            return {};
        // A number without a row may still have a case folder or a recording set aside under it,
        // and a new case must not be mixed up with either.
        if (check.IsEOF() && !PathExists(archiveDir + id) && !HasSetAsideRecording(archiveDir, id))
            return id;
    }
    return {};
}

CCaseImporter::CCaseImporter(std::string programDir, ImportSettings settings)
    : m_programDir(std::move(programDir)), m_settings(std::move(settings))
{
    // Paths are formed by plain appending, such as m_programDir + kArchiveFolder, so the slash
    // must be there. An empty directory stays empty and does not become the root.
    if (!m_programDir.empty() && m_programDir.back() != '/')
        m_programDir += '/';
}

// A key given in the settings goes before the current one.
std::string CCaseImporter::Key() const
{
    return m_settings.codeKey.empty() ? CurrentAecgCodeKey() : m_settings.codeKey;
}

// What an import has made so far, for the hand that clears it up when
// memory runs out in the middle.
struct CCaseImporter::Work {
    CWorkFileHold hold;     // of the stage, then of its case folder until its row is written
    std::string stage;      // the stage folder while it stands
    std::string archiveDir; // with caseId: the case folder made, its row not yet
    std::string caseId;
};

// Runs ImportFileIn and clears up when it leaves by an exception; on its ordinary failures
// ImportFileIn clears up itself. False with `fileIsBad` false means that the file itself was not
// found at fault. `caseId` can be filled on failure as well: it then names the case the same
// document became earlier.
bool CCaseImporter::ImportFile(const std::string& folder, const case_info_dev& record, std::string& caseId,
                               std::string& reason, bool* fileIsBad, const CAecgDocument* read, ImportFault* fault,
                               std::string* note)
{
    Work work;
    if (note)
        note->clear();
    // Everything the import held is given back as an exception leaves it;
    // what it made on disk goes too, and the file is set aside.
    const auto failed = [&](const std::string& why, ImportFault kind) {
        if (!work.stage.empty())
            RemoveWorkFolder(work.stage);
        // The folder goes first and its journal entry after it, so that an interruption between
        // the two still leaves the entry to point at what remains.
        if (!work.caseId.empty()) {
            RemoveWorkFolder(work.archiveDir + "/" + work.caseId);
            FinishIncompleteCase(work.archiveDir, work.caseId);
        }
        reason = why;
        SetFault(fault, kind);
        if (fileIsBad)
            *fileIsBad = true;
        return false;
    };
    try {
        return ImportFileIn(work, folder, record, caseId, reason, fileIsBad, read, fault, note);
    } catch (const std::bad_alloc&) {
        return failed("there is not enough memory to import the file", ImportFault::NoMemory);
    } catch (const std::exception& error) {
        return failed(std::string("the import failed on the file (") + error.what() + ")", ImportFault::Other);
    }
}

// The order of steps matters: verify, look up the digest, build the stage, rename it to a number,
// then write the rows. Failures before the rename drop the stage, later ones drop the case folder.
bool CCaseImporter::ImportFileIn(Work& work, const std::string& folder, const case_info_dev& record,
                                 std::string& caseId, std::string& reason, bool* fileIsBad, const CAecgDocument* read,
                                 ImportFault* fault, std::string* note)
{
    if (fileIsBad)
        *fileIsBad = false;
    // Preset so that the returns which do not go through `bad` still leave a defined fault.
    SetFault(fault, ImportFault::Other);
    const auto bad = [&](const std::string& why, ImportFault kind) {
        reason = why;
        SetFault(fault, kind);
        if (fileIsBad)
            *fileIsBad = true;
        return false;
    };
    const std::string name = record.strFileName;
    // The name is joined to the folder below, so a name with path parts could lead out of it.
    if (!IsPlainFileName(name))
        return bad("not a plain file name", ImportFault::Unreadable);
    const std::string source = TrimmedFolder(folder) + "/" + name;
    // The file is read and parsed once for the code, the digest and the
    // samples.
    CAecgDocument loaded;
    // A caller that has already parsed the file passes it in `read`; what it checked is then
    // exactly what is imported, even if the file changes meanwhile.
    if (!read)
        loaded.Load(source);
    const CAecgDocument& document = read ? *read : loaded;
    std::string why;
    AecgCodeFault check = AecgCodeFault::None;
    // Checked here although listed files have passed it before, because the file may have been
    // loaded anew just above.
    if (!VerifyAecgCode(document, Key(), &why, &check))
        return bad(why, FaultOfCheck(document, check));
    const std::string& digest = document.Digest();
    if (digest.empty()) {
        // Without a digest a repeated import could not be recognised, so nothing is imported; the
        // file is not marked bad.
        reason = "the file's digest cannot be computed";
        return false;
    }

    CADODatabase db;
    // Damage the page check misses refuses the write: a table that lost rows
    // would give this case a lost case's row id.
    if (!OpenCaseDatabaseForWriting(db, m_programDir, reason))
        return false;
    const std::string archiveDir = m_programDir + kArchiveFolder;
    // Results: true when the document is not known as imported; false with
    // the reason (and `caseId` the case it became, when it did).
    const auto notImportedBefore = [&] {
        ImportedDocument earlier;
        std::string lookupError;
        // A failed lookup is not taken as "not imported", since that could import the same
        // document twice.
        if (!FindImportedDocument(db, archiveDir, digest, earlier, lookupError)) {
            reason = earlier.damage.empty()
                         ? "the case database cannot tell whether the file was imported before: " + lookupError
                         : "the case database " + m_programDir + kCaseDatabaseFile + " is damaged (" + earlier.damage +
                               "); nothing is imported";
            return false;
        }
        if (earlier.caseId.empty())
            return true;
        caseId = earlier.caseId;
        return bad("already imported as case " + earlier.caseId +
                       (earlier.unlisted ? ", whose folder the case database does not list" : ""),
                   ImportFault::AlreadyImported);
    };
    if (!notImportedBefore())
        return false;

    // The case is built in a stage folder and takes its number only when
    // complete; until its row exists it is marked, so a killed import
    // leaves nothing start-up does not clear.
    const std::string stage = MakeStageFolder(archiveDir, kImportStageKind, "", work.hold);
    if (stage.empty()) {
        reason = "the case root " + archiveDir + " cannot be written: " + DescribeWriteFailure(archiveDir, 1, {});
        return false;
    }
    work.stage = stage;
    // Clearing work.stage tells ImportFile's handler that there is no stage left to remove.
    const auto dropStage = [&] {
        RemoveWorkFolder(stage);
        work.stage.clear();
    };

    int leads = 0;
    std::vector<std::string> leftOut;
    const int r = CaseRecording(document, stage + "/ecg.kdx", leads, why, leftOut);
    // The lead count and the written file are tested as well as the result, so a case never starts
    // without twelve leads or without its recording.
    if (r != 0 || leads < 12 || !PathExists(stage + "/ecg.kdx")) {
        dropStage();
        if (r == -32) {
            // Our disk, not the file: it stays for the next pass.
            reason = why;
            return false;
        }
        if (r == kAecgNoMemory)
            return bad("there is not enough memory to import the file", ImportFault::NoMemory);
        return bad(r != 0 ? why : "only " + std::to_string(leads) + " Wilson leads", ImportFault::Waveform);
    }
    // For "a1.xml" with the extension "xml" these are the same name with the info and the pace
    // extension. In the case folder both files get fixed names, whatever they were called at the
    // source.
    const std::string infoName = CompanionName(name, ToLowerText(m_settings.ecgExt), m_settings.infoExt);
    const std::string paceName = CompanionName(name, ToLowerText(m_settings.ecgExt), m_settings.paceExt);
    const std::string dir = TrimmedFolder(folder) + "/";
    // A companion that does not exist is no fault, but one that exists and cannot be copied stops
    // the import, because the case would silently lack it.
    const bool companionsCopied =
        (infoName.empty() || !PathExists(dir + infoName) || CopyFile(dir + infoName, stage + "/info.xml", false)) &&
        (paceName.empty() || !PathExists(dir + paceName) || CopyFile(dir + paceName, stage + "/pmsW.kdx", false));
    std::string keepError;
    // The digest and the incomplete mark are put into the stage before the rename, so the folder
    // arrives under its number with both already in it.
    if (!companionsCopied || !KeepImportedDigest(stage, digest, keepError) || !MarkCaseFolderIncomplete(stage)) {
        reason = "the case files cannot be written: " + DescribeWriteFailure(stage, 1 << 20, {});
        dropStage();
        return false;
    }

    // The document's patient data is entered first; the info file is read into the same record
    // afterwards.
    CASE_INFO caseInfo;
    caseInfo.CaseName = record.strName;
    caseInfo.CaseAge = record.strAge;
    caseInfo.CaseSex = SexCodeOfGender(record.strSex);
    ParseSqlDateTime(record.strCheckTime, caseInfo.CheckTime);
    // Gives the birthday a defined date that stands for "none" before the document's text is
    // parsed into the field.
    caseInfo.CaseBirthday = SYSTEMTIME {kNoBirthdayYear, 1, 0, 1, 1, 1, 1, 0};
    ParseSqlDateTime(record.strBirthday, caseInfo.CaseBirthday);
    // Bad encoding is the one result that refuses the file; with others the import goes on, as it
    // must when there was no info file to copy.
    if (ReadImportedCaseInfo(stage + "/info.xml", caseInfo) == kInfoBadEncoding) {
        dropStage();
        return bad("the info file's texts are in no known encoding", ImportFault::PatientData);
    }
    caseInfo.CaseSex = SexCodeFromText(caseInfo.CaseSex); // the info file may hold the words
    // The lead count is what the file holds, whatever the info file says.
    caseInfo.SampleFasion = leads == 18 ? "30" : leads == 15 ? "20" : "10";

    // The stage takes the first free number in one rename, never a folder
    // made meanwhile; the journal names the number before it does.
    std::string id;
    // Runs until a rename succeeds. If "0000041" is made by another import between the search and
    // the rename, its journal entry is withdrawn, `after` becomes 41 and the next round looks
    // further up.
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
            work.stage.clear();
            // The hold goes with the folder into its place and stays until
            // the row is written: a start-up sweep that comes meanwhile
            // finds the marked folder at work, not abandoned.
            work.archiveDir = archiveDir;
            work.caseId = id;
            continue;
        }
        // Saved at once, because the call below may change errno.
        const int error = errno;
        AbandonIncompleteCase(archiveDir, candidate);
        // Only a number that is already taken is worth another round; other errors end the import
        // instead of running through number after number.
        if (error != EEXIST && error != ENOTEMPTY) {
            dropStage();
            reason = "case folder " + candidate + " cannot be made";
            return false;
        }
        after = std::atoll(candidate.c_str());
    }
    const std::string caseFolder = archiveDir + "/" + id;
    caseInfo.CaseID = id;
    // Replaces dropStage from here on: after the rename the stage path no longer exists and the
    // files lie in the case folder. The hold is released last, once there is nothing left to
    // protect.
    const auto dropCase = [&] {
        RemoveWorkFolder(caseFolder);
        FinishIncompleteCase(archiveDir, id);
        work.caseId.clear();
        work.hold.Release();
    };

    // The lookup of the digest and the rows it guards are one transaction
    // (a writer's lock from its start): an import of the same document
    // beside this one, in any process, either finds this case or is found.
    {
        CADOTransaction tx(db);
        if (!tx.IsActive()) {
            reason = "case database: " + db.GetLastError();
            dropCase();
            return false;
        }
        // Another import may have recorded the same document while this one was converting, so the
        // first answer is no longer enough.
        if (!notImportedBefore()) {
            dropCase();
            return false;
        }
        bool inserted = false;
        {
            // The inner block closes the recordset before the commit. "WHERE 0" selects no rows,
            // as the table is opened only to add one.
            CADORecordset rs(db);
            std::string signPath;
            inserted = rs.OpenTable("CaseManage", "WHERE 0") && rs.AddNew() &&
                       WriteCaseRecord(rs, caseInfo, m_programDir, signPath) && rs.Update();
            if (!inserted)
                reason = "case " + id + " not inserted: " + rs.GetLastError();
        }
        // Recorded in the same transaction as the row, so a case never stands in the table without
        // the digest that prevents its second import.
        if (inserted && !RememberImportedCase(db, digest, id)) {
            inserted = false;
            reason =
                "case " + id + " not inserted: the document it comes from cannot be recorded: " + db.GetLastError();
        }
        // The case counts as inserted only once the commit has succeeded; until then its folder
        // can still be dropped.
        if (inserted && !tx.Commit()) {
            inserted = false;
            reason = "case " + id + " not inserted: " + db.GetLastError();
        }
        // The reasons above are taken from the database objects before this point, as the clean-up
        // that follows is separate work.
        if (!inserted) {
            WriteLog("Import: case " + id + " not inserted into the case table: " + reason);
            dropCase();
            return false;
        }
    }
    // The mark is taken off before the hold is released. The other way round, a start-up sweep
    // could meet a marked folder that nobody holds and take it for abandoned.
    FinishIncompleteCase(archiveDir, id);
    work.caseId.clear();
    work.hold.Release();
    caseId = id;
    if (note)
        *note = LeftOutNote(leftOut, leads);
    return true;
}

// Imports one file chosen by its path, outside the automatic passes, and stores the case under
// `programDir`. The caller learns the reason in words but not the kind of fault.
bool ImportSingleAecgFile(const std::string& file, const std::string& programDir, std::string& caseId,
                          std::string& reason, std::string* note)
{
    // A bare file name gets ".", so the source is looked for in the current directory.
    const std::string folder = FolderOf(file).empty() ? "." : FolderOf(file);
    const std::string name = FileNameOf(file);
    ImportSettings settings;
    const size_t dot = name.find_last_of('.');
    // The file's own extension is taken as the recording's, so CompanionName can find the files
    // beside it whatever the import settings say: "a1.xml" gives "xml". A name without a dot keeps
    // the default.
    if (dot != std::string::npos)
        settings.ecgExt = name.substr(dot + 1);
    // Covers loading and setting up as well, which lie outside the handlers in CheckListedFile and
    // ImportFile.
    try {
        CAecgDocument document;
        document.Load(file);
        case_info_dev record;
        if (!CheckListedFile(document, CurrentAecgCodeKey(), record, reason))
            return false;
        record.strFileName = name;
        CCaseImporter importer(programDir, settings);
        // The parsed document is handed on, so the file is not read a second time between the
        // check and the import.
        return importer.ImportFile(folder, record, caseId, reason, nullptr, &document, nullptr, note);
    } catch (const std::bad_alloc&) {
        reason = "there is not enough memory to import the file";
        return false;
    } catch (const std::exception& error) {
        reason = std::string("the import failed on the file (") + error.what() + ")";
        return false;
    }
}
