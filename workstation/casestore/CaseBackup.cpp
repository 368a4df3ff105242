/*
 * Copies the case database into a backup folder as a set of two read-only files, "<name>.cmg" with
 * the data and "<name>.cmgi" with the counts. The copy is first made under a dot-named temporary
 * name, checked for damage and counted there, and only then renamed into place; the index is
 * written last. The index of an earlier set of the same name decides whether that set is replaced
 * or moved aside. The temporary name carries the writer's process id, which the cleanup parses to
 * tell a copy in the making from one left behind.
 */
#include "workstation/casestore/CaseBackup.h"

#include "platform/AdoDatabase.h"
#include "platform/AtomicFile.h"
#include "workstation/casestore/CaseDatabaseCheck.h"
#include "workstation/casestore/CaseQuery.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/core/LittleEndian.h"
#include "workstation/core/ProgramLog.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owner may read, nobody may write. A later backup can still replace or remove such a file,
// because rename and unlink need write permission on the folder, not on the file.
constexpr mode_t kBackupFileMode = 0400;

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // An empty folder gives the bare name, so the path is relative to the current directory;
    // SyncFolder opens "." for the same case.
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// Makes a rename in the folder durable.
void SyncFolder(const std::string& folder)
{
    // Best effort: a folder that cannot be opened is passed over and the caller is not told.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Shared by TempCopyName, which appends it, and TempCopyOwner, which looks for it; the two must
// keep the same name form.
constexpr const char* kTempCopyTail = ".tmp";
constexpr time_t kSecondsPerDay = 24 * 60 * 60;

std::string TempCopyName(const std::string& name)
{
    // Set cmg240307 written by process 4321 gives ".cmg240307.cmg.4321.tmp".
    return "." + name + ".cmg." + std::to_string(::getpid()) + kTempCopyTail;
}

// Results: the process id of a temporary copy's name (with or without a
// journal's suffix), 0 when the name is none.
pid_t TempCopyOwner(const std::string& file)
{
    std::string_view name(file);
    if (name.size() < 2 || name[0] != '.')
        return 0;
    // SQLite names its side files after the database file, so with the suffix cut off they lead to
    // the same owner as the copy itself.
    for (std::string_view suffix : {"-journal", "-wal", "-shm"}) {
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
            name.remove_suffix(suffix.size());
            break;
        }
    }
    const std::string_view tail(kTempCopyTail);
    if (name.size() <= tail.size() || name.substr(name.size() - tail.size()) != tail)
        return 0;
    name.remove_suffix(tail.size());
    // ".<name>.cmg.<pid>": at most 9 digits of a process id.
    const size_t dot = name.rfind('.');
    // For ".cmg240307.cmg.4321" the last dot is at 14, the four characters before it are ".cmg"
    // and the rest is digits only. The size limit of 10 counts that dot and nine digits, so the
    // number fits a 32-bit pid_t without overflow.
    if (dot == std::string_view::npos || dot < 5 || name.substr(dot - 4, 4) != ".cmg" || dot + 1 == name.size() ||
        name.size() - dot > 10 || name.find_first_not_of("0123456789", dot + 1) != std::string_view::npos)
        return 0;
    return static_cast<pid_t>(std::strtol(std::string(name.substr(dot + 1)).c_str(), nullptr, 10));
}

// Results: true for "<name>.cmg.tmp-XXXXXX" or "<name>.cmgi.tmp-XXXXXX".
bool IsSetWriteTemporary(const std::string& file)
{
    if (!IsUnfinishedWriteName(file))
        return false;
    // Cuts at the last ".tmp-": "cmg240307.cmgi.tmp-a1B2c3" leaves "cmg240307.cmgi". The ending is
    // then tested, so that unfinished writes of other kinds of file in the folder are left alone.
    const std::string target = file.substr(0, file.rfind(".tmp-"));
    const auto endsWith = [&target](const std::string& tail) {
        // The strict comparison asks for at least one character before the ending; a bare ".cmg"
        // does not count as a set.
        return target.size() > tail.size() && target.compare(target.size() - tail.size(), tail.size(), tail) == 0;
    };
    return endsWith(".cmg") || endsWith(".cmgi");
}

bool ProcessRuns(pid_t pid)
{
    // Signal 0 delivers nothing and only tests whether the process exists. EPERM means that it
    // exists but belongs to another user, so it counts as running.
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM;
}

// Rule 7: set `name` moves to the first free name "<name>-N", its index
// with it, never over another file. Results: true with `kept` its new
// copy's path.
bool MoveSetAside(const std::string& folder, const std::string& name, std::string& kept)
{
    const std::string base = JoinPath(folder, name);
    for (int n = 1; n < 1000; ++n) {
        const std::string moved = base + "-" + std::to_string(n);
        // A number is free only when neither file of the pair exists; otherwise a data file could
        // end up beside the index of another set.
        if (::access((moved + ".cmg").c_str(), F_OK) == 0 || ::access((moved + ".cmgi").c_str(), F_OK) == 0)
            continue;
        if (!RenameWithoutReplacing(base + ".cmg", moved + ".cmg"))
            return false;
        // A set without an index moves as its data file alone. When an existing index cannot
        // follow, the data file is given its old name back, so the pair is not split.
        if (::access((base + ".cmgi").c_str(), F_OK) == 0 && !RenameWithoutReplacing(base + ".cmgi", moved + ".cmgi")) {
            RenameWithoutReplacing(moved + ".cmg", base + ".cmg");
            return false;
        }
        kept = moved + ".cmg";
        return true;
    }
    // All numbers from 1 to 999 are taken; nothing was moved.
    return false;
}

} // namespace

std::string MakeBackupName(const SYSTEMTIME& date)
{
    char name[32];
    // 7 March 2024 gives "cmg240307". The remainders keep each part to two digits, and
    // BackupCaseDatabase reads the date back from these last six characters.
    std::snprintf(name, sizeof name, "cmg%02u%02u%02u", date.wYear % 100u, date.wMonth % 100u, date.wDay % 100u);
    return name;
}

std::string MakeBackupName()
{
    SYSTEMTIME today;
    GetLocalTime(today);
    return MakeBackupName(today);
}

void CountCaseRecords(CADODatabase& db, int& total, int& live)
{
    // Both counts are set before the queries, so a failed first query leaves 0 and 0, and a failed
    // second one leaves the total with 0 live.
    total = 0;
    live = 0;
    CASE_QUERY_INFO all;
    CaseQuerySql sql = BuildCaseQuerySql(all);
    CADOParameter count;
    if (!db.ExecuteScalar(sql.CountSql(), sql.params, count))
        return;
    total = static_cast<int>(count.AsInteger());
    CASE_QUERY_INFO notDeleted;
    // The flag switches the filter on and the value 0 picks the rows not marked deleted; the first
    // query has no filter and counts those too.
    notDeleted.Flags = CASE_QUERY_DELETED;
    notDeleted.Deleted = 0;
    sql = BuildCaseQuerySql(notDeleted);
    if (db.ExecuteScalar(sql.CountSql(), sql.params, count))
        live = static_cast<int>(count.AsInteger());
}

int BackupCaseDatabase(const std::string& sourceFolder, const std::string& backupFolder, const std::string& name,
                       int kind, std::string* whyOut)
{
    const std::string sourcePath = JoinPath(sourceFolder, kCaseDatabaseFile);
    const std::string copyPath = JoinPath(backupFolder, name + ".cmg");
    const std::string indexPath = JoinPath(backupFolder, name + ".cmgi");
    // The temporary copy lies in the backup folder itself, so the later rename stays within one
    // file system and can be a single step.
    const std::string tempPath = JoinPath(backupFolder, TempCopyName(name));
    // Every failure leaves through here: the reason goes to the log and to the caller if wanted,
    // and the result is 0.
    const auto fail = [&](const std::string& why) {
        WriteLog("Database backup " + copyPath + " not made: " + why);
        if (whyOut)
            *whyOut = why;
        return 0;
    };

    // Rule 1: a consistent copy of the live file.
    CADODatabase source;
    if (::access(sourcePath.c_str(), F_OK) != 0)
        return fail("there is no case database " + sourcePath);
    if (!source.Open(sourcePath, CADODatabase::OpenMode::ReadWrite))
        return fail("the case database cannot be opened: " + source.GetLastError());
    if (!source.BackupToFile(tempPath)) {
        // The error text is taken before the unlink calls and put into the message afterwards.
        const std::string why = source.GetLastError();
        ::unlink(tempPath.c_str());
        ::unlink((tempPath + "-journal").c_str());
        return fail("the copy cannot be written in " + backupFolder + ": " + (why.empty() ? "unknown" : why));
    }
    source.Close();

    // Rules 3 and 6: the counts of the copy itself, which must be whole.
    BackupIndex index;
    // "cmg240307" gives 240307. Base 10 is given explicitly, so a leading zero does not turn the
    // number octal: "050307" becomes 50307.
    if (name.size() >= 6)
        index.date = static_cast<int32_t>(std::strtol(name.substr(name.size() - 6).c_str(), nullptr, 10));
    std::string damage;
    {
        // Read-write, so that the text index is compared with the rows too;
        // the check writes nothing.
        CADODatabase copy;
        if (!copy.Open(tempPath, CADODatabase::OpenMode::ReadWrite)) {
            damage = "the copy cannot be read: " + copy.GetLastError();
        } else {
            // The check runs on the copy, not on the live file, so it judges the very bytes that
            // would be kept as the backup.
            const HiddenDamage found = FindHiddenDamage(copy);
            damage = !found.error.empty() ? "the copy cannot be checked: " + found.error : DescribeHiddenDamage(found);
            int total = 0, live = 0;
            CountCaseRecords(copy, total, live);
            index.caseCount = total;
            index.liveCount = live;
        }
    }
    if (!damage.empty()) {
        ::unlink(tempPath.c_str());
        ::unlink((tempPath + "-journal").c_str());
        return fail("the case database is damaged (" + damage + ")");
    }
    index.kind = kind;

    // Rule 7: an earlier set of the name that holds more cases moves aside.
    BackupIndex earlier;
    // With 120 cases in the earlier index and 80 now, the earlier set moves to "<name>-1". With
    // equal or fewer earlier cases, or an index that cannot be read, it stays and the rename below
    // replaces it.
    if (::access(copyPath.c_str(), F_OK) == 0 && ReadBackupIndex(indexPath, earlier) &&
        earlier.caseCount > index.caseCount) {
        std::string kept;
        // When the larger set cannot be moved, the new copy is given up, so the larger set is not
        // overwritten.
        if (!MoveSetAside(backupFolder, name, kept)) {
            ::unlink(tempPath.c_str());
            return fail("the earlier backup of that name holds " + std::to_string(earlier.caseCount) +
                        " cases, this one " + std::to_string(index.caseCount) + ", and it cannot be moved aside");
        }
        WriteLog("Database backup " + copyPath + ": the earlier backup of that name holds " +
                 std::to_string(earlier.caseCount) + " cases where the database now holds " +
                 std::to_string(index.caseCount) + "; it is kept as " + kept);
    }

    // Rule 2: the copy takes its name in one step.
    ::chmod(tempPath.c_str(), kBackupFileMode);
    // Replaces a file of that name in one step, so a reader finds either the old copy or the
    // complete new one. The mode was set beforehand, on the temporary file.
    if (::rename(tempPath.c_str(), copyPath.c_str()) != 0) {
        // The error text is taken at once, because the unlink after it may change errno.
        const std::string why = std::strerror(errno);
        ::unlink(tempPath.c_str());
        return fail("the copy cannot take its name: " + why);
    }
    SyncFolder(backupFolder);

    uint8_t bytes[kBackupIndexBytes];
    // Four 32-bit values, low byte first, at offsets 0, 4, 8 and 12; 120 cases are stored as 78 00
    // 00 00 from offset 4. ReadBackupIndex must use the same offsets.
    le::PutI32(bytes, 0, index.date);
    le::PutI32(bytes, 4, index.caseCount);
    le::PutI32(bytes, 8, index.liveCount);
    le::PutI32(bytes, 12, index.kind);
    std::string why;
    if (!WriteFileAtomically(indexPath, std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes), &why,
                             kBackupFileMode))
        return fail("its index " + indexPath + " cannot be written: " + why);
    ::chmod(indexPath.c_str(), kBackupFileMode);
    return 1;
}

int RemoveUnfinishedBackups(const std::string& backupFolder)
{
    // The temporary copies are dot-named, so the folder is read itself.
    std::vector<std::string> files;
    // The names are collected before anything is deleted, so the folder does not change while it
    // is being read. A folder that cannot be opened gives no names and the result 0.
    if (DIR* dir = ::opendir(backupFolder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            files.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    const time_t now = std::time(nullptr);
    int removed = 0;
    for (const std::string& file : files) {
        const std::string path = JoinPath(backupFolder, file);
        const pid_t owner = TempCopyOwner(file);
        if (owner > 0) {
            struct stat st {};
            // lstat does not follow links, so a symbolic link with a matching name is left in
            // place, as is a folder.
            if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            // A copy whose process still runs may be in the making; a pid
            // taken over by another process is found out by its age.
            if (ProcessRuns(owner) && now - st.st_mtime < kSecondsPerDay)
                continue;
        } else if (!IsSetWriteTemporary(file)) {
            continue;
        }
        // Only successful removals are counted, and a copy and its journal count as two.
        if (::unlink(path.c_str()) == 0)
            ++removed;
    }
    if (removed > 0)
        WriteLog("Start-up: removed " + std::to_string(removed) + " files that unfinished database backups left in " +
                 backupFolder);
    return removed;
}

bool ReadBackupIndex(const std::string& path, BackupIndex& index)
{
    std::string bytes;
    // A file of any other length is refused before decoding, so the reads below stay within the
    // buffer and `index` keeps its old values on failure.
    if (ReadWholeFile(path, bytes) != FileReadResult::Ok || bytes.size() != kBackupIndexBytes)
        return false;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    index.date = le::GetI32(data, 0);
    index.caseCount = le::GetI32(data, 4);
    index.liveCount = le::GetI32(data, 8);
    index.kind = le::GetI32(data, 12);
    return true;
}
