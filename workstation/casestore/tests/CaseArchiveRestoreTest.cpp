// Case archives carry the whole case and a restore brings back exactly it;
// runs killed half way leave nothing that start-up does not clear.

#include "CaseTestSupport.h"

#include "platform/AtomicFile.h"
#include "platform/WorkFileHold.h"
#include "platform/WorkFileOwner.h"
#include "platform/tests/EndedProcess.h"
#include "platform/tests/WorkHolderProcess.h"
#include "workstation/casestore/CaseArchive.h"
#include "workstation/casestore/CaseArchiveTransfer.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/tests/support/CaseExchangeProbe.h"
#include "workstation/core/ArchiveUtils.h"
#include "workstation/core/CaseDataReads.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/FileUtils.h"

#include <zip.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

const auto kYes = [](const std::string&, const std::string&) { return OverwriteAnswer::Yes; };

class CaseArchiveRestoreTest : public CaseDatabaseTest {
protected:
    std::string Archive() const { return m_programDir + "Archive"; }
    std::string CaseFolder(const std::string& id) const { return Archive() + "/" + id; }

    void PutFiles(const std::string& folder, const Files& files)
    {
        ASSERT_TRUE(MakeDirectoryPath(folder));
        for (const auto& [name, data] : files)
            ASSERT_TRUE(WriteFileAtomically(folder + "/" + name, data));
    }
    // Every entry of a folder with its contents (folders as "<dir>").
    Files FolderFiles(const std::string& folder)
    {
        Files files;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            // The record of what put the folder in place is no case file.
            if (entry.path().filename() == kReplacedMarker)
                continue;
            std::string data = "<dir>";
            if (entry.is_regular_file())
                ReadWholeFile(entry.path().string(), data, nullptr, size_t {64} << 20);
            files[entry.path().filename().string()] = data;
        }
        return files;
    }
    // Names in the case root that are not case folders: stages, markers.
    std::vector<std::string> Leftovers()
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(Archive(), ec))
            if (!IsCaseIdForm(entry.path().filename().string()))
                names.push_back(entry.path().filename().string());
        return names;
    }
    // An archive of the files as a backup of an older version wrote it.
    std::string MakeArchive(const std::string& id, const std::string& zipPath)
    {
        uint8_t record[kBackupCaseBytes];
        PackCaseRecord(MakeCase(id, "Restored"), record);
        const std::string path = m_temp / (id + "-" + fs::path(zipPath).filename().string() + ".ctb");
        CCaseBackup archive;
        EXPECT_TRUE(archive.Open(path, 0));
        tgBAKITEM info {kCaseInfoItem, 1, kBackupCaseBytes, record};
        std::string zip = zipPath;
        tgBAKITEM files {kCaseFilesItem, 2, 0, zip.data()};
        EXPECT_TRUE(archive.AddItem(info) && archive.AddItem(files));
        return path;
    }
    std::string ZipOf(const Files& files, const std::string& name)
    {
        const std::string source = m_temp / (name + "-files");
        PutFiles(source, files);
        std::vector<std::string> paths;
        for (const auto& [file, data] : files)
            paths.push_back(source + "/" + file);
        const std::string zip = m_temp / (name + ".zip");
        EXPECT_TRUE(ZipFiles(paths, zip));
        return zip;
    }
    // Every column of the case's row, to compare before and after.
    std::string RowText(const std::string& id)
    {
        CADORecordset rs(m_db);
        EXPECT_TRUE(rs.Open("SELECT * FROM CaseManage WHERE CaseID = ?", {id}));
        std::string text;
        for (int i = 0; !rs.IsEOF() && i < rs.GetFieldCount(); ++i) {
            std::string value = "<null>";
            const std::string column = rs.GetFieldName(i);
            if (!rs.IsFieldNull(column))
                rs.GetFieldValue(column, value);
            text += column + "=" + value + "\n";
        }
        return text;
    }
    int Rows(const std::string& id)
    {
        CADORecordset rs(m_db);
        EXPECT_TRUE(rs.Open("SELECT 1 FROM CaseManage WHERE CaseID = ?", {id}));
        return rs.IsEOF() ? 0 : 1;
    }
};

// The physician's confirmed edits live in the analysis files: a backup of
// the raw files alone lost them to the re-analysis after a restore.
TEST_F(CaseArchiveRestoreTest, BackupCarriesTheWholeCaseAndRestoreBringsBackExactlyIt)
{
    const std::string id = "0000001";
    const Files edited = {{"ecg.kdx", std::string(4008, 'e')},    {"pmsW.kdx", std::string(166, '\0')},
                          {"tmpecg.kdx", std::string(4008, 'f')}, {"qrs.kdx", "relabelled beats"},
                          {"DiagnoseW.kdx", "moved wave points"}, {"Ecg_advice.txt", "confirmed conclusion"},
                          {"hrv.kdx", "module result"},           {"LostW.kdx.layout", "workstation 0 0"}};
    PutFiles(CaseFolder(id), edited);
    // Not part of the case: a print file, an unfinished write, hidden files.
    PutFiles(CaseFolder(id), {{"tmp.ps", "%!PS"}, {"qrs.kdx.tmp-a1b2c3", "half"}, {".hidden", "x"}});
    ASSERT_TRUE(InsertCase(m_db, MakeCase(id)));
    const std::string out = m_temp / "out";
    ASSERT_TRUE(MakeDirectoryPath(out));
    ASSERT_EQ(BackupCaseArchive(m_db, id, Archive(), out), CaseBackupResult::Written);

    // The case changes after the backup: analysed again, a file more, one less.
    PutFiles(CaseFolder(id), {{"DiagnoseW.kdx", "re-analysed"}, {"vrs.kdx", "stale"}});
    fs::remove(CaseFolder(id) + "/Ecg_advice.txt");
    fs::remove(CaseFolder(id) + "/tmp.ps");
    fs::remove(CaseFolder(id) + "/qrs.kdx.tmp-a1b2c3");
    fs::remove(CaseFolder(id) + "/.hidden");

    OverwriteMemory memory;
    int asked = 0;
    EXPECT_EQ(RestoreCaseArchive(m_db, out + "/" + id + ".ctb", Archive(), memory,
                                 [&](const std::string&, const std::string&) {
                                     ++asked;
                                     return OverwriteAnswer::Yes;
                                 }),
              CaseRestoreResult::Restored);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(FolderFiles(CaseFolder(id)), edited);
    // Beside them, the record that a restore put them there.
    std::string by;
    EXPECT_EQ(ReadWholeFile(CaseFolder(id) + "/" + kReplacedMarker, by), FileReadResult::Ok);
    EXPECT_EQ(by, std::string(kReplacedByRestore) + "\n");
    EXPECT_TRUE(Leftovers().empty());
}

// A backup taken while the case was analysed again zipped some files of
// the old analysis and some of the new. It holds the folder for the whole
// read: it waits for the exchange and holds the new analysis whole.
TEST_F(CaseArchiveRestoreTest, ABackupDuringAnExchangeHoldsOneAnalysisWhole)
{
    const std::string id = "0000004";
    PutFiles(CaseFolder(id), {{"ecg.kdx", std::string(4800, 'e')},
                              {"tmpecg.kdx", "old copy"},
                              {"qrs.kdx", "old beats"},
                              {"DiagnoseW.kdx", "old diagnosis"}});
    ASSERT_TRUE(InsertCase(m_db, MakeCase(id)));
    const Files next = {{"ecg.kdx", std::string(4800, 'e')},
                        {"tmpecg.kdx", "new copy"},
                        {"qrs.kdx", "new beats"},
                        {"hrv.kdx", "new result"}};
    const std::string out = m_temp / "out";
    ASSERT_TRUE(MakeDirectoryPath(out));
    CaseBackupResult result = CaseBackupResult::Failed;
    const CaseExchangeProbe probe = ReadDuringExchange(
        CaseFolder(id),
        [&](const std::string& work) {
            for (const char* name : {"tmpecg.kdx", "qrs.kdx", "DiagnoseW.kdx"})
                fs::remove(work + "/" + name);
            for (const char* name : {"tmpecg.kdx", "qrs.kdx", "hrv.kdx"})
                ASSERT_TRUE(WriteFileAtomically(work + "/" + name, next.at(name)));
        },
        [&] { result = BackupCaseArchive(m_db, id, Archive(), out); });
    EXPECT_TRUE(probe.Ok()) << "the backup read the case without holding its folder";
    ASSERT_EQ(result, CaseBackupResult::Written);

    // What the archive holds comes back whole over a case changed since.
    PutFiles(CaseFolder(id), {{"qrs.kdx", "later beats"}, {"DiagnoseW.kdx", "later diagnosis"}});
    OverwriteMemory memory;
    ASSERT_EQ(RestoreCaseArchive(m_db, out + "/" + id + ".ctb", Archive(), memory, kYes), CaseRestoreResult::Restored);
    EXPECT_EQ(FolderFiles(CaseFolder(id)), next);

    // A case whose folder cannot be held has no backup, and no part of one.
    ASSERT_TRUE(InsertCase(m_db, MakeCase("0000005")));
    EXPECT_EQ(BackupCaseArchive(m_db, "0000005", Archive(), out), CaseBackupResult::Failed);
    EXPECT_FALSE(fs::exists(out + "/0000005.ctb"));
    for (const auto& entry : fs::directory_iterator(out))
        EXPECT_EQ(entry.path().filename().string().rfind(".case-", 0), std::string::npos) << entry.path();
}

// A restore over a case a report is reading: the reader finishes on the
// folder it holds, whole, and the next read finds the restored one.
TEST_F(CaseArchiveRestoreTest, ARestoreWaitsForTheCasesReaders)
{
    const std::string id = "0000006";
    const Files raw = {{"ecg.kdx", std::string(2400, 'r')}, {"pmsW.kdx", std::string(100, '\0')}};
    const std::string archive = MakeArchive(id, ZipOf(raw, "raw"));
    PutFiles(CaseFolder(id), {{"ecg.kdx", "other recording"}, {"qrs.kdx", "its beats"}});
    ASSERT_TRUE(InsertCase(m_db, MakeCase(id)));
    OverwriteMemory memory;
    CaseRestoreResult result = CaseRestoreResult::Failed;
    Files seen;
    const bool waited = WriteWaitsForReaders(
        CaseFolder(id), [&] { result = RestoreCaseArchive(m_db, archive, Archive(), memory, kYes); },
        [&] { seen = FolderFiles(CaseFolder(id)); });
    EXPECT_TRUE(waited) << "the restore replaced the folder under its reader";
    EXPECT_EQ(seen, (Files {{"ecg.kdx", "other recording"}, {"qrs.kdx", "its beats"}}));
    ASSERT_EQ(result, CaseRestoreResult::Restored);
    EXPECT_EQ(FolderFiles(CaseFolder(id)), raw);
}

// An archive written before carries ecg.kdx and pmsW.kdx only. It still
// restores, and no file of the replaced analysis stays beside it: the
// case has no analysis, so the review measures it again when it opens.
TEST_F(CaseArchiveRestoreTest, AnOlderArchiveRestoresWithoutTheReplacedAnalysis)
{
    const std::string id = "0000002";
    const Files raw = {{"ecg.kdx", std::string(2400, 'r')}, {"pmsW.kdx", std::string(100, '\0')}};
    const std::string archive = MakeArchive(id, ZipOf(raw, "raw"));
    PutFiles(CaseFolder(id), {{"ecg.kdx", "other recording"},
                              {"tmpecg.kdx", "its filtered copy"},
                              {"qrs.kdx", "its beats"},
                              {"DiagnoseW.kdx", "its measurement"}});
    ASSERT_TRUE(InsertCase(m_db, MakeCase(id)));
    OverwriteMemory memory;
    ASSERT_EQ(RestoreCaseArchive(m_db, archive, Archive(), memory, kYes), CaseRestoreResult::Restored);
    EXPECT_EQ(FolderFiles(CaseFolder(id)), raw);
    EXPECT_EQ(HasWilsonAnalysisFiles(MakeCasePaths(CaseFolder(id))), 0);
    CASE_INFO row;
    SYSTEMTIME now;
    GetLocalTime(now);
    ASSERT_TRUE(LoadCase(m_db, id, row, now));
    EXPECT_EQ(row.CaseName, "Restored");
}

// A ZIP patched so that two entries are named ecg.kdx: the second copy once
// won; one with ecg.kdx and ECG.KDX (or ./ecg.kdx) was taken whole. A link entry made
// ecg.kdx whatever the link named. All are refused, and so is an archive
// without a recording; the case stays as it was.
TEST_F(CaseArchiveRestoreTest, ArchivesWithTwoCopiesALinkOrNoRecordingAreRefused)
{
    const std::string id = "0000003";
    const Files before = {{"ecg.kdx", "the case's own recording"}, {"qrs.kdx", "its beats"}};
    PutFiles(CaseFolder(id), before);
    ASSERT_TRUE(InsertCase(m_db, MakeCase(id)));

    std::string twice = TempFolder::ReadFile(ZipOf({{"ecg.kdx", "first"}, {"ecg.kdy", "second copy"}}, "twice"));
    for (size_t at = twice.find("ecg.kdy"); at != std::string::npos; at = twice.find("ecg.kdy", at))
        twice[at + 6] = 'x';
    TempFolder::WriteFile(m_temp / "twice.zip", twice);

    const std::string link = m_temp / "link.zip";
    {
        int code = 0;
        zip_t* zip = zip_open(link.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(zip, nullptr);
        static const char target[] = "/etc/passwd";
        zip_source_t* source = zip_source_buffer(zip, target, sizeof target - 1, 0);
        const zip_int64_t index = zip_file_add(zip, "ecg.kdx", source, 0);
        ASSERT_GE(index, 0);
        ASSERT_EQ(zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                                   static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16),
                  0);
        ASSERT_EQ(zip_close(zip), 0);
    }
    // Two copies whose names differ only in letter case were both unpacked.
    const std::string cased = m_temp / "cased.zip";
    {
        int code = 0;
        zip_t* zip = zip_open(cased.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(zip, nullptr);
        static const char first[] = "first", second[] = "second copy";
        ASSERT_GE(zip_file_add(zip, "ecg.kdx", zip_source_buffer(zip, first, sizeof first - 1, 0), 0), 0);
        ASSERT_GE(zip_file_add(zip, "ECG.KDX", zip_source_buffer(zip, second, sizeof second - 1, 0), 0), 0);
        ASSERT_EQ(zip_close(zip), 0);
    }
    // A second copy named by another path to the same file replaced the recording.
    const auto pathCopy = [&](const char* second, const std::string& name) {
        const std::string path = m_temp / (name + ".zip");
        int code = 0;
        zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        EXPECT_NE(zip, nullptr);
        static const char first[] = "first";
        static const std::string hundred(100, 'x');
        EXPECT_GE(zip_file_add(zip, "ecg.kdx", zip_source_buffer(zip, first, sizeof first - 1, 0), 0), 0);
        EXPECT_GE(zip_file_add(zip, second, zip_source_buffer(zip, hundred.data(), hundred.size(), 0), 0), 0);
        EXPECT_EQ(zip_close(zip), 0);
        return path;
    };
    const std::string dotted = pathCopy("./ecg.kdx", "dotted");
    const std::string doubled = pathCopy(".//./ecg.kdx", "doubled");
    const std::string noRecording = ZipOf({{"pmsW.kdx", "marks only"}}, "marks");

    const struct {
        std::string zip;
        CaseRestoreResult result;
    } archives[] = {{m_temp / "twice.zip", CaseRestoreResult::Failed},
                    {cased, CaseRestoreResult::Failed},
                    {dotted, CaseRestoreResult::Failed},
                    {doubled, CaseRestoreResult::Failed},
                    {link, CaseRestoreResult::Failed},
                    {noRecording, CaseRestoreResult::Refused}};
    for (const auto& bad : archives) {
        OverwriteMemory memory;
        EXPECT_EQ(RestoreCaseArchive(m_db, MakeArchive(id, bad.zip), Archive(), memory, kYes), bad.result) << bad.zip;
        EXPECT_EQ(FolderFiles(CaseFolder(id)), before) << bad.zip;
        EXPECT_TRUE(Leftovers().empty()) << bad.zip;
    }
}

// A lone "./ecg.kdx" of 100 bytes replaced a recording of 240,000 bytes
// after the overwrite question had been answered Yes, and an "ecg.kdx/"
// entry that carried the recording was passed over as a folder. Each is
// refused before any question, with the entry and the reason, and the case
// stays as it was.
TEST_F(CaseArchiveRestoreTest, ARecordingThatIsNotWholeFramesIsRefusedBeforeTheQuestion)
{
    const std::string id = "0000004";
    const Files before = {{"ecg.kdx", std::string(240000, 'r')}, {"qrs.kdx", "its beats"}};
    PutFiles(CaseFolder(id), before);
    ASSERT_TRUE(InsertCase(m_db, MakeCase(id)));
    const std::string rowBefore = RowText(id);
    const auto zipOf = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
        const std::string path = m_temp / (name + ".zip");
        int code = 0;
        zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        EXPECT_NE(zip, nullptr);
        for (const auto& [entry, data] : entries) {
            // The archive owns a copy of each entry's bytes; none for an empty one.
            void* copy = data.empty() ? nullptr : std::malloc(data.size());
            if (copy != nullptr)
                std::memcpy(copy, data.data(), data.size());
            zip_source_t* source = zip_source_buffer(zip, copy, data.size(), copy != nullptr ? 1 : 0);
            const bool added = zip_file_add(zip, entry.c_str(), source, 0) >= 0;
            if (!added)
                zip_source_free(source);
            EXPECT_TRUE(added) << entry;
        }
        EXPECT_EQ(zip_close(zip), 0);
        return path;
    };
    // Frames of twelve leads are 24 bytes; of the Frank leads 6.
    const struct {
        std::string zip;
        const char* why;
    } archives[] = {
        {zipOf("lone", {{"./ecg.kdx", std::string(100, 'x')}}),
         "its recording ecg.kdx (100 bytes) is not whole frames of 12 leads (24 bytes each)"},
        {zipOf("empty", {{"ecg.kdx", ""}, {"pmsW.kdx", "marks"}}),
         "its recording ecg.kdx (0 bytes) is not whole frames of 12 leads (24 bytes each)"},
        {zipOf("frank", {{"ecg.kdx", std::string(2400, 'w')}, {"vcg.kdx", std::string(100, 'f')}}),
         "its recording vcg.kdx (100 bytes) is not whole frames of 3 leads (6 bytes each)"},
        {zipOf("folder", {{"ecg.kdx/", std::string(2400, 'w')}, {"pmsW.kdx", "marks"}}),
         "refused entry \"ecg.kdx/\" (a folder entry that carries data)"},
    };
    for (const auto& bad : archives) {
        SCOPED_TRACE(bad.zip);
        OverwriteMemory memory;
        int asked = 0;
        std::string why;
        const CaseRestoreResult result = RestoreCaseArchive(
            m_db, MakeArchive(id, bad.zip), Archive(), memory,
            [&](const std::string&, const std::string&) {
                ++asked;
                return OverwriteAnswer::Yes;
            },
            nullptr, &why);
        EXPECT_TRUE(result == CaseRestoreResult::Refused || result == CaseRestoreResult::Failed);
        EXPECT_EQ(why, bad.why);
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(FolderFiles(CaseFolder(id)), before);
        EXPECT_EQ(RowText(id), rowBefore);
        EXPECT_TRUE(Leftovers().empty());
    }
    // Whole frames of the fifteen leads the record names restore.
    CASE_INFO fifteen = MakeCase(id, "Restored");
    fifteen.SampleFasion = "20";
    uint8_t record[kBackupCaseBytes];
    PackCaseRecord(fifteen, record);
    const std::string path = m_temp / "fifteen.ctb";
    {
        CCaseBackup archive;
        ASSERT_TRUE(archive.Open(path, 0));
        tgBAKITEM info {kCaseInfoItem, 1, kBackupCaseBytes, record};
        std::string zip = zipOf("fifteen", {{"ecg.kdx", std::string(3030, 'w')}});
        tgBAKITEM files {kCaseFilesItem, 2, 0, zip.data()};
        ASSERT_TRUE(archive.AddItem(info) && archive.AddItem(files));
    }
    OverwriteMemory memory;
    std::string why;
    EXPECT_EQ(RestoreCaseArchive(m_db, path, Archive(), memory, kYes, nullptr, &why), CaseRestoreResult::Restored)
        << why;
    EXPECT_EQ(FolderFiles(CaseFolder(id)), (Files {{"ecg.kdx", std::string(3030, 'w')}}));
}

// Each state a killed run can leave, and what start-up makes of it.
TEST_F(CaseArchiveRestoreTest, StartUpClearsWhatInterruptedRunsLeft)
{
    const auto journal = [&](const std::string& id) { TempFolder::WriteFile(Archive() + "/~incomplete-" + id, id); };
    // A restore killed after the old folder stepped aside: it comes back.
    PutFiles(Archive() + "/~restore-0000010-abcdef/old", {{"ecg.kdx", "case 10"}});
    ASSERT_TRUE(InsertCase(m_db, MakeCase("0000010")));
    // A restore killed while unpacking: the stage goes, the case stays.
    PutFiles(Archive() + "/~restore-0000011-ghijkl/files", {{"ecg.kdx", std::string(1000, 'p')}});
    PutFiles(CaseFolder("0000011"), {{"ecg.kdx", "case 11"}});
    // An import killed before its case took a number.
    PutFiles(Archive() + "/~import--mnopqr", {{"ecg.kdx", "converted"}});
    // Case folders that took their names before their rows: removed without
    // a row, kept (and unmarked) with one.
    PutFiles(CaseFolder("0000012"), {{"ecg.kdx", "imported"}, {kIncompleteCaseMarker, ""}});
    journal("0000012");
    PutFiles(CaseFolder("0000013"), {{"ecg.kdx", "restored"}, {kIncompleteCaseMarker, ""}});
    journal("0000013");
    ASSERT_TRUE(InsertCase(m_db, MakeCase("0000013")));
    // A journal whose folder never took the number: the folder there is
    // someone else's and stays.
    PutFiles(CaseFolder("0000014"), {{"ecg.kdx", "a recording in its own right"}});
    journal("0000014");
    journal("not-a-case");
    ASSERT_TRUE(InsertCase(m_db, MakeCase("0000015")));
    // Empty folders an earlier version's killed imports left after the
    // highest case, up to the first that holds data.
    for (const char* id : {"0000016", "0000017", "0000019"})
        ASSERT_TRUE(MakeDirectoryPath(CaseFolder(id)));
    PutFiles(CaseFolder("0000018"), {{"ecg.kdx", "unlisted data"}});

    const InterruptedWorkReport report = RemoveInterruptedWork(m_db, Archive());
    EXPECT_EQ(report.casesGivenBack, 1);
    EXPECT_EQ(report.stagesRemoved, 3);
    EXPECT_EQ(report.incompleteRemoved, 1);
    EXPECT_EQ(report.markersCleared, 1);
    EXPECT_EQ(report.emptyRemoved, 2);
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_EQ(FolderFiles(CaseFolder("0000010")), (Files {{"ecg.kdx", "case 10"}}));
    EXPECT_EQ(FolderFiles(CaseFolder("0000011")), (Files {{"ecg.kdx", "case 11"}}));
    EXPECT_FALSE(PathExists(CaseFolder("0000012")));
    EXPECT_EQ(FolderFiles(CaseFolder("0000013")), (Files {{"ecg.kdx", "restored"}}));
    EXPECT_EQ(FolderFiles(CaseFolder("0000014")), (Files {{"ecg.kdx", "a recording in its own right"}}));
    EXPECT_FALSE(PathExists(CaseFolder("0000016")));
    EXPECT_FALSE(PathExists(CaseFolder("0000017")));
    EXPECT_EQ(FolderFiles(CaseFolder("0000018")), (Files {{"ecg.kdx", "unlisted data"}}));
    EXPECT_TRUE(DirectoryExists(CaseFolder("0000019")));
}

// A program killed while it recorded left Archive/<ID> with partial files
// and no row; start-up kept it where a case belongs and the next case
// numbers moved past it. Now a recording's folder is marked until its row
// is written, and start-up sets a marked folder without a row aside.
TEST_F(CaseArchiveRestoreTest, StartUpSetsAsideRecordingsTheProgramDiedIn)
{
    const auto recording = [&](const std::string& id, const Files& files) {
        ASSERT_TRUE(BeginRecordingFolder(Archive(), id));
        PutFiles(CaseFolder(id), files);
    };
    // Died while recording: kept aside whole.
    recording("0000001", {{"ecg.kdx", std::string(24000, 'r')}, {"pmsW.kdx", std::string(1000, '\0')}});
    // Died before the first sample: nothing to keep.
    recording("0000002", {{"ecg.kdx", ""}, {"pmsW.kdx", ""}, {"LostW.kdx", ""}, {"OverW.kdx", ""}});
    // Died in the second part of a case whose first part is saved: a case.
    recording("0000003", {{"ecg.kdx", "saved part"}, {"vcg.kdx", "cut off"}});
    ASSERT_TRUE(InsertCase(m_db, MakeCase("0000003")));
    // A journal whose folder another path made (no marker): not a recording.
    PutFiles(CaseFolder("0000004"), {{"ecg.kdx", "downloaded, row to come"}});
    TempFolder::WriteFile(Archive() + "/~recording-0000004", "0000004");
    // A marked folder without a journal is not looked into at start-up.
    PutFiles(CaseFolder("0000005"), {{"ecg.kdx", "unknown"}, {kRecordingMarker, ""}});
    TempFolder::WriteFile(Archive() + "/~recording-not-a-case", "");

    // While the table cannot be read nothing is decided.
    CADODatabase closed;
    RemoveInterruptedWork(closed, Archive());
    EXPECT_TRUE(PathExists(CaseFolder("0000001") + "/" + kRecordingMarker));
    EXPECT_TRUE(PathExists(CaseFolder("0000002")));

    const InterruptedWorkReport report = RemoveInterruptedWork(m_db, Archive());
    EXPECT_EQ(report.recordingsSetAside, 1);
    EXPECT_EQ(report.emptyRemoved, 1);
    EXPECT_FALSE(PathExists(CaseFolder("0000001")));
    EXPECT_FALSE(PathExists(CaseFolder("0000002")));
    EXPECT_EQ(FolderFiles(CaseFolder("0000003")), (Files {{"ecg.kdx", "saved part"}, {"vcg.kdx", "cut off"}}));
    EXPECT_EQ(FolderFiles(CaseFolder("0000004")), (Files {{"ecg.kdx", "downloaded, row to come"}}));
    EXPECT_EQ(FolderFiles(CaseFolder("0000005")), (Files {{"ecg.kdx", "unknown"}, {kRecordingMarker, ""}}));
    EXPECT_EQ(Leftovers(), std::vector<std::string> {kUnsavedRecordingsFolder});
    const Files aside = FolderFiles(Archive() + "/" + kUnsavedRecordingsFolder);
    ASSERT_EQ(aside.size(), 1u);
    const std::string name = aside.begin()->first;
    EXPECT_EQ(name.rfind("0000001-", 0), 0u) << name;
    EXPECT_EQ(FolderFiles(Archive() + "/" + kUnsavedRecordingsFolder + "/" + name),
              (Files {{"ecg.kdx", std::string(24000, 'r')}, {"pmsW.kdx", std::string(1000, '\0')}}));
    EXPECT_EQ(Rows("0000001"), 0);

    // A later start changes nothing.
    const InterruptedWorkReport again = RemoveInterruptedWork(m_db, Archive());
    EXPECT_EQ(again.recordingsSetAside + again.emptyRemoved, 0);
    EXPECT_EQ(FolderFiles(Archive() + "/" + kUnsavedRecordingsFolder).size(), 1u);
}

// A two-part recording saves its first part as a listed case and records the
// second into the same folder. Killed meanwhile, start-up only dropped the
// marker, and the second part's partial files stayed in the case to be read
// as whole. Now the marker names the part's files and they leave the case.
TEST_F(CaseArchiveRestoreTest, StartUpTakesACutOffLaterPartOutOfItsSavedCase)
{
    const Files firstPart = {{"ecg.kdx", std::string(48000, 'w')},   {"LostW.kdx", std::string(200, '\0')},
                             {"OverW.kdx", std::string(200, '\0')},  {"pmsW.kdx", std::string(400, 'p')},
                             {"tmpecg.kdx", std::string(9000, 'a')}, {"DiagnoseW.kdx", "normal"}};
    const Files secondPart = {{"vcg.kdx", std::string(7000, 'f')},
                              {"LostF.kdx", std::string(50, '\0')},
                              {"OverF.kdx", ""},
                              {"pmsF.kdx", std::string(70, 'q')}};
    CASE_INFO saved = MakeCase("0000001");
    saved.SampleFasion = "10";
    ASSERT_TRUE(InsertCase(m_db, saved));
    PutFiles(CaseFolder("0000001"), firstPart);
    const std::string rowBefore = RowText("0000001");
    // tmpvcg.kdx and tmpvrs.kdx were never made before the kill.
    ASSERT_TRUE(BeginRecordingFolder(Archive(), "0000001",
                                     {"vcg.kdx", "pmsF.kdx", "OverF.kdx", "LostF.kdx", "tmpvcg.kdx", "tmpvrs.kdx"}));
    PutFiles(CaseFolder("0000001"), secondPart);

    const InterruptedWorkReport report = RemoveInterruptedWork(m_db, Archive());
    EXPECT_EQ(report.partsSetAside, 1);
    EXPECT_EQ(report.recordingsSetAside, 0);
    EXPECT_EQ(FolderFiles(CaseFolder("0000001")), firstPart);
    EXPECT_EQ(RowText("0000001"), rowBefore);
    EXPECT_EQ(Leftovers(), std::vector<std::string> {kUnsavedRecordingsFolder});
    const Files aside = FolderFiles(Archive() + "/" + kUnsavedRecordingsFolder);
    ASSERT_EQ(aside.size(), 1u);
    const std::string name = aside.begin()->first;
    EXPECT_EQ(name.rfind("0000001-", 0), 0u) << name;
    EXPECT_EQ(FolderFiles(Archive() + "/" + kUnsavedRecordingsFolder + "/" + name), secondPart);

    // A later start changes nothing.
    const InterruptedWorkReport again = RemoveInterruptedWork(m_db, Archive());
    EXPECT_EQ(again.partsSetAside, 0);
    EXPECT_EQ(FolderFiles(CaseFolder("0000001")), firstPart);
    EXPECT_EQ(FolderFiles(Archive() + "/" + kUnsavedRecordingsFolder).size(), 1u);
}

// A part cut off before its first sample leaves nothing to keep; a damaged
// marker that names paths reaches nothing outside the case folder.
TEST_F(CaseArchiveRestoreTest, ACutOffPartWithoutDataGoesAndAMarkerNamesNothingOutside)
{
    ASSERT_TRUE(InsertCase(m_db, MakeCase("0000002")));
    PutFiles(CaseFolder("0000002"), {{"ecg.kdx", "saved part"}});
    PutFiles(CaseFolder("0000002") + "/a", {{"b", "inside a folder"}});
    PutFiles(Archive(), {{"x", "beside the cases"}});
    PutFiles(m_programDir, {{"y", "beside the archive"}});
    ASSERT_TRUE(BeginRecordingFolder(Archive(), "0000002"));
    ASSERT_TRUE(WriteFileAtomically(CaseFolder("0000002") + "/" + kRecordingMarker,
                                    "../x\na/b\n../../y\n" + Archive() + "/x\n..\n.\na\n\nvcg.kdx\npmsF.kdx\n"));
    PutFiles(CaseFolder("0000002"), {{"vcg.kdx", ""}, {"pmsF.kdx", ""}});

    const InterruptedWorkReport report = RemoveInterruptedWork(m_db, Archive());
    EXPECT_EQ(report.partsSetAside, 0);
    EXPECT_EQ(FolderFiles(CaseFolder("0000002")), (Files {{"ecg.kdx", "saved part"}, {"a", "<dir>"}}));
    EXPECT_EQ(FolderFiles(CaseFolder("0000002") + "/a"), (Files {{"b", "inside a folder"}}));
    EXPECT_EQ(FolderFiles(Archive()), (Files {{"0000002", "<dir>"}, {"x", "beside the cases"}}));
    std::string y;
    EXPECT_EQ(ReadWholeFile(m_programDir + "y", y), FileReadResult::Ok);
    EXPECT_EQ(Rows("0000002"), 1);
}

// A kill after a part's row was written and before its marker went leaves
// a saved part: the row tells which parts are saved, and a saved one stays.
TEST_F(CaseArchiveRestoreTest, APartItsRowAlreadyRecordsStaysInTheCase)
{
    const std::vector<std::string> wilson = {"ecg.kdx", "pmsW.kdx"};
    const std::vector<std::string> frank = {"vcg.kdx", "pmsF.kdx"};
    struct Row {
        const char* code;
        const std::vector<std::string>* part;
        bool stays;
    };
    const Row rows[] = {
        {"10", &wilson, true},  // Wilson first, its row just written
        {"01", &frank, true},   // Frank first, its row just written
        {"11", &frank, true},   // Frank second, the row updated
        {"21", &wilson, true},  // Wilson second after Frank, updated
        {"10", &frank, false},  // Frank second, cut off before its update
        {"01", &wilson, false}, // Wilson second, cut off before its update
    };
    int n = 10;
    for (const Row& row : rows) {
        const std::string id = "00000" + std::to_string(n++);
        SCOPED_TRACE(id + " " + row.code + " " + row.part->front());
        CASE_INFO saved = MakeCase(id);
        saved.SampleFasion = row.code;
        ASSERT_TRUE(InsertCase(m_db, saved));
        Files files;
        for (const std::string& name : *row.part)
            files[name] = std::string(3000, 'd');
        PutFiles(CaseFolder(id), files);
        ASSERT_TRUE(BeginRecordingFolder(Archive(), id, *row.part));

        const InterruptedWorkReport report = RemoveInterruptedWork(m_db, Archive());
        EXPECT_EQ(report.partsSetAside, row.stays ? 0 : 1);
        EXPECT_EQ(FolderFiles(CaseFolder(id)), row.stays ? files : Files {});
        EXPECT_EQ(Rows(id), 1);
    }
}

// Nothing showed that a restore holds its new case's folder from when it
// takes the case number until its row is written: a restore without that
// hold passed every test, while a start-up sweep in between took the
// marked folder for one a killed restore left, removed it, and the row
// then named a folder that was gone. Here the restore waits for the
// database (another connection holds its writer's lock) with its folder
// in place, and the sweep runs.
TEST_F(CaseArchiveRestoreTest, AStartUpSweepLeavesTheFolderOfARestoreAtWork)
{
    const Files archived = {{"ecg.kdx", std::string(2400, 'e')}, {"pmsW.kdx", std::string(100, 'p')}};
    const std::string id = "0000021";
    const std::string archive = MakeArchive(id, ZipOf(archived, "held"));
    ASSERT_TRUE(MakeDirectoryPath(Archive()));
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, Archive().c_str(), IN_MOVED_TO), 0);
    // The restore is forked before the lock is taken: a child's engine would
    // take a lock its parent held at the fork for its own.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(go[1]);
        char start = 0;
        if (read(go[0], &start, 1) != 1)
            _exit(2);
        CADODatabase db;
        OverwriteMemory memory;
        std::string why;
        const bool restored =
            db.Open(m_programDir + kCaseDatabaseFile, CADODatabase::OpenMode::ReadWrite, 60000) &&
            RestoreCaseArchive(db, archive, Archive(), memory, kYes, nullptr, &why) == CaseRestoreResult::Restored;
        WriteFileAtomically(m_temp / "said.txt", why);
        _exit(restored ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    close(go[0]);
    CADODatabase locker;
    ASSERT_TRUE(locker.Open(m_programDir + kCaseDatabaseFile, CADODatabase::OpenMode::ReadWrite, 60000));
    auto writerLock = std::make_unique<CADOTransaction>(locker);
    ASSERT_TRUE(writerLock->IsActive());
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    // The event: the restored folder takes the case number.
    bool placed = false;
    alignas(inotify_event) char buffer[4096];
    while (!placed) {
        pollfd ready {watch, POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 60000), 1) << "the restore never put its folder in place";
        const ssize_t n = read(watch, buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            placed = placed || (event->len > 0 && std::string(event->name) == id);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
    ASSERT_TRUE(fs::exists(CaseFolder(id) + "/" + kIncompleteCaseMarker));
    const InterruptedWorkReport report = RemoveInterruptedWork(m_db, Archive());
    EXPECT_EQ(report.incompleteRemoved, 0);
    EXPECT_TRUE(fs::exists(CaseFolder(id) + "/ecg.kdx"));
    writerLock.reset();
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << TempFolder::ReadFile(m_temp / "said.txt");
    EXPECT_EQ(Rows(id), 1);
    EXPECT_EQ(FolderFiles(CaseFolder(id)), archived);
    EXPECT_TRUE(Leftovers().empty());
}

// Restores killed at points spread over their run, into a new case and over
// an existing one. After start-up's clean-up the case is whole: the old
// folder or exactly the archived one, a row exactly when there is a
// folder, and nothing else left in the case root.
TEST_F(CaseArchiveRestoreTest, RestoresKilledAtAnyPointLeaveAWholeCase)
{
    std::string big(6 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 2654435761u) >> 13);
    const Files archived = {{"ecg.kdx", big}, {"pmsW.kdx", std::string(1000, '\0')}, {"qrs.kdx", "beats"}};
    const Files old = {{"ecg.kdx", "old recording"}, {"DiagnoseW.kdx", "old analysis"}};
    const std::string id = "0000020";
    const std::string archive = MakeArchive(id, ZipOf(archived, "big"));

    const auto restoreInChild = [&]() -> pid_t {
        const pid_t pid = fork();
        if (pid == 0) {
            CADODatabase db;
            OverwriteMemory memory;
            const bool ok = OpenCaseDatabase(db, m_programDir) &&
                            RestoreCaseArchive(db, archive, Archive(), memory, kYes) == CaseRestoreResult::Restored;
            _exit(ok ? 0 : 1);
        }
        return pid;
    };
    // How long a whole restore takes here.
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    ASSERT_EQ(waitpid(restoreInChild(), &status, 0) > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0, true);
    const auto whole =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();

    for (const bool existing : {false, true}) {
        for (int k = 0; k < 20; ++k) {
            DeleteFolderTree(CaseFolder(id));
            ASSERT_TRUE(m_db.Execute("DELETE FROM CaseManage"));
            if (existing) {
                PutFiles(CaseFolder(id), old);
                ASSERT_TRUE(InsertCase(m_db, MakeCase(id)));
            }
            const pid_t pid = restoreInChild();
            ASSERT_GT(pid, 0);
            usleep(static_cast<useconds_t>(whole * k / 20));
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);

            RemoveInterruptedWork(m_db, Archive());
            const std::string at = (existing ? "over a case, " : "new case, ") + std::to_string(k) + "/20";
            EXPECT_TRUE(Leftovers().empty()) << at;
            const bool folder = DirectoryExists(CaseFolder(id));
            EXPECT_EQ(folder, Rows(id) == 1) << at;
            if (folder) {
                const Files now = FolderFiles(CaseFolder(id));
                EXPECT_TRUE(now == archived || (existing && now == old)) << at;
            }
        }
    }
}

// A backup killed part-way left its staging files (".case-ctb-*",
// ".case-zip-*" and libzip's ".case-zip-*.*", megabytes each) in the chosen
// folder for good. The next backup run into that folder removes every one
// whose writer is gone, and nothing else of the folder.
TEST_F(CaseArchiveRestoreTest, BackupsKilledAtAnyPointLeaveNothingTheNextBackupKeeps)
{
    std::string big(6 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string id = "0000030";
    PutFiles(CaseFolder(id), {{"ecg.kdx", big}, {"pmsW.kdx", std::string(1000, '\0')}});
    ASSERT_TRUE(InsertCase(m_db, MakeCase(id)));
    const std::string out = m_temp / "out";
    ASSERT_TRUE(MakeDirectoryPath(out));

    // Not a killed backup's: the user's files, a folder, a file of an older
    // version's naming (no writer in it), the staging files of a backup that
    // runs (this process) and of another machine sharing the folder.
    WorkFileOwner elsewhere = ThisWorkFileOwner();
    elsewhere.machine.back() = elsewhere.machine.back() == '0' ? '1' : '0';
    const std::string live = ".case-ctb-" + FormatWorkFileOwner(ThisWorkFileOwner()) + "-a1B2c3";
    const std::string remote = ".case-zip-" + FormatWorkFileOwner(elsewhere) + "-a1B2c3.q9w8e7";
    PutFiles(out, {{"notes.txt", "mine"}, {".case-ctb-Xy12Zq", "older"}, {live, "running"}, {remote, "running"}});
    ASSERT_TRUE(MakeDirectoryPath(out + "/.case-zip-" + FormatWorkFileOwner(elsewhere) + "-folder"));
    const Files kept = FolderFiles(out);

    const auto backupInChild = [&]() -> pid_t {
        const pid_t pid = fork();
        if (pid == 0) {
            CADODatabase db;
            const bool ok = OpenCaseDatabase(db, m_programDir) &&
                            BackupCaseArchive(db, id, Archive(), out) == CaseBackupResult::Written;
            _exit(ok ? 0 : 1);
        }
        return pid;
    };
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    ASSERT_EQ(waitpid(backupInChild(), &status, 0) > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0, true);
    const auto whole =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(fs::remove(out + "/" + id + ".ctb"));

    int left = 0;
    for (int k = 0; k < 20; ++k) {
        const pid_t pid = backupInChild();
        ASSERT_GT(pid, 0);
        usleep(static_cast<useconds_t>(whole * k / 20));
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        for (const auto& [name, data] : FolderFiles(out))
            left += name.rfind(".case-", 0) == 0 && kept.count(name) == 0;
    }
    EXPECT_GT(left, 0) << "no kill came while the backup staged its files";

    // Names first: a failure then shows names, not megabytes.
    const auto names = [](const Files& files) {
        std::vector<std::string> list;
        for (const auto& [name, data] : files)
            list.push_back(name);
        return list;
    };
    RemoveStaleBackupFiles(out);
    Files now = FolderFiles(out);
    // A backup that ran to its end left only its archive.
    now.erase(id + ".ctb");
    ASSERT_EQ(names(now), names(kept));
    EXPECT_EQ(now, kept);

    // And the next backup writes a whole archive beside them.
    ASSERT_EQ(BackupCaseArchive(m_db, id, Archive(), out), CaseBackupResult::Written);
    now = FolderFiles(out);
    ASSERT_EQ(now.erase(id + ".ctb"), 1u);
    ASSERT_EQ(names(now), names(kept));
    EXPECT_EQ(now, kept);
}

// A backup's staging file stays while a live backup holds it, also when its
// tag names no process this system can see (a process id of another
// namespace), and goes once that backup was killed.
TEST_F(CaseArchiveRestoreTest, AStagingFileGoesOnlyWhenNoLiveBackupHoldsIt)
{
    const std::string out = m_temp / "out";
    ASSERT_TRUE(MakeDirectoryPath(out));
    WorkFileOwner unseen = ThisWorkFileOwner();
    unseen.pid = EndedProcessId();
    const std::string staging = out + "/.case-ctb-" + FormatWorkFileOwner(unseen) + "-a1B2c3";
    CWorkHolderProcess backup;
    ASSERT_TRUE(backup.Start(
        [&] { return WriteFileAtomically(staging, "staged") && (new CWorkFileHold)->HoldNewWorkFile(staging); }));
    EXPECT_EQ(RemoveStaleBackupFiles(out), 0);
    EXPECT_TRUE(fs::exists(staging));
    backup.Kill();
    EXPECT_EQ(RemoveStaleBackupFiles(out), 1);
    EXPECT_FALSE(fs::exists(staging));
}

} // namespace
