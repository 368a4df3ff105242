/*
 * Writes a case into one archive file and brings it back. A backup reads the row, packs the case
 * folder into a staged ZIP, puts record and ZIP into a staged archive and renames that to its
 * final name. A restore unpacks and checks the files in a stage folder, may ask, then swaps the
 * folder in and writes the row, undoing the swap if the row fails. Backup stages carry their
 * process's tag and are held while in use, which lets RemoveStaleBackupFiles tell abandoned ones
 * from live ones.
 */
#include "workstation/casestore/CaseArchiveTransfer.h"

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/SystemTime.h"
#include "platform/WorkFileHold.h"
#include "platform/WorkFileOwner.h"
#include "workstation/casestore/CaseArchive.h"
#include "workstation/casestore/CaseCompare.h"
#include "workstation/casestore/CaseDatabaseCheck.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/ImportedFileTable.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/ArchiveUtils.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace {

// Both prefixes are ten characters long, and StagingFileTag cuts that many off whichever it finds;
// a prefix of another length would break it.
constexpr std::string_view kZipStagePrefix = ".case-zip-";
constexpr std::string_view kArchiveStagePrefix = ".case-ctb-";
// The characters mkstemp and libzip put in place of "XXXXXX".
constexpr size_t kUniqueChars = 6;

// A private staging file in a folder, named by its prefix and this
// process's tag, reserved by creating it (mode 0600) and held by `hold`.
std::string MakeStagingFile(const std::string& folder, std::string_view prefix, CWorkFileHold& hold)
{
    std::string pattern =
        folder + "/" + std::string(prefix) + FormatWorkFileOwner(ThisWorkFileOwner()) + "-" + "XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return {};
    ::close(fd);
    // Without a hold another process could take the file for abandoned, so it is given up.
    if (!hold.HoldNewWorkFile(pattern)) {
        std::remove(pattern.c_str());
        return {};
    }
    return pattern;
}

bool IsUniqueSuffix(std::string_view text)
{
    if (text.size() != kUniqueChars)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

// Results: true with `tag` set when `name` is a backup's staging file:
// "<prefix><tag>-XXXXXX", or libzip's temporary "<that>.XXXXXX" of the ZIP.
bool StagingFileTag(std::string_view name, std::string_view& tag)
{
    const bool zip = name.substr(0, kZipStagePrefix.size()) == kZipStagePrefix;
    if (!zip && name.substr(0, kArchiveStagePrefix.size()) != kArchiveStagePrefix)
        return false;
    name.remove_prefix(kZipStagePrefix.size());
    const size_t suffix = kUniqueChars + 1;
    // After the prefix, "T-Ab12Cd.x9Y8z7" loses its last seven characters and becomes "T-Ab12Cd",
    // from which the next check takes the tag "T". The length test leaves room for both endings
    // and at least one character of tag.
    if (zip && name.size() > 2 * suffix && name[name.size() - suffix] == '.' &&
        IsUniqueSuffix(name.substr(name.size() - kUniqueChars)))
        name.remove_suffix(suffix);
    if (name.size() <= suffix || name[name.size() - suffix] != '-' ||
        !IsUniqueSuffix(name.substr(name.size() - kUniqueChars)))
        return false;
    // `tag` points into the caller's characters and is valid as long as they are.
    tag = name.substr(0, name.size() - suffix);
    WorkFileOwner owner;
    return ParseWorkFileOwner(tag, owner);
}

// The row of a case number read from the table's own rows, never through
// an index that may list it under another number or miss it. Results:
// false with `why` when it cannot be read or the table holds the number
// more than once (no one row is the case's then); true with `found` and
// `rowId` when read.
bool LoadRow(CADODatabase& db, const std::string& caseId, CASE_INFO& record, bool& found, int64_t& rowId,
             std::string& why)
{
    found = false;
    rowId = 0;
    CADORecordset rs(db);
    // NOT INDEXED makes SQLite read the table itself, and the alias gives the row id a name to
    // fetch it by.
    if (!rs.Open("SELECT rowid AS RowKey, * FROM CaseManage NOT INDEXED WHERE CaseID = ?", {caseId})) {
        why = "the case table cannot be read: " + rs.GetLastError();
        return false;
    }
    SYSTEMTIME now;
    GetLocalTime(now);
    int rows = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // Further rows are counted for the message but not read, so `record` stays the first
        // one's.
        if (++rows > 1)
            continue;
        CADOParameter key;
        rs.GetFieldValue("RowKey", key);
        rowId = key.AsInteger();
        found = ReadCaseRecord(rs, record, now);
    }
    // Asked before the count is used: a reading that broke off says nothing about how many rows
    // there are.
    if (!rs.GetLastError().empty()) {
        why = "the case table cannot be read: " + rs.GetLastError();
        return false;
    }
    if (rows > 1) {
        why = "the case table holds " + std::to_string(rows) + " rows of case " + caseId;
        return false;
    }
    if (rows == 1 && !found) {
        why = "the row of case " + caseId + " cannot be read";
        return false;
    }
    return true;
}

// Why a write of about `bytes` into `folder` failed: a full disk is told as
// such, else the system's words for `error` (0: none known).
std::string WriteFailureWords(const std::string& folder, uint64_t bytes, int error)
{
    // With error 0, 5000 bytes free and 2000000 needed, the disk is still told as full. f_bavail
    // counts the blocks open to ordinary users.
    struct statvfs room {};
    if (::statvfs(folder.c_str(), &room) == 0) {
        const uint64_t left = static_cast<uint64_t>(room.f_bavail) * room.f_frsize;
        if (error == ENOSPC || error == EDQUOT || left < bytes)
            return "the disk of " + folder + " is full (" + std::to_string(left) + " bytes free, about " +
                   std::to_string(bytes) + " needed)";
    }
    return error != 0 ? std::string(std::strerror(error)) : std::string("the system gives no reason");
}

// The bytes of the files a backup packs, for the room it needs.
uint64_t BytesOf(const std::vector<std::string>& paths)
{
    // A file that cannot be looked at counts as 0 bytes; the sum serves the words of a failure,
    // not the packing.
    uint64_t bytes = 0;
    for (const std::string& path : paths) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0)
            bytes += static_cast<uint64_t>(st.st_size);
    }
    return bytes;
}

// The unpacking's words about the archive's own files, without the paths
// of the stage they were unpacked in.
std::string ArchiveWords(std::string text, const std::string& zipPath, const std::string& unpacked)
{
    // Replacing by nothing shortens the text, so the search goes on at the same place and comes to
    // an end. A path below `unpacked` keeps just its part after that folder.
    for (const auto& [from, to] : {std::pair<std::string, std::string>(" in " + zipPath, ""),
                                   std::pair<std::string, std::string>(" from " + zipPath, ""),
                                   std::pair<std::string, std::string>(unpacked + "/", "")})
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
            text.replace(at, from.size(), to);
    return text;
}

// Rule 4: a raw recording, each present one whole frames of the leads the
// record names (16-bit samples; a Wilson file of a record that names none
// is taken for twelve leads). Results: true when so; false with `why`.
bool IsWholeRecording(const std::string& folder, const std::string& leadCode, std::string& why)
{
    const int wilson = WilsonLeadCount(leadCode);
    // Indexed by kWilsonLeads and kFrankLeads, so the order must match those constants.
    const int leads[2] = {wilson > 0 ? wilson : 12, 3};
    bool any = false;
    for (const int pair : {kWilsonLeads, kFrankLeads}) {
        const std::string name = CaseMember::kRaw[pair];
        struct stat st {};
        // A missing recording is passed over, but one that is there must be whole. lstat does not
        // follow a link, so a link in its place is refused as no plain file.
        if (::lstat((folder + "/" + name).c_str(), &st) != 0)
            continue;
        any = true;
        // Twelve leads make 24 bytes a frame and the Frank leads 6: 2400 bytes are 100 frames of
        // twelve leads, 2410 bytes are refused.
        const auto frameBytes = static_cast<off_t>(2 * leads[pair]);
        if (!S_ISREG(st.st_mode) || st.st_size == 0 || st.st_size % frameBytes != 0) {
            why = "its recording " + name + " (" + std::to_string(st.st_size) + " bytes) is not whole frames of " +
                  std::to_string(leads[pair]) + " leads (" + std::to_string(frameBytes) + " bytes each)";
            return false;
        }
    }
    if (!any)
        why = std::string("it holds no recording (") + CaseMember::kRaw[kWilsonLeads] + " or " +
              CaseMember::kRaw[kFrankLeads] + ")";
    return any;
}

} // namespace

// Lists the plain files of a case folder that go into its archive. A folder that cannot be opened
// gives the same empty list as an empty one, so the caller has to know that it is there.
std::vector<std::string> CaseArchiveFiles(const std::string& caseFolder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(caseFolder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || name[0] == '~' || name == CaseMember::kPrintFile ||
            IsUnfinishedWriteName(name))
            continue;
        struct stat st {};
        if (::lstat((caseFolder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(name);
    }
    closedir(dir);
    // readdir gives no fixed order; sorting makes the list's order depend on the names alone.
    std::sort(names.begin(), names.end());
    return names;
}

int RemoveStaleBackupFiles(const std::string& folder)
{
    // Names are gathered first and files removed after the folder is closed, so this function does
    // not change the folder while readdir lists it.
    std::vector<std::string> staging;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            std::string_view tag;
            if (entry->d_name[0] == '.' && StagingFileTag(entry->d_name, tag))
                staging.push_back(entry->d_name);
        }
        closedir(dir);
    }
    int removed = 0;
    for (const std::string& name : staging) {
        const std::string path = folder + "/" + name;
        std::string_view tag;
        // Worked out again from `name`: the first tag pointed into the directory entry, which does
        // not outlast the listing.
        StagingFileTag(name, tag);
        CWorkFileHold sweep;
        struct stat st {};
        // A plain file of this user only: a name alone proves nothing more.
        if (TakeAbandonedWorkFile(path, tag, sweep) && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    if (removed > 0)
        WriteLog("Backup: removed " + std::to_string(removed) + " files an interrupted backup left in " + folder);
    return removed;
}

// Writes one case as its case number plus ".ctb" into `folder`. An older archive of that name
// stays untouched until the final rename. Each failure after a staging file is made removes it
// before returning; `whyOut` is filled for Failed, and Skipped leaves no words.
CaseBackupResult BackupCaseArchive(CADODatabase& db, const std::string& caseId, const std::string& archiveDir,
                                   const std::string& folder, std::string* whyOut)
{
    std::string why;
    const auto failed = [&](const std::string& what) {
        why = what;
        WriteLog("Backup: case " + caseId + " not backed up into " + folder + ": " + why);
        if (whyOut)
            *whyOut = why;
        return CaseBackupResult::Failed;
    };
    CASE_INFO record;
    bool found = false;
    int64_t rowId = 0;
    if (!LoadRow(db, caseId, record, found, rowId, why))
        return failed(why);
    // Not a failure: there is no such row, it is soft-deleted, or its number lacks the form of a
    // case number, which below becomes a folder and file name.
    if (!found || record.CaseBeDelete || !IsCaseIdForm(record.CaseID))
        return CaseBackupResult::Skipped;

    CWorkFileHold zipHold, archiveHold;
    const std::string zipPath = MakeStagingFile(folder, kZipStagePrefix, zipHold);
    // Saved now, as making the second file may change errno.
    const int zipError = errno;
    const std::string tempArchive =
        zipPath.empty() ? std::string() : MakeStagingFile(folder, kArchiveStagePrefix, archiveHold);
    if (zipPath.empty() || tempArchive.empty()) {
        const int error = zipPath.empty() ? zipError : errno;
        if (!zipPath.empty())
            std::remove(zipPath.c_str());
        return failed("no file can be made in " + folder + ": " + WriteFailureWords(folder, 1, error));
    }
    // Every file from one state of the case folder: an analysis put in
    // place meanwhile waits until the archive is written.
    const std::string caseFolder = archiveDir + "/" + record.CaseID;
    CCaseFolderRead held;
    if (!held.Open(caseFolder, &why)) {
        std::remove(zipPath.c_str());
        std::remove(tempArchive.c_str());
        return failed(why);
    }
    // The paths go through held.Folder(), the folder the hold gives, and not through caseFolder,
    // so the files read are those being held.
    std::vector<std::string> members;
    for (const std::string& name : CaseArchiveFiles(held.Folder()))
        members.push_back(held.Folder() + "/" + name);
    // An archive that restore would refuse is no backup.
    if (members.size() > kUnzipEntryLimit) {
        std::remove(zipPath.c_str());
        std::remove(tempArchive.c_str());
        return failed("the case folder holds " + std::to_string(members.size()) +
                      " files, more than an archive holds (" + std::to_string(kUnzipEntryLimit) + ")");
    }
    uint8_t block[kBackupCaseBytes];
    PackCaseRecord(record, block);
    std::string zipTarget = zipPath;
    const uint64_t bytes = BytesOf(members) + kBackupCaseBytes;
    // Cleared so that a failure which sets no errno is not explained by an older one.
    errno = 0;
    bool ok = ZipFiles(members, zipTarget);
    if (!ok) {
        const int error = errno;
        std::remove(zipPath.c_str());
        std::remove(tempArchive.c_str());
        return failed("the case's files cannot be packed: " + WriteFailureWords(folder, bytes, error));
    }
    {
        CCaseBackup archive;
        tgBAKITEM info;
        info.name = kCaseInfoItem;
        info.kind = 1;
        info.length = kBackupCaseBytes;
        info.data = block;
        tgBAKITEM files;
        files.name = kCaseFilesItem;
        files.kind = 2;
        files.data = zipTarget.data();
        errno = 0;
        // The record goes in first and the ZIP after it; the first step that fails stops the rest.
        // errno is taken before Close and the removals can change it.
        ok = archive.Open(tempArchive, 0) && archive.AddItem(info) && archive.AddItem(files);
        const int error = errno;
        archive.Close();
        if (!ok) {
            std::remove(zipPath.c_str());
            std::remove(tempArchive.c_str());
            // ZIP and archive lie in `folder` together, hence about twice the bytes.
            return failed("the archive cannot be written: " + WriteFailureWords(folder, 2 * bytes, error));
        }
    }
    std::remove(zipPath.c_str());
    const std::string target = folder + "/" + record.CaseID + ".ctb";
    // Both names are in one folder, so the rename replaces an older archive in one step: a reader
    // finds the old one or the whole new one.
    if (std::rename(tempArchive.c_str(), target.c_str()) != 0) {
        const int error = errno;
        std::remove(tempArchive.c_str());
        return failed("the archive cannot take its name " + target + ": " + std::strerror(error));
    }
    return CaseBackupResult::Written;
}

// Returns 1 to overwrite, 0 to skip and -1 to stop. Yes and No hold for this case alone; the other
// three answers are kept in m_kept, so later calls return without calling `ask`. After Cancel,
// later calls give -1 too.
int OverwriteMemory::Decide(const std::function<OverwriteAnswer()>& ask)
{
    switch (m_kept) {
    case Kept::AllYes:
        return 1;
    case Kept::AllNo:
        return 0;
    case Kept::Cancel:
        return -1;
    case Kept::Ask:
        break;
    }
    switch (ask()) {
    case OverwriteAnswer::Yes:
        return 1;
    case OverwriteAnswer::No:
        return 0;
    case OverwriteAnswer::YesToAll:
        m_kept = Kept::AllYes;
        return 1;
    case OverwriteAnswer::NoToAll:
        m_kept = Kept::AllNo;
        return 0;
    case OverwriteAnswer::Cancel:
        m_kept = Kept::Cancel;
        return -1;
    }
    // Reached by a value outside the enumeration, which counts as Cancel but is not kept.
    return -1;
}

// Restores one archive. Until the question is settled, files are written in the stage folder
// alone, and neither the case folder nor the case's row is changed. Then the order is folder
// first, row second, with the previous folder kept in the stage until the row is written.
CaseRestoreResult RestoreCaseArchive(CADODatabase& db, const std::string& archivePath, const std::string& archiveDir,
                                     OverwriteMemory& memory,
                                     const std::function<OverwriteAnswer(const std::string&, const std::string&)>& ask,
                                     std::string* caseIdOut, std::string* whyOut)
{
    std::string why;
    const auto end = [&](CaseRestoreResult result) {
        if (whyOut)
            *whyOut = why;
        return result;
    };
    CCaseBackup archive;
    if (!archive.Open(archivePath, 1)) {
        why = "the file cannot be opened";
        return end(CaseRestoreResult::Refused);
    }
    uint8_t block[kBackupCaseBytes] = {};
    tgBAKITEM info;
    info.name = kCaseInfoItem;
    info.kind = 1;
    info.length = kBackupCaseBytes;
    info.data = block;
    CASE_INFO stored;
    // ExtractItem accepts an item shorter than the block and puts its true length into
    // info.length, so the length is compared as well.
    if (!archive.ExtractItem(info) || info.length != kBackupCaseBytes || !UnpackCaseRecord(block, stored)) {
        why = std::string("it holds no whole case record (\"") + kCaseInfoItem + "\")";
        return end(CaseRestoreResult::Refused);
    }
    const std::string caseId = stored.CaseID;
    if (caseIdOut)
        *caseIdOut = caseId;
    // The number becomes part of folder paths below, so its form is settled before it is used in
    // one.
    if (!IsCaseIdForm(caseId)) {
        why = "its case ID \"" + caseId + "\" is no case number";
        return end(CaseRestoreResult::Refused);
    }

    // A damaged database may list the case under another number, or have
    // lost its row: nothing is written into it (CaseDatabaseCheck.h).
    if (const HiddenDamage damage = FindHiddenDamage(db); damage.Any() || !damage.error.empty()) {
        why = damage.Any() ? "the case database is damaged (" + DescribeHiddenDamage(damage) +
                                 "); a start of the workstation mends it or offers the way back"
                           : "the case database cannot be checked: " + damage.error;
        WriteLog("Restore: case " + caseId + " not restored from " + archivePath + ": " + why);
        return end(CaseRestoreResult::Failed);
    }
    CASE_INFO existing;
    bool exists = false;
    int64_t rowId = 0;
    if (!LoadRow(db, caseId, existing, exists, rowId, why))
        return end(CaseRestoreResult::Failed);

    // Every check runs before the question: a case is never offered to be
    // overwritten by what would then be refused.
    CWorkFileHold hold;
    // The stage takes the ZIP, the unpacked files and later the replaced folder, so one
    // RemoveWorkFolder clears all three.
    const std::string stage = MakeStageFolder(archiveDir, kRestoreStageKind, caseId, hold);
    if (stage.empty()) {
        why = "no folder to unpack it in can be made in " + archiveDir;
        return end(CaseRestoreResult::Failed);
    }
    const std::string zipPath = stage + "/case.zip";
    const std::string unpacked = stage + "/files";
    tgBAKITEM files;
    files.name = kCaseFilesItem;
    files.kind = 2;
    std::string zipTarget = zipPath;
    files.data = zipTarget.data();
    const bool extracted = archive.ExtractItem(files);
    archive.Close();
    bool ok = extracted && ::mkdir(unpacked.c_str(), 0755) == 0 && UnzipToFolder(zipPath, unpacked, &why);
    std::remove(zipPath.c_str());
    if (!ok) {
        // An empty `why` here means that mkdir failed or the unpacking gave no words.
        if (!extracted)
            why = std::string("its files (\"") + kCaseFilesItem + "\") cannot be read";
        else if (why.empty())
            why = "its files cannot be unpacked";
        else
            why = ArchiveWords(why, zipPath, unpacked);
        WriteLog("Restore: case " + caseId + " not restored from " + archivePath + ": " + why);
        RemoveWorkFolder(stage);
        return end(CaseRestoreResult::Failed);
    }
    // The lead code of the record decides the frame size, so record and files are checked against
    // each other.
    if (!IsWholeRecording(unpacked, LeadCodeFromText(stored.SampleFasion), why)) {
        WriteLog("Restore: the archive " + archivePath + " of case " + caseId + " is refused: " + why);
        RemoveWorkFolder(stage);
        return end(CaseRestoreResult::Refused);
    }
    // A number without a row, or with a soft-deleted one, is restored without a question. `ask`
    // gets the name stored in the archive, not the one in the table.
    if (exists && !existing.CaseBeDelete) {
        const int decision = memory.Decide([&] { return ask(caseId, stored.CaseName); });
        if (decision <= 0) {
            RemoveWorkFolder(stage);
            return end(decision == 0 ? CaseRestoreResult::Skipped : CaseRestoreResult::Cancelled);
        }
    }

    // A case that has no row yet is marked until its row is written, so a
    // run killed in between leaves no folder the table does not know.
    const std::string caseFolder = archiveDir + "/" + caseId;
    const std::string aside = stage + "/old";
    // A soft-deleted case still has its row, so it is not marked.
    const bool marked = !exists;
    // Held until its row is written, so that a start-up meanwhile finds
    // the marked folder at work.
    CWorkFileHold caseHold;
    // The folder is held and marked while it is still in the stage, so that it does not stand in
    // place unmarked. The first step that fails stops the others, and the restore ends before the
    // case folder is touched.
    if (marked && (!caseHold.HoldNewWorkFile(unpacked) || !MarkCaseFolderIncomplete(unpacked) ||
                   !BeginIncompleteCase(archiveDir, caseId))) {
        AbandonIncompleteCase(archiveDir, caseId);
        RemoveWorkFolder(stage);
        why = "the case root " + archiveDir + " cannot be written";
        return end(CaseRestoreResult::Failed);
    }
    // From here the previous folder, if there was one, lies in `aside` inside the stage. The stage
    // must stay until the row is settled, or there is nothing to go back to.
    if (!PutCaseFolderInPlace(unpacked, caseFolder, aside, kReplacedByRestore)) {
        if (marked)
            AbandonIncompleteCase(archiveDir, caseId);
        RemoveWorkFolder(stage);
        why = "the case folder " + caseFolder + " cannot be replaced";
        return end(CaseRestoreResult::Failed);
    }

    // The row: normalised codes, never soft-deleted; other columns of an
    // existing row keep their values.
    CASE_INFO row = exists ? existing : CASE_INFO();
    row.CaseID = caseId;
    row.CaseName = stored.CaseName;
    row.CaseSex = SexCodeFromText(stored.CaseSex);
    row.CaseBirthday = stored.CaseBirthday;
    row.CaseAge = stored.CaseAge;
    row.CaseHeight = stored.CaseHeight;
    row.CaseWeight = stored.CaseWeight;
    row.Office = stored.Office;
    row.CaseDoorID = stored.CaseDoorID;
    row.CaseBedID = stored.CaseBedID;
    row.CaseHistoryID = stored.CaseHistoryID;
    row.CaseInHospitalID = stored.CaseInHospitalID;
    row.CaseIDCard = stored.CaseIDCard;
    row.CasePace = PaceCodeFromText(stored.CasePace);
    row.CaseInsureID = stored.CaseInsureID;
    row.CaseTel = stored.CaseTel;
    row.CaseFax = stored.CaseFax;
    row.CaseAddress = stored.CaseAddress;
    row.CaseEmail = stored.CaseEmail;
    row.HospitalName = stored.HospitalName;
    row.PhysicianName = stored.PhysicianName;
    row.PhysicianTel = stored.PhysicianTel;
    row.PhysicianFax = stored.PhysicianFax;
    row.CheckTime = stored.CheckTime;
    row.CaseBeDelete = 0;
    row.SampleFasion = LeadCodeFromText(stored.SampleFasion);
    row.CaseRemark = stored.CaseRemark;
    row.Custom1 = stored.Custom1;
    row.Custom2 = stored.Custom2;
    row.Custom3 = stored.Custom3;
    row.Custom4 = stored.Custom4;

    CADORecordset rs(db);
    std::string signPath;
    // An existing row must still have both its row id and its number, else IsEOF stops the write.
    // "WHERE 0" selects nothing and opens the table just to add a row.
    const bool opened = exists ? rs.OpenTable("CaseManage", "WHERE rowid = ? AND CaseID = ?", {rowId, caseId}) &&
                                     !rs.IsEOF() && rs.Edit()
                               : rs.OpenTable("CaseManage", "WHERE 0") && rs.AddNew();
    if (!opened || !WriteCaseRecord(rs, row, std::string(), signPath) || !rs.Update()) {
        why = "its row cannot be written: " + rs.GetLastError();
        // The case keeps the folder it had; a new case's folder no reader
        // knew, having no row, goes straight back.
        const bool back = exists && PathExists(aside) ? PutCaseFolderInPlace(aside, caseFolder, unpacked, "")
                                                      : SwapBackCaseFolder(unpacked, caseFolder, aside);
        if (!back)
            WriteLog("Restore: case " + caseId + " row not written and its previous folder not put back");
        if (marked)
            AbandonIncompleteCase(archiveDir, caseId);
        RemoveWorkFolder(stage);
        return end(CaseRestoreResult::Failed);
    }
    // The mark goes after Update: a run killed before this leaves a marked folder, not an unknown
    // one.
    if (marked)
        FinishIncompleteCase(archiveDir, caseId);
    // This also deletes the previous folder in `aside`; from here there is no way back.
    RemoveWorkFolder(stage);
    // The document an imported case came from stays known.
    if (!RememberKeptDigest(db, caseFolder, caseId))
        WriteLog("Restore: case " + caseId +
                 " is restored, but the document it was imported from is not recorded: " + db.GetLastError());
    // A digest that could not be recorded is logged, yet the case counts as restored: folder and
    // row are in place.
    return end(CaseRestoreResult::Restored);
}
