#include "workstation/casestore/CaseArchiveTransfer.h"

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/SystemTime.h"
#include "workstation/casestore/CaseArchive.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/core/ArchiveUtils.h"
#include "workstation/core/FileUtils.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>

const char* const kCaseArchiveMembers[4] = {"ecg.kdx", "pmsW.kdx", "vcg.kdx", "pmsF.kdx"};

namespace {

// A private file name in a folder, reserved by creating it (mode 0600).
std::string MakeTempFile(const std::string& folder, const std::string& stem)
{
    std::string pattern = folder + "/" + stem + "XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return {};
    ::close(fd);
    return pattern;
}

bool LoadRow(CADODatabase& db, const std::string& caseId, CASE_INFO& record, bool& found)
{
    found = false;
    CADORecordset rs(db);
    if (!rs.Open("SELECT * FROM CaseManage WHERE CaseID = ?", {caseId}))
        return false;
    if (rs.IsEOF())
        return true;
    SYSTEMTIME now;
    GetLocalTime(now);
    found = ReadCaseRecord(rs, record, now);
    return found;
}

std::vector<std::string> ListNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

} // namespace

CaseBackupResult BackupCaseArchive(CADODatabase& db, const std::string& caseId, const std::string& archiveDir,
                                   const std::string& folder)
{
    CASE_INFO record;
    bool found = false;
    if (!LoadRow(db, caseId, record, found))
        return found ? CaseBackupResult::Failed : CaseBackupResult::Skipped;
    if (record.CaseBeDelete || !IsCaseIdForm(record.CaseID))
        return CaseBackupResult::Skipped;

    const std::string zipPath = MakeTempFile(folder, ".case-zip-");
    const std::string tempArchive = MakeTempFile(folder, ".case-ctb-");
    if (zipPath.empty() || tempArchive.empty()) {
        if (!zipPath.empty())
            std::remove(zipPath.c_str());
        return CaseBackupResult::Failed;
    }
    std::vector<std::string> members;
    const std::string caseFolder = archiveDir + "/" + record.CaseID + "/";
    for (const char* member : kCaseArchiveMembers)
        members.push_back(caseFolder + member);
    uint8_t block[kBackupCaseBytes];
    PackCaseRecord(record, block);
    std::string zipTarget = zipPath;
    bool ok = ZipFiles(members, zipTarget);
    if (ok) {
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
        ok = archive.Open(tempArchive, 0) && archive.AddItem(info) && archive.AddItem(files);
        archive.Close();
    }
    std::remove(zipPath.c_str());
    if (ok)
        ok = std::rename(tempArchive.c_str(), (folder + "/" + record.CaseID + ".ctb").c_str()) == 0;
    if (!ok) {
        std::remove(tempArchive.c_str());
        return CaseBackupResult::Failed;
    }
    return CaseBackupResult::Written;
}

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
    return -1;
}

CaseRestoreResult RestoreCaseArchive(CADODatabase& db, const std::string& archivePath, const std::string& archiveDir,
                                     OverwriteMemory& memory,
                                     const std::function<OverwriteAnswer(const std::string&, const std::string&)>& ask,
                                     std::string* caseIdOut)
{
    CCaseBackup archive;
    if (!archive.Open(archivePath, 1))
        return CaseRestoreResult::Refused;
    uint8_t block[kBackupCaseBytes] = {};
    tgBAKITEM info;
    info.name = kCaseInfoItem;
    info.kind = 1;
    info.length = kBackupCaseBytes;
    info.data = block;
    CASE_INFO stored;
    if (!archive.ExtractItem(info) || info.length != kBackupCaseBytes || !UnpackCaseRecord(block, stored))
        return CaseRestoreResult::Refused;
    const std::string caseId = stored.CaseID;
    if (caseIdOut)
        *caseIdOut = caseId;
    if (!IsCaseIdForm(caseId))
        return CaseRestoreResult::Refused;

    CASE_INFO existing;
    bool exists = false;
    if (!LoadRow(db, caseId, existing, exists) && !exists)
        return CaseRestoreResult::Failed;
    if (exists && !existing.CaseBeDelete) {
        const int decision = memory.Decide([&] { return ask(caseId, stored.CaseName); });
        if (decision == 0)
            return CaseRestoreResult::Skipped;
        if (decision < 0)
            return CaseRestoreResult::Cancelled;
    }

    if (!MakeDirectoryPath(archiveDir))
        return CaseRestoreResult::Failed;
    std::string stage = archiveDir + "/~restore-XXXXXX";
    if (!mkdtemp(stage.data()))
        return CaseRestoreResult::Failed;
    const std::string zipPath = stage + "/case.zip";
    const std::string unpacked = stage + "/files";
    tgBAKITEM files;
    files.name = kCaseFilesItem;
    files.kind = 2;
    std::string zipTarget = zipPath;
    files.data = zipTarget.data();
    bool ok = archive.ExtractItem(files) && MakeDirectoryPath(unpacked) && UnzipToFolder(zipPath, unpacked);
    archive.Close();
    const std::string caseFolder = archiveDir + "/" + caseId;
    std::vector<std::string> names;
    if (ok) {
        names = ListNames(unpacked);
        ok = MakeDirectoryPath(caseFolder);
    }
    // Each file replaces its namesake in one rename; files the archive does
    // not carry stay with the case.
    for (size_t i = 0; ok && i < names.size(); ++i)
        ok = std::rename((unpacked + "/" + names[i]).c_str(), (caseFolder + "/" + names[i]).c_str()) == 0;
    DeleteFolderTree(stage);
    if (!ok)
        return CaseRestoreResult::Failed;

    // The row: normalised codes, never soft-deleted; other columns of an
    // existing row keep their values.
    CASE_INFO row = exists ? existing : CASE_INFO();
    const std::string keepAgeDay = row.CaseAgeDay;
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
    (void)keepAgeDay;

    CADORecordset rs(db);
    std::string signPath;
    const bool opened = exists ? rs.OpenTable("CaseManage", "WHERE CaseID = ?", {caseId}) && !rs.IsEOF() && rs.Edit()
                               : rs.OpenTable("CaseManage", "WHERE 0") && rs.AddNew();
    if (!opened || !WriteCaseRecord(rs, row, std::string(), signPath) || !rs.Update())
        return CaseRestoreResult::Failed;
    return CaseRestoreResult::Restored;
}
