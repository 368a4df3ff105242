#include "workstation/casestore/CaseBackup.h"

#include "platform/AdoDatabase.h"
#include "platform/AtomicFile.h"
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

constexpr mode_t kBackupFileMode = 0400;

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// Makes a rename in the folder durable.
void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

constexpr const char* kTempCopyTail = ".tmp";
constexpr time_t kSecondsPerDay = 24 * 60 * 60;

std::string TempCopyName(const std::string& name)
{
    return "." + name + ".cmg." + std::to_string(::getpid()) + kTempCopyTail;
}

// Results: the process id of a temporary copy's name (with or without a
// journal's suffix), 0 when the name is none.
pid_t TempCopyOwner(const std::string& file)
{
    std::string_view name(file);
    if (name.size() < 2 || name[0] != '.')
        return 0;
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
    const std::string target = file.substr(0, file.rfind(".tmp-"));
    const auto endsWith = [&target](const std::string& tail) {
        return target.size() > tail.size() && target.compare(target.size() - tail.size(), tail.size(), tail) == 0;
    };
    return endsWith(".cmg") || endsWith(".cmgi");
}

bool ProcessRuns(pid_t pid)
{
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

std::string MakeBackupName(const SYSTEMTIME& date)
{
    char name[32];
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
    total = 0;
    live = 0;
    CASE_QUERY_INFO all;
    CaseQuerySql sql = BuildCaseQuerySql(all);
    CADOParameter count;
    if (!db.ExecuteScalar(sql.CountSql(), sql.params, count))
        return;
    total = static_cast<int>(count.AsInteger());
    CASE_QUERY_INFO notDeleted;
    notDeleted.Flags = CASE_QUERY_DELETED;
    notDeleted.Deleted = 0;
    sql = BuildCaseQuerySql(notDeleted);
    if (db.ExecuteScalar(sql.CountSql(), sql.params, count))
        live = static_cast<int>(count.AsInteger());
}

int BackupCaseDatabase(const std::string& sourceFolder, const std::string& backupFolder, const std::string& name,
                       int kind)
{
    const std::string sourcePath = JoinPath(sourceFolder, kCaseDatabaseFile);
    const std::string copyPath = JoinPath(backupFolder, name + ".cmg");
    const std::string indexPath = JoinPath(backupFolder, name + ".cmgi");
    const std::string tempPath = JoinPath(backupFolder, TempCopyName(name));

    // Rule 1: a consistent copy of the live file.
    CADODatabase source;
    if (::access(sourcePath.c_str(), F_OK) != 0 || !source.Open(sourcePath, CADODatabase::OpenMode::ReadWrite))
        return 0;
    if (!source.BackupToFile(tempPath))
        return 0;
    source.Close();

    // Rule 3: the counts of the copy itself.
    BackupIndex index;
    if (name.size() >= 6)
        index.date = static_cast<int32_t>(std::strtol(name.substr(name.size() - 6).c_str(), nullptr, 10));
    {
        CADODatabase copy;
        if (copy.Open(tempPath, CADODatabase::OpenMode::ReadOnly)) {
            int total = 0, live = 0;
            CountCaseRecords(copy, total, live);
            index.caseCount = total;
            index.liveCount = live;
        }
    }
    index.kind = kind;

    // Rule 2: the copy takes its name in one step.
    ::chmod(tempPath.c_str(), kBackupFileMode);
    if (::rename(tempPath.c_str(), copyPath.c_str()) != 0) {
        ::unlink(tempPath.c_str());
        return 0;
    }
    SyncFolder(backupFolder);

    uint8_t bytes[kBackupIndexBytes];
    le::PutI32(bytes, 0, index.date);
    le::PutI32(bytes, 4, index.caseCount);
    le::PutI32(bytes, 8, index.liveCount);
    le::PutI32(bytes, 12, index.kind);
    if (!WriteFileAtomically(indexPath, std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes), nullptr,
                             kBackupFileMode))
        return 0;
    ::chmod(indexPath.c_str(), kBackupFileMode);
    return 1;
}

int RemoveUnfinishedBackups(const std::string& backupFolder)
{
    // The temporary copies are dot-named, so the folder is read itself.
    std::vector<std::string> files;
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
            if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            // A copy whose process still runs may be in the making; a pid
            // taken over by another process is found out by its age.
            if (ProcessRuns(owner) && now - st.st_mtime < kSecondsPerDay)
                continue;
        } else if (!IsSetWriteTemporary(file)) {
            continue;
        }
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
    if (ReadWholeFile(path, bytes) != FileReadResult::Ok || bytes.size() != kBackupIndexBytes)
        return false;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    index.date = le::GetI32(data, 0);
    index.caseCount = le::GetI32(data, 4);
    index.liveCount = le::GetI32(data, 8);
    index.kind = le::GetI32(data, 12);
    return true;
}
