#include "workstation/casestore/CaseBackup.h"

#include "platform/AdoDatabase.h"
#include "platform/AtomicFile.h"
#include "workstation/casestore/CaseQuery.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/core/LittleEndian.h"

#include <cstdio>
#include <cstdlib>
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
    const std::string tempPath = JoinPath(backupFolder, "." + name + ".cmg." + std::to_string(::getpid()) + ".tmp");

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
