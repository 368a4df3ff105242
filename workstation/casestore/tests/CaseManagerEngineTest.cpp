// Query paging, deletion, case archives, statistics, filters and database
// restore of the case manager, without windows.

#include "CaseTestSupport.h"

#include "platform/AtomicFile.h"
#include "workstation/casestore/CaseArchive.h"
#include "workstation/casestore/CaseArchiveTransfer.h"
#include "workstation/casestore/CaseBackup.h"
#include "workstation/casestore/CaseDeletion.h"
#include "workstation/casestore/CaseFilter.h"
#include "workstation/casestore/CaseModify.h"
#include "workstation/casestore/CasePaging.h"
#include "workstation/casestore/CaseStatistics.h"
#include "workstation/casestore/DatabaseRestore.h"
#include "platform/TextEncoding.h"
#include "workstation/core/ArchiveUtils.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/LittleEndian.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>

namespace {

SYSTEMTIME Now()
{
    SYSTEMTIME now;
    GetLocalTime(now);
    return now;
}

// Case numbers are seven digits with leading zeros, Id(7) being "0000007", so comparing them as
// text gives the same order as comparing the numbers.
std::string Id(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%07d", n);
    return text;
}

// Gives a test its own program folder with an open, empty case database and an Archive folder
// beside it. The folder of a case is the archive folder plus its number.
class CaseManagerEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program folder is a setting of the whole process. It must point at the temporary
        // folder before anything opens the database or writes the log, and TearDown clears it
        // again.
        SetProgramFolder(folder.Path());
        programDir = folder.Path() + "/";
        archiveDir = programDir + "Archive";
        ASSERT_TRUE(OpenCaseDatabase(db, programDir));
        ASSERT_TRUE(MakeDirectoryPath(archiveDir));
    }
    void TearDown() override
    {
        db.Close();
        SetProgramFolder("");
    }
    // Adds consecutive cases named "P" plus their number, in one transaction. A failed assertion
    // leaves only this helper, not the test that called it.
    void AddCases(int count, int first = 1)
    {
        CADOTransaction tx(db);
        for (int i = first; i < first + count; ++i)
            ASSERT_TRUE(InsertCase(db, MakeCase(Id(i), "P" + std::to_string(i))));
        ASSERT_TRUE(tx.Commit());
    }
    void WriteFile(const std::string& path, const std::string& data) { ASSERT_TRUE(WriteFileAtomically(path, data)); }
    // Reads at most 64 MB. The result of the read is ignored, so a missing file is noticed only
    // through the comparison the caller makes.
    std::string ReadFile(const std::string& path)
    {
        std::string data;
        ReadWholeFile(path, data, nullptr, size_t {64} << 20);
        return data;
    }
    // The condition is appended to the statement as it is, so the caller writes the WHERE keyword
    // too.
    int CountRows(const std::string& where = "")
    {
        CADOParameter count;
        db.ExecuteScalar("SELECT COUNT(*) FROM CaseManage " + where, {}, count);
        return static_cast<int>(count.AsInteger());
    }

    // Members are destroyed in reverse order, so the database declared below goes before the
    // folder that holds its file.
    TempFolder folder;
    std::string programDir, archiveDir;
    CADODatabase db;
};

// --- query and paging ---

TEST_F(CaseManagerEngineTest, PagesOf100And101RowsAndAnEmptyResult)
{
    struct Case {
        int rows, pages, lastPageRows;
    };
    // A page holds 100 rows: 100 cases fill one page exactly, and the 101st opens a second page
    // with a single row.
    for (const Case& c : {Case {0, 0, 0}, Case {100, 1, 100}, Case {101, 2, 1}}) {
        ASSERT_TRUE(db.Execute("DELETE FROM CaseManage"));
        AddCases(c.rows);
        CASE_QUERY_INFO query;
        query.Flags = CASE_QUERY_DELETED;
        int64_t rows = -1;
        EXPECT_EQ(CountCasePages(db, query, rows), c.pages) << c.rows;
        EXPECT_EQ(rows, c.rows);
        std::vector<CASE_INFO> page;
        // Asks for the last page. For the empty result that is page 0, which must succeed and give
        // no rows.
        ASSERT_TRUE(ReadCasePage(db, query, c.pages, page, Now()));
        EXPECT_EQ(static_cast<int>(page.size()), c.lastPageRows);
        if (c.rows == 101) {
            // The lone row of page 2 is the highest number, so pages run in ascending order of the
            // case number.
            EXPECT_EQ(page[0].CaseID, Id(101));
        }
    }
    const PagingButtons none = PagingButtonState(0, 0);
    EXPECT_FALSE(none.first || none.previous || none.next || none.last);
    const PagingButtons first = PagingButtonState(3, 1);
    EXPECT_TRUE(first.first && first.next && first.last && !first.previous);
    const PagingButtons last = PagingButtonState(3, 3);
    EXPECT_TRUE(last.previous && !last.next);
    EXPECT_FALSE(IsValidTypedPage(7, 5));
    EXPECT_FALSE(IsValidTypedPage(0, 5));
    // Page 0 may be typed only while there are no pages at all.
    EXPECT_TRUE(IsValidTypedPage(0, 0));
    // Moves stop at the first and last page instead of running past them.
    EXPECT_EQ(MovePage(1, 3, PageMove::Previous, 0), 1);
    EXPECT_EQ(MovePage(3, 3, PageMove::Next, 0), 3);
}

TEST_F(CaseManagerEngineTest, OnlyUpperSerialBoundStartsAtTheLowestCase)
{
    // Creates the numbers 10 to 69.
    AddCases(60, 10);
    CaseQueryFields fields;
    fields.snTo = "0000050";
    CASE_QUERY_INFO query;
    ASSERT_TRUE(BuildFieldsQuery(db, fields, query));
    // The lower bound left open is filled with the smallest number in the database.
    EXPECT_EQ(query.CaseIdFrom, Id(10));
    int64_t rows = 0;
    CountCasePages(db, query, rows);
    // From 10 to 50 with both ends included makes 41 cases.
    EXPECT_EQ(rows, 41);
}

TEST_F(CaseManagerEngineTest, SwappedAgesSelectTheRangeBetweenThem)
{
    int n = 1;
    for (int age : {10, 20, 40, 60, 70}) {
        CASE_INFO record = MakeCase(Id(n++));
        record.CaseBirthday = MakeDate(Now().wYear - age - 1, 1, 1);
        record.CaseAge = std::to_string(age);
        ASSERT_TRUE(InsertCase(db, record));
    }
    CaseQueryFields fields;
    fields.useAge = true;
    fields.ageFrom = "60";
    fields.ageTo = "20";
    CASE_QUERY_INFO query;
    ASSERT_TRUE(BuildFieldsQuery(db, fields, query));
    // Building the query puts the bounds in order; without that, a range from 60 down to 20 would
    // match nothing.
    EXPECT_EQ(query.AgeMin, "20");
    EXPECT_EQ(query.AgeMax, "60");
    int64_t rows = 0;
    CountCasePages(db, query, rows);
    // The stored ages 20, 40 and 60 count, since both ends belong to the range.
    EXPECT_EQ(rows, 3);
}

TEST_F(CaseManagerEngineTest, ReadingAPageWritesNothing)
{
    CASE_INFO record = MakeCase(Id(1));
    record.CaseAge = std::string("3"); // stale: the birthday says older
    ASSERT_TRUE(InsertCase(db, record));
    std::vector<CASE_INFO> page;
    CASE_QUERY_INFO query;
    ASSERT_TRUE(ReadCasePage(db, query, 1, page, Now()));
    ASSERT_EQ(page.size(), 1u);
    // The page shows the age worked out from the birthday, while the row read below must still
    // hold the stale text.
    EXPECT_NE(page[0].CaseAge, "3");
    CADOParameter stored;
    ASSERT_TRUE(db.ExecuteScalar("SELECT CaseAge FROM CaseManage", {}, stored));
    EXPECT_EQ(stored.AsText(), "3");
}

// --- deletion and update ---

TEST_F(CaseManagerEngineTest, DeleteMarksRowsRemovesFoldersAndReportsDeletedOnes)
{
    AddCases(2);
    ASSERT_TRUE(MakeDirectoryPath(archiveDir + "/" + Id(2)));
    // Case 1 is marked beforehand, so the deletion must report it as already deleted and not as
    // newly marked.
    ASSERT_TRUE(db.Execute("UPDATE CaseManage SET CaseBeDelete = 1 WHERE CaseID = ?", {Id(1)}));
    SoftDeleteResult result;
    // The third number is a piece of SQL. Pasted into a statement it would match every row; here
    // it must match none and appear in neither list.
    ASSERT_TRUE(SoftDeleteCases(db, {Id(1), Id(2), "x' OR '1'='1"}, archiveDir, result));
    EXPECT_EQ(result.alreadyDeleted, std::vector<std::string> {Id(1)});
    EXPECT_EQ(result.marked, std::vector<std::string> {Id(2)});
    EXPECT_FALSE(PathExists(archiveDir + "/" + Id(2)));
    EXPECT_EQ(CountRows("WHERE CaseBeDelete = 1"), 2);
}

// The tester's fault: case 0000002 held by two rows (SECOND and another),
// the second row chosen and deleted: SECOND was marked and its folder
// removed, the delete going by number. Each row chosen is deleted by its
// row id; a number two rows hold shares one folder, so neither is deleted,
// and a row that no longer holds the number it showed is left too.
TEST_F(CaseManagerEngineTest, DeleteMarksTheRowChosenAndNoRowThatSharesItsNumber)
{
    AddCases(3);
    // With this index in place the table would not take the second row of number 0000002 that is
    // inserted next.
    ASSERT_TRUE(db.Execute("DROP INDEX CaseManage_CaseID"));
    ASSERT_TRUE(InsertCase(db, MakeCase(Id(2), "OTHER")));
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(MakeDirectoryPath(archiveDir + "/" + Id(n)));
    // The names P1, P2, P3 and OTHER are unique, so a name leads to exactly one row even where the
    // number does not.
    const auto rowOf = [&](const std::string& name) {
        CADOParameter row;
        EXPECT_TRUE(db.ExecuteScalar("SELECT rowid FROM CaseManage WHERE CaseName = ?", {name}, row));
        return row.AsInteger();
    };
    // A choice pairs a row id with the number that was on screen for it. The third one shows
    // 0000003 for the row of P1, which really holds 0000001, so the pair no longer agrees and must
    // be refused.
    const struct {
        const char* what;
        ChosenCaseRow row;
        bool marked;
        std::string refused; // what the refusal says; "" none
    } choices[] = {
        {"the second of two rows of 0000002", {rowOf("OTHER"), Id(2)}, false, "rows of this case"},
        {"the first of two rows of 0000002", {rowOf("P2"), Id(2)}, false, "rows of this case"},
        {"a row shown as 0000003 that holds another number", {rowOf("P1"), Id(3)}, false, "no longer holds"},
        {"the row of 0000003", {rowOf("P3"), Id(3)}, true, ""},
    };
    // The choices share one database. The only one that succeeds comes last, so the refusals
    // before it are judged on rows and folders that are still complete.
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.what);
        SoftDeleteResult result;
        ASSERT_TRUE(SoftDeleteRows(db, {choice.row}, archiveDir, result));
        EXPECT_EQ(result.marked.size(), choice.marked ? 1u : 0u);
        ASSERT_EQ(result.refused.size(), choice.refused.empty() ? 0u : 1u);
        if (!choice.refused.empty())
            EXPECT_NE(result.refused[0].find(choice.refused), std::string::npos) << result.refused[0];
        CADOParameter mark;
        // Looked up by row id, because the number 0000002 could return either of its two rows.
        ASSERT_TRUE(db.ExecuteScalar("SELECT CaseBeDelete FROM CaseManage WHERE rowid = ?", {choice.row.rowId}, mark));
        EXPECT_EQ(mark.AsInteger(), choice.marked ? 1 : 0);
    }
    EXPECT_EQ(CountRows("WHERE CaseBeDelete = 1"), 1);
    EXPECT_TRUE(PathExists(archiveDir + "/" + Id(1)));
    EXPECT_TRUE(PathExists(archiveDir + "/" + Id(2)));
    EXPECT_FALSE(PathExists(archiveDir + "/" + Id(3)));
}

// A mount namespace of this process alone, as root or, failing that, in a
// user namespace of its own. Results: false when the system gives none.
bool PrivateMounts()
{
    // The text goes out in a single write, because the kernel accepts an id map only as one write
    // and a second one fails.
    const auto write = [](const char* path, const std::string& text) {
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0)
            ::close(fd);
        return ok;
    };
    // This succeeds only with the privilege to create mount namespaces; the user namespace below
    // is the way for an ordinary user.
    if (::unshare(CLONE_NEWNS) != 0) {
        // Both ids are read before the process enters the new user namespace, because until the
        // maps are written they would come back there as the overflow id.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        // The order matters: an unprivileged process may write its gid_map only after setgroups
        // has been denied. The map "0 1000 1" makes the outside user 1000 root inside, for that
        // single id, which is what permits the mounts.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !write("/proc/self/setgroups", "deny") ||
            !write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    // Marks the mounts as private down the whole tree, so that what is mounted here does not
    // spread back to the rest of the system.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// The tester's backup onto a full folder said only "Some cases could not be
// backed up. (0 / 1)" and the log held nothing. The folder is a file system
// of its own with a few kilobytes left (in a child process, which alone
// sees it): the result names the full disk, and so does the log.
TEST_F(CaseManagerEngineTest, ACaseBackupOntoAFullDiskNamesTheFullDisk)
{
    AddCases(1);
    std::string recording(240000, '\0');
    // The fixed seed yields the same bytes on each run, so the packed size does not vary.
    std::mt19937 random(7);
    for (char& byte : recording)
        byte = static_cast<char>(random()); // no packing makes it small
    ASSERT_TRUE(MakeDirectoryPath(archiveDir + "/" + Id(1)));
    WriteFile(archiveDir + "/" + Id(1) + "/ecg.kdx", recording);
    const std::string disk = folder.Path() + "/full";
    ASSERT_TRUE(MakeDirectoryPath(disk));
    // The child's only way back: it writes the result number, a line break and the reason into
    // this pipe.
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    // An open SQLite connection must not be carried across a fork, so it is closed here and the
    // child opens its own.
    db.Close();
    const pid_t child = ::fork();
    // The child leaves through _exit on each path. An ordinary return would run the fixture's
    // cleanup twice and let the test framework carry on in two processes.
    if (child == 0) {
        ::close(said[0]);
        // Exit code 77 tells the parent that the system refuses such mounts, which skips the test;
        // 78 stands for a failed step of the preparation.
        if (!PrivateMounts() || ::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0)
            ::_exit(77);
        // A ballast leaves 8 KB.
        struct statvfs room {};
        if (::statvfs(disk.c_str(), &room) != 0)
            ::_exit(78);
        // Free space is the number of blocks open to ordinary users times the block size.
        const uint64_t left = static_cast<uint64_t>(room.f_bavail) * room.f_frsize;
        // With all 262144 bytes of the 256k file system free, the ballast would take 253952 and
        // leave 8192, far less than the 240000 random bytes need.
        if (left > 8192 && !WriteFileAtomically(disk + "/.ballast", std::string(left - 8192, '\0')))
            ::_exit(78);
        CADODatabase own;
        std::string why;
        const bool opened = OpenCaseDatabase(own, programDir);
        const CaseBackupResult result =
            opened ? BackupCaseArchive(own, Id(1), archiveDir, disk, &why) : CaseBackupResult::Skipped;
        const std::string text = std::to_string(static_cast<int>(result)) + "\n" + why;
        const bool told = ::write(said[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(told ? 0 : 78);
    }
    ASSERT_GT(child, 0);
    ::close(said[1]);
    std::string text;
    char buffer[1024];
    // Reads until the end of the pipe, which comes only once no process holds its writing end;
    // that is why the parent has closed its own copy. Reading before waitpid also keeps a long
    // message from blocking the child.
    for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    ::close(said[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False when a signal ended the child; the exit code below has a meaning only after a normal
    // exit.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "this system gives a test no file system of its own";
    ASSERT_EQ(WEXITSTATUS(status), 0) << text;
    const std::string failed = std::to_string(static_cast<int>(CaseBackupResult::Failed)) + "\n";
    // A search that may match only at position 0, so this checks that the text starts with the
    // number of the Failed result.
    ASSERT_EQ(text.rfind(failed, 0), 0u) << text;
    const std::string why = text.substr(failed.size());
    EXPECT_NE(why.find("the disk of " + disk + " is full ("), std::string::npos) << why;
    // The log lies in the program folder, outside the small file system, so the line the child
    // wrote is visible here.
    const std::string log = ReadFile(folder.Path() + "/log/Log.txt");
    EXPECT_NE(log.find("Backup: case " + Id(1) + " not backed up into " + disk + ": " + why), std::string::npos) << log;
}

TEST_F(CaseManagerEngineTest, UpdateWithArchiveMissingOrEmptyChangesNothing)
{
    AddCases(3);
    int marked = -1;
    // The archive folder exists but holds no case. Judged one by one, the three cases would be
    // marked as deleted for want of files, so an empty archive counts as missing, for instance
    // when its disk is not mounted.
    EXPECT_EQ(UpdateCaseMarks(db, archiveDir, {}, marked), UpdateMarksResult::ArchiveMissing);
    ASSERT_TRUE(DeleteFolderTree(archiveDir));
    EXPECT_EQ(UpdateCaseMarks(db, archiveDir, {}, marked), UpdateMarksResult::ArchiveMissing);
    EXPECT_EQ(CountRows("WHERE CaseBeDelete = 1"), 0);
}

TEST_F(CaseManagerEngineTest, UpdateMarksCasesWithoutRawFilesAndReportsProgress)
{
    AddCases(25);
    // The folders exist for the 25 cases, so it is the missing recording inside and not a missing
    // folder that decides.
    for (int i = 1; i <= 25; ++i)
        ASSERT_TRUE(MakeDirectoryPath(archiveDir + "/" + Id(i)));
    WriteFile(archiveDir + "/" + Id(1) + "/vcg.kdx", "x");
    WriteFile(archiveDir + "/" + Id(2) + "/ecg.kdx", "x");
    std::vector<int> steps;
    int marked = 0;
    EXPECT_EQ(UpdateCaseMarks(
                  db, archiveDir, [&](int done, int) { steps.push_back(done); }, marked),
              UpdateMarksResult::Done);
    // Progress is reported after each tenth case; the last five of the 25 bring no further step.
    EXPECT_EQ(steps, (std::vector<int> {10, 20}));
    // Cases 1 and 2 have a recording, one a vcg.kdx and the other an ecg.kdx, which leaves 25 - 2
    // = 23 to mark.
    EXPECT_EQ(marked, 23);
    EXPECT_EQ(CountRows("WHERE CaseBeDelete = 0"), 2);
    // A total of 0 gives 0 percent instead of a division by zero.
    EXPECT_EQ(ProgressPercent(5, 0), 0);
}

// --- case archives ---

class CaseArchiveFileTest : public CaseManagerEngineTest {
protected:
    // An archive with a hand-made directory.
    std::string Craft(const std::string& name, int32_t count, int32_t offset0, int32_t length0, size_t fileSize)
    {
        // The size must cover at least the first directory entry, 48 bytes, since the fields below
        // are written without a check.
        std::string bytes(fileSize, '\0');
        auto* p = reinterpret_cast<uint8_t*>(bytes.data());
        // The directory takes 968 bytes: two numbers of 4 bytes, then room for 24 entries of 40
        // bytes, 8 + 24 * 40. The first item must therefore start at 968.
        le::PutU32(p, 0, 968);
        le::PutU32(p, 4, static_cast<uint32_t>(count));
        // The terminator is not copied; the zero bytes behind the name supply it. A name of 32
        // characters fills the field and so ends up without one.
        std::memcpy(p + 8, name.data(), name.size());
        le::PutU32(p, 40, static_cast<uint32_t>(offset0));
        le::PutU32(p, 44, static_cast<uint32_t>(length0));
        const std::string path = (folder / "crafted.ctb");
        WriteFile(path, bytes);
        return path;
    }
};

TEST_F(CaseArchiveFileTest, LayoutOfANewArchive)
{
    const std::string zip = (folder / "payload.zip");
    WriteFile(zip, std::string(300, 'z'));
    uint8_t record[kBackupCaseBytes];
    PackCaseRecord(MakeCase(Id(7)), record);
    CCaseBackup archive;
    // Mode 0 creates an archive for writing, mode 1 opens one for reading.
    ASSERT_TRUE(archive.Open((folder / "a.ctb"), 0));
    // The second value tells where the data is: 1 for a block in memory with the length given, 2
    // for a file whose path is passed.
    tgBAKITEM info {kCaseInfoItem, 1, kBackupCaseBytes, record};
    std::string zipPath = zip;
    // The length is 0 because it is taken from the file itself.
    tgBAKITEM files {kCaseFilesItem, 2, 0, zipPath.data()};
    ASSERT_TRUE(archive.AddItem(info));
    ASSERT_TRUE(archive.AddItem(files));
    archive.Close();
    const std::string bytes = ReadFile((folder / "a.ctb"));
    // The directory of 968 bytes and the case record of 1412 end at 2380, where the 300 bytes of
    // the payload follow.
    ASSERT_EQ(bytes.size(), 2380u + 300u);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(le::GetU32(p, 4), 2u);
    EXPECT_EQ(le::GetU32(p, 40), 968u);
    EXPECT_EQ(le::GetU32(p, 44), 1412u);
    // The second entry starts at 8 + 40 = 48 and its offset lies behind the 32 bytes of the name,
    // at 80. It equals the end of the first item, as items are packed without gaps.
    EXPECT_EQ(le::GetU32(p, 80), 2380u);
    struct stat st {};
    ASSERT_EQ(::stat((folder / "a.ctb").c_str(), &st), 0);
    // The archive holds patient data, so only its owner may read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(archive.Open((folder / "a.ctb"), 1));
    uint8_t back[kBackupCaseBytes] = {};
    // Item names are matched without regard to letter case, so the capitals make no difference.
    tgBAKITEM read {"CASE INFORMATION", 1, kBackupCaseBytes, back};
    ASSERT_TRUE(archive.ExtractItem(read));
    CASE_INFO restored;
    ASSERT_TRUE(UnpackCaseRecord(back, restored));
    EXPECT_EQ(restored.CaseID, Id(7));
    uint8_t small[100];
    // The stored item has 1412 bytes and the buffer 100; the call must refuse rather than cut the
    // record or write past the buffer.
    tgBAKITEM tooSmall {kCaseInfoItem, 1, sizeof small, small};
    EXPECT_FALSE(archive.ExtractItem(tooSmall));
}

// A directory entry is 40 bytes: a 32-byte name field (31 characters and
// the terminator), then the offset and the length.
TEST_F(CaseArchiveFileTest, ItemNamesTakeThirtyOneCharactersOfTheirThirtyTwoBytes)
{
    const std::string longName(40, 'n');
    uint8_t data[4] = {1, 2, 3, 4};
    CCaseBackup archive;
    ASSERT_TRUE(archive.Open((folder / "names.ctb"), 0));
    tgBAKITEM item {longName.c_str(), 1, 4, data};
    ASSERT_TRUE(archive.AddItem(item));
    archive.Close();
    const std::string bytes = ReadFile((folder / "names.ctb"));
    ASSERT_EQ(bytes.size(), 968u + 4u);
    // The name of 40 characters is cut to 31, leaving the last byte of the field for the
    // terminator.
    EXPECT_EQ(bytes.substr(8, 31), std::string(31, 'n'));
    EXPECT_EQ(bytes[8 + 31], '\0');
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(le::GetU32(p, 8 + 32), 968u);
    EXPECT_EQ(le::GetU32(p, 8 + 36), 4u);

    ASSERT_TRUE(archive.Open((folder / "names.ctb"), 1));
    uint8_t back[4] = {};
    tgBAKITEM asked {longName.c_str(), 1, 4, back};
    // A name asked for is not cut the way a stored one is, so the 40 characters do not match the
    // 31 in the directory.
    EXPECT_FALSE(archive.ExtractItem(asked));
    const std::string cut(31, 'n');
    tgBAKITEM stored {cut.c_str(), 1, 4, back};
    ASSERT_TRUE(archive.ExtractItem(stored));
    EXPECT_EQ(back[3], 4);
    // A second item of that name (any letter case) is no item to add.
    const std::string upper(31, 'N');
    tgBAKITEM again {upper.c_str(), 1, 4, data};
    EXPECT_FALSE(archive.AddItem(again));
}

// Two items of one name: the reader once took whichever came first, so a
// crafted second "Zipped Case Files" rode along unseen. The whole archive
// is refused.
TEST_F(CaseArchiveFileTest, TwoItemsOfOneNameAreRefused)
{
    std::string bytes(968 + 20, '\0');
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    le::PutU32(p, 0, 968);
    le::PutU32(p, 4, 2);
    // Apart from the repeated name this directory is valid: the items lie at 968 and 978, 10 bytes
    // each, and end exactly with the file.
    for (int i = 0; i < 2; ++i) {
        const std::string name = i == 0 ? kCaseFilesItem : "ZIPPED CASE FILES";
        std::memcpy(p + 8 + 40 * i, name.data(), name.size());
        le::PutU32(p, 40 + 40 * i, static_cast<uint32_t>(968 + 10 * i));
        le::PutU32(p, 44 + 40 * i, 10);
    }
    WriteFile((folder / "twice.ctb"), bytes);
    CCaseBackup archive;
    // Opening succeeds even for a faulty directory; the refusal comes with the first extraction.
    ASSERT_TRUE(archive.Open((folder / "twice.ctb"), 1));
    std::string target = (folder / "out.zip");
    tgBAKITEM files {kCaseFilesItem, 2, 0, target.data()};
    EXPECT_FALSE(archive.ExtractItem(files));
    // The refusal has to come before the target is created, so no partial file is left for a later
    // step to pick up.
    EXPECT_FALSE(PathExists(target));
}

TEST_F(CaseArchiveFileTest, DamagedDirectoriesAreRefusedWhole)
{
    uint8_t block[kBackupCaseBytes];
    struct Bad {
        const char* what;
        int32_t count, offset, length;
        size_t size;
    };
    // Each row breaks one rule. Offset 1000 with length 10 lies well inside the 2000 bytes, but
    // the first item has to start at 968; 25 items are one more than the directory has room for.
    const Bad cases[] = {
        {"short file", 1, 968, 10, 500},       {"length past the end", 1, 968, 100000, 2000},
        {"negative length", 1, 968, -5, 2000}, {"offset not packed", 1, 1000, 10, 2000},
        {"25 items", 25, 968, 10, 2000},
    };
    for (const Bad& bad : cases) {
        CCaseBackup archive;
        ASSERT_TRUE(archive.Open(Craft(kCaseInfoItem, bad.count, bad.offset, bad.length, bad.size), 1));
        tgBAKITEM item {kCaseInfoItem, 1, kBackupCaseBytes, block};
        EXPECT_FALSE(archive.ExtractItem(item)) << bad.what;
    }
    // A name without its terminator.
    CCaseBackup archive;
    ASSERT_TRUE(archive.Open(Craft(std::string(32, 'n'), 1, 968, 10, 2000), 1));
    tgBAKITEM item {kCaseInfoItem, 1, kBackupCaseBytes, block};
    EXPECT_FALSE(archive.ExtractItem(item));
}

TEST_F(CaseArchiveFileTest, LongTextsAreCutAtCharactersInsideTheirFields)
{
    CASE_INFO record = MakeCase(Id(1));
    record.CaseName.clear();
    // Twenty characters of 3 bytes make 60, twice what the field can take.
    for (int i = 0; i < 20; ++i)
        record.CaseName += "\xe5\xbc\xa0"; // 3 bytes each
    uint8_t block[kBackupCaseBytes];
    PackCaseRecord(record, block);
    CASE_INFO back;
    ASSERT_TRUE(UnpackCaseRecord(block, back));
    // The name field has 31 bytes, one of them for the terminator. The 30 left hold ten whole
    // characters, so the cut splits none of them.
    EXPECT_EQ(back.CaseName.size(), 30u);
    EXPECT_TRUE(IsValidUtf8(back.CaseName));
    // The name follows the 11 bytes of the case number. Filled to its last byte it has no end, and
    // reading it as text would run on into the next field, so the whole record is refused.
    std::memset(block + 11, 'a', 31); // name field without terminator
    EXPECT_FALSE(UnpackCaseRecord(block, back));
}

// Adds nothing to the fixture; it gives the transfer tests a group name of their own.
class CaseTransferTest : public CaseManagerEngineTest {};

TEST_F(CaseTransferTest, BackupThreeCasesAndRestoreIntoAnEmptyDatabase)
{
    const std::string backupDir = folder.Path() + "/out";
    ASSERT_TRUE(MakeDirectoryPath(backupDir));
    AddCases(3);
    for (int i = 1; i <= 3; ++i) {
        const std::string dir = archiveDir + "/" + Id(i) + "/";
        ASSERT_TRUE(MakeDirectoryPath(dir.substr(0, dir.size() - 1)));
        // Length and content differ from case to case, 2424 bytes for case 1 and 2448 for case 2,
        // so files restored into the wrong folder would be noticed.
        WriteFile(dir + "ecg.kdx", std::string(24 * (100 + i), static_cast<char>('a' + i)));
        WriteFile(dir + "pmsW.kdx", std::string(100, static_cast<char>(i)));
    }
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(BackupCaseArchive(db, Id(i), archiveDir, backupDir), CaseBackupResult::Written);

    // A fresh program folder; case 2 exists there already with its own analysis.
    TempFolder other;
    // From here on the process works in the target's folder, as if on a second workstation, while
    // db stays open on the first one.
    SetProgramFolder(other.Path());
    CADODatabase target;
    ASSERT_TRUE(OpenCaseDatabase(target, other.Path() + "/"));
    const std::string targetArchive = other.Path() + "/Archive";
    ASSERT_TRUE(MakeDirectoryPath(targetArchive + "/" + Id(2)));
    // An analysis that belongs to the old case 2. Left beside the restored recording it would
    // describe data that is no longer there.
    WriteFile(targetArchive + "/" + Id(2) + "/qrs.kdx", "analysis");
    ASSERT_TRUE(InsertCase(target, MakeCase(Id(2), "Old name")));
    // Case 2 is the only row in the target. Being marked as deleted, it may be replaced without
    // the question to the user.
    ASSERT_TRUE(target.Execute("UPDATE CaseManage SET CaseBeDelete = 1"));

    OverwriteMemory memory;
    int asked = 0;
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(RestoreCaseArchive(target, backupDir + "/" + Id(i) + ".ctb", targetArchive, memory,
                                     [&](const std::string&, const std::string&) {
                                         ++asked;
                                         return OverwriteAnswer::Yes;
                                     }),
                  CaseRestoreResult::Restored);
    EXPECT_EQ(asked, 0); // the existing case was soft-deleted
    for (int i = 1; i <= 3; ++i) {
        const std::string from = archiveDir + "/" + Id(i) + "/", to = targetArchive + "/" + Id(i) + "/";
        EXPECT_EQ(ReadFile(to + "ecg.kdx"), ReadFile(from + "ecg.kdx"));
        EXPECT_EQ(ReadFile(to + "pmsW.kdx"), ReadFile(from + "pmsW.kdx"));
        // For case 2 this also shows that the archived name has replaced "Old name", and that the
        // deletion mark is gone.
        CASE_INFO a, b;
        ASSERT_TRUE(LoadCase(db, Id(i), a, Now()));
        ASSERT_TRUE(LoadCase(target, Id(i), b, Now()));
        EXPECT_EQ(a.CaseName, b.CaseName);
        EXPECT_EQ(b.CaseBeDelete, 0);
        EXPECT_EQ(FormatSqlDateTime(a.CheckTime), FormatSqlDateTime(b.CheckTime));
    }
    // The restored case is the archived one: no analysis of the old case stays.
    EXPECT_FALSE(PathExists(targetArchive + "/" + Id(2) + "/qrs.kdx"));
    struct stat st {};
    ASSERT_EQ(::stat((backupDir + "/" + Id(1) + ".ctb").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    target.Close();
    // Points back at the fixture's folder before the second one is removed at the end of the test.
    SetProgramFolder(folder.Path());
}

TEST_F(CaseTransferTest, HostileArchivesChangeNothing)
{
    const std::string zip = (folder / "p.zip");
    const std::string data = (folder / "ecg.kdx");
    WriteFile(data, "samples");
    ASSERT_TRUE(ZipFiles({data}, zip));
    // Builds an archive that is correct in form but carries the given case number and length of
    // the case record.
    const auto make = [&](const std::string& caseId, int32_t infoLength) {
        // The buffer is never smaller than a full record, because PackCaseRecord fills that many
        // bytes whatever length is asked for.
        std::vector<uint8_t> record(static_cast<size_t>(std::max(infoLength, kBackupCaseBytes)), 0);
        CASE_INFO info = MakeCase("0000001");
        PackCaseRecord(info, record.data());
        // The number is written straight into its field of 11 bytes after packing, so a malformed
        // one reaches the archive unchanged.
        std::memset(record.data(), 0, 11);
        std::memcpy(record.data(), caseId.data(), caseId.size());
        // Only the last three characters of the number go into the file name: "../log" gives
        // log1412.ctb, so the slash does not lead the test's own file elsewhere.
        const std::string path = (folder / caseId.substr(caseId.size() - 3) + std::to_string(infoLength) + ".ctb");
        CCaseBackup archive;
        EXPECT_TRUE(archive.Open(path, 0));
        tgBAKITEM info1 {kCaseInfoItem, 1, infoLength, record.data()};
        std::string zipPath = zip;
        tgBAKITEM files {kCaseFilesItem, 2, 0, zipPath.data()};
        EXPECT_TRUE(archive.AddItem(info1) && archive.AddItem(files));
        return path;
    };
    OverwriteMemory memory;
    const auto never = [](const std::string&, const std::string&) { return OverwriteAnswer::Cancel; };
    std::string caseId;
    EXPECT_EQ(RestoreCaseArchive(db, make("../log", kBackupCaseBytes), archiveDir, memory, never, &caseId),
              CaseRestoreResult::Refused);
    // The number found is handed out even when the archive is refused, so the caller can name it
    // in a message.
    EXPECT_EQ(caseId, "../log");
    EXPECT_EQ(RestoreCaseArchive(db, make("0000009", 5000), archiveDir, memory, never), CaseRestoreResult::Refused);
    EXPECT_EQ(CountRows(), 0);
    // Joined to the archive folder, "../log" would have ended up here.
    EXPECT_FALSE(PathExists(programDir + "log"));
    EXPECT_FALSE(PathExists(archiveDir + "/0000009"));
    // No unpacked or temporary file may remain in the archive folder after the refusals.
    std::vector<std::string> left;
    ListFolderFiles(archiveDir + "/", left, "*", false);
    EXPECT_TRUE(left.empty());
}

TEST_F(CaseTransferTest, OverwriteMemoryKeepsAllAndCancel)
{
    OverwriteMemory memory;
    int asked = 0;
    // Builds a question that counts how often it is really put. The answer is captured by value,
    // because the parameter is gone when the inner function runs.
    const auto answer = [&](OverwriteAnswer a) {
        return [&asked, a] {
            ++asked;
            return a;
        };
    };
    // A plain No holds for this one case only, so the next call asks again.
    EXPECT_EQ(memory.Decide(answer(OverwriteAnswer::No)), 0);
    EXPECT_EQ(memory.Decide(answer(OverwriteAnswer::YesToAll)), 1);
    // After Yes to all the stored answer decides. The Cancel offered here is never fetched, which
    // is why the count stays at 2.
    EXPECT_EQ(memory.Decide(answer(OverwriteAnswer::Cancel)), 1);
    EXPECT_EQ(asked, 2);
    OverwriteMemory cancel;
    EXPECT_EQ(cancel.Decide(answer(OverwriteAnswer::Cancel)), -1);
    // Cancel holds as well: the later Yes is not asked for and the result stays -1.
    EXPECT_EQ(cancel.Decide(answer(OverwriteAnswer::Yes)), -1);
}

// --- statistics ---

TEST_F(CaseManagerEngineTest, StatisticCsvOfTwoPhysiciansOverTwoMonths)
{
    struct Row {
        const char* id;
        const char* physician;
        int month;
    };
    for (const Row& r : {Row {"0000001", "A", 1}, Row {"0000002", "A", 2}, Row {"0000003", "B \"x\"", 1}}) {
        CASE_INFO record = MakeCase(r.id);
        record.PhysicianName = r.physician;
        record.CheckTime = MakeDate(2013, r.month, 5, 9);
        ASSERT_TRUE(InsertCase(db, record));
    }
    CASE_INFO undated = MakeCase("0000004");
    undated.PhysicianName = "A";
    ASSERT_TRUE(InsertCase(db, undated));
    ASSERT_TRUE(db.Execute("UPDATE CaseManage SET CheckTime = NULL WHERE CaseID = '0000004'"));
    ASSERT_TRUE(db.Execute("DELETE FROM CaseManage WHERE CaseID = '0000004'"));

    CASE_QUERY_INFO query;
    CaseCrossTable table;
    ASSERT_TRUE(BuildCaseCrossTable(db, query, StatisticRows::Physician, StatisticColumns::Month, table));
    // Cells end with a tab before the comma, lines with CR LF. Row labels are quoted, and a quote
    // inside one is doubled, so B "x" becomes "B ""x""". Totals run both ways: 2 and 1 for the
    // months, 2 and 1 for the physicians, 3 for the whole table.
    EXPECT_EQ(FormatStatisticCsv(table, "Total", "Other"), ",2013-01\t,2013-02\t,Total\r\n"
                                                           "\"A\"\t,1\t,1\t,2\r\n"
                                                           "\"B \"\"x\"\"\"\t,1\t,0\t,1\r\n"
                                                           "Total\t,2\t,1\t,3\r\n");
    const std::string path = (folder / "s.csv");
    std::string error;
    // The file does not exist yet, so appending creates it, with access for the owner only.
    ASSERT_TRUE(AppendStatisticCsv(path, "x", error));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CaseManagerEngineTest, PeriodLabelIgnoresCasesWithoutCheckTime)
{
    for (int i = 1; i <= 3; ++i) {
        CASE_INFO record = MakeCase(Id(i));
        // The check times fall in February, April and June.
        record.CheckTime = MakeDate(2013, i * 2, 1);
        ASSERT_TRUE(InsertCase(db, record));
    }
    // The April case loses its time and its office. It must neither fail the query nor disturb the
    // label, which still runs from February to June.
    ASSERT_TRUE(db.Execute("UPDATE CaseManage SET CheckTime = NULL, Office = NULL WHERE CaseID = ?", {Id(2)}));
    CASE_QUERY_INFO query;
    CaseCrossTable table;
    ASSERT_TRUE(BuildCaseCrossTable(db, query, StatisticRows::Office, StatisticColumns::Period, table));
    ASSERT_EQ(table.columnLabels.size(), 1u);
    EXPECT_EQ(table.columnLabels[0], "2013-02--2013-06");
    // The case without time and office is still counted.
    EXPECT_EQ(table.GrandTotal(), 3);
    CASE_QUERY_INFO none;
    none.Flags = CASE_QUERY_NAME;
    none.Name = std::string("nobody");
    ASSERT_TRUE(BuildCaseCrossTable(db, none, StatisticRows::Office, StatisticColumns::Period, table));
    // When no case matches there is no period to name, so only the total column and the total row
    // with 0 remain.
    EXPECT_EQ(FormatStatisticCsv(table, "T", "O"), ",T\r\nT\t,0\r\n");
}

// --- filters ---

TEST_F(CaseManagerEngineTest, FilterNamesThatWouldEscapeOrCollideAreRefused)
{
    const std::string dir = programDir + "CaseFilter/";
    ASSERT_TRUE(MakeDirectoryPath(programDir + "CaseFilter"));
    CaseFilter filter;
    // "Default" is taken in any letter case, because a file of that name in the same folder
    // records which filter is the default. The others contain path parts or a forbidden character,
    // start with a dot, are empty or, at 11 characters, too long.
    for (const char* bad : {"Default", "default", "../x", "a/b", "", ".hidden", "elevenchars", "a:b"})
        EXPECT_FALSE(IsFilterName(bad)) << bad;
    EXPECT_TRUE(IsFilterName("Cardio"));
    EXPECT_FALSE(WriteCaseFilter(dir, "../x", filter));
    // This is where "../x" would lead from the filter folder.
    EXPECT_FALSE(PathExists(programDir + "x"));
    ASSERT_TRUE(WriteCaseFilter(dir, "Cardio", filter));
    // The last argument is the name the filter has now. Another filter's name collides even in
    // different letter case, but keeping one's own name is no collision.
    EXPECT_EQ(CheckFilterName(dir, "CARDIO", ""), FilterNameCheck::Exists);
    EXPECT_EQ(CheckFilterName(dir, "Cardio", "Cardio"), FilterNameCheck::Ok);
    ASSERT_TRUE(WriteCaseFilter(dir, "Other", filter));
    // A rename onto an existing filter is refused; going through with it would destroy the other
    // filter's settings.
    EXPECT_FALSE(RenameCaseFilter(dir, "Cardio", "Other"));
    EXPECT_TRUE(PathExists(dir + "Cardio"));
    ASSERT_TRUE(WriteDefaultFilterName(dir, "Cardio"));
    ASSERT_TRUE(RenameCaseFilter(dir, "Cardio", "Heart"));
    // The default follows the renamed filter, as it would otherwise point at a name that no longer
    // exists.
    EXPECT_EQ(ReadDefaultFilterName(dir), "Heart");
    EXPECT_EQ(ListCaseFilters(dir), (std::vector<std::string> {"Heart", "Other"}));
    ASSERT_TRUE(DeleteCaseFilter(dir, "Heart"));
    // Deleting the filter that is the default removes the record of the default too.
    EXPECT_FALSE(PathExists(dir + "Default"));
}

TEST_F(CaseManagerEngineTest, FilterRoundTripWithDefaultsAndMissingDates)
{
    const std::string dir = programDir + "CaseFilter/";
    ASSERT_TRUE(MakeDirectoryPath(programDir + "CaseFilter"));
    const SYSTEMTIME today = MakeDate(2024, 3, 5);
    // Most keys are left out on purpose, and the time condition is switched on without any dates.
    WriteFile(dir + "OnlyName",
              "[CASEFILTER]\nNAME=Li\nBCHECKAGE=yes\nBCHECKTIME=1\nREMARK=" + std::string(300, 'r') + "\n");
    const CaseFilter read = ReadCaseFilter(dir, "OnlyName", today);
    EXPECT_EQ(read.name, "Li");
    // The value for a missing key; the -1 for the sex and the age bounds 40 and 50 below come
    // about the same way.
    EXPECT_EQ(read.fasion, 3);
    EXPECT_EQ(read.sex, -1);
    EXPECT_TRUE(read.checkAge);
    EXPECT_EQ(read.ageMin, "40");
    EXPECT_EQ(read.ageMax, "50");
    EXPECT_EQ(read.timeMin.wYear, 2024); // no dates stored: today, never 0-0-0
    EXPECT_EQ(read.timeMax.wDay, 5);
    // The remark of 300 characters is cut to its limit of 250.
    EXPECT_EQ(read.remark.size(), 250u);

    CaseFilter filter;
    filter.checkTime = true;
    // The dates are given in the wrong order, 2024 before 2023, and must come back exchanged.
    filter.timeMin = MakeDate(2024, 5, 1);
    filter.timeMax = MakeDate(2023, 1, 2);
    ASSERT_TRUE(WriteCaseFilter(dir, "Swap", filter));
    const CaseFilter back = ReadCaseFilter(dir, "Swap", today);
    EXPECT_EQ(back.timeMin.wYear, 2023);
    EXPECT_EQ(back.timeMax.wYear, 2024);
    const std::string text = ReadFile(dir + "Swap");
    // The age condition was not switched on, so its bounds are left out of the file.
    EXPECT_EQ(text.find("AGEMIN"), std::string::npos);
}

// --- database restore ---

TEST_F(CaseManagerEngineTest, RestoreOverALiveConnectionIsSeenAndIntact)
{
    const std::string backupDir = folder.Path() + "/backup";
    ASSERT_TRUE(MakeDirectoryPath(backupDir));
    AddCases(5);
    // The set is made from the closed database with 5 cases; the 3 added after reopening exist
    // only in the live one. The counts 5 and 8 tell the two states apart below.
    db.Close();
    ASSERT_EQ(BackupCaseDatabase(folder.Path(), backupDir, "cmg240101", 1), 1);
    ASSERT_TRUE(OpenCaseDatabase(db, programDir));
    AddCases(3, 6);
    ASSERT_EQ(CountRows(), 8);

    // An index whose file name differs from its date names the set by its file.
    const std::vector<BackupSetRow> sets = ListBackupSets(backupDir);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].stem, "cmg240101");
    EXPECT_EQ(BackupDateText(sets[0].index.date), "24-01-01");
    // The date is a number of the form yymmdd, so leading zeros are lost: 50302 has to be padded
    // to 050302 to read as 05-03-02.
    EXPECT_EQ(BackupDateText(50302), "05-03-02");

    // The flag asks for the present database to be kept first, as a set under the last name given.
    EXPECT_EQ(RestoreDatabaseBackup(db, backupDir, "cmg240101", true, "cmg240305"), DatabaseRestoreResult::Restored);
    // Counted through the connection opened before the restore; it must see the restored rows and
    // not go on with the replaced file.
    EXPECT_EQ(CountRows(), 5);
    EXPECT_TRUE(CheckDatabaseIntegrity(db));
    AddCases(1, 100); // the connection still writes
    EXPECT_EQ(CountRows(), 6);

    // The database as it was is today's set, with its own counts.
    BackupIndex index;
    ASSERT_TRUE(ReadBackupIndex(backupDir + "/cmg240305.cmgi", index));
    EXPECT_EQ(index.caseCount, 8);
    EXPECT_EQ(index.kind, 0);
    EXPECT_EQ(index.date, 240305);
    // The name under which the copy was prepared must be gone once the set is complete.
    EXPECT_FALSE(PathExists(backupDir + "/cmg240305.~tmp.cmg"));

    // A second restore the same day keeps the earlier set under another name.
    EXPECT_EQ(RestoreDatabaseBackup(db, backupDir, "cmg240101", true, "cmg240305"), DatabaseRestoreResult::Restored);
    EXPECT_TRUE(PathExists(backupDir + "/cmg240305-1.cmg"));
    // The original set, the one kept by the first restore and the one kept by the second.
    EXPECT_EQ(ListBackupSets(backupDir).size(), 3u);

    // Only resume writes nothing into the backup folder.
    std::vector<std::string> before, after;
    ListFolderFiles(backupDir + "/", before, "*", false);
    EXPECT_EQ(RestoreDatabaseBackup(db, backupDir, "cmg240101", false, "cmg240305"), DatabaseRestoreResult::Restored);
    ListFolderFiles(backupDir + "/", after, "*", false);
    EXPECT_EQ(before, after);
}

// A set whose every page reads while its text index cannot be read (its
// table declared with another module, one byte of the set changed): the
// restore put it in place as it was, called it restored, and every case
// written after it failed until the next start rebuilt the database.
// Both restores, the one that keeps the database as it was and the one
// that does not.
TEST_F(CaseManagerEngineTest, ARestoredSetWhoseTextIndexCannotBeReadTakesNewCases)
{
    const std::string backupDir = folder.Path() + "/backup";
    ASSERT_TRUE(MakeDirectoryPath(backupDir));
    AddCases(5);
    db.Close();
    ASSERT_EQ(BackupCaseDatabase(folder.Path(), backupDir, "cmg240101", 1), 1);
    // The set is edited as raw bytes, because going through SQLite would not let the table be
    // declared this way.
    std::string set = ReadFile(backupDir + "/cmg240101.cmg");
    const size_t module = set.find("USING fts5(");
    ASSERT_NE(module, std::string::npos);
    // Position 9 of "USING fts5(" is the digit, so the declaration now names fts4. The text keeps
    // its length, nothing in the page moves, and the page check therefore finds no fault.
    set[module + 9] = '4';
    ::chmod((backupDir + "/cmg240101.cmg").c_str(), 0600);
    WriteFile(backupDir + "/cmg240101.cmg", set);
    {
        // The damage is none the restore's page check sees.
        CADODatabase damaged;
        ASSERT_TRUE(damaged.Open(backupDir + "/cmg240101.cmg", CADODatabase::OpenMode::ReadOnly));
        ASSERT_TRUE(CheckDatabaseIntegrity(damaged));
    }
    ASSERT_TRUE(OpenCaseDatabase(db, programDir));
    int next = 100;
    // The second round starts from the 6 cases the first one left, so returning to 5 shows that
    // the set was really put in place again.
    for (const bool keepSafetyCopy : {false, true}) {
        SCOPED_TRACE(keepSafetyCopy ? "keeping the database as it was" : "resume only");
        ASSERT_EQ(RestoreDatabaseBackup(db, backupDir, "cmg240101", keepSafetyCopy, "cmg240305"),
                  DatabaseRestoreResult::Restored);
        EXPECT_EQ(CountRows(), 5);
        EXPECT_TRUE(InsertCase(db, MakeCase(Id(next), "Wang Wu"))) << db.GetLastError();
        EXPECT_EQ(CountRows(), 6);
        // The insert alone does not prove that the text index works; the new case must also be
        // found through it. The restored cases have other names, so exactly one row matches.
        EXPECT_EQ(CountRows("WHERE rowid IN (SELECT rowid FROM CaseText WHERE CaseText MATCH '\"Wang\"')"), 1);
        ++next;
    }
}

TEST_F(CaseManagerEngineTest, BrokenSetOrShortIndexChangesNothing)
{
    const std::string backupDir = folder.Path() + "/backup";
    ASSERT_TRUE(MakeDirectoryPath(backupDir));
    AddCases(2);
    // A set whose index is long enough to be listed but whose database file is no database.
    WriteFile(backupDir + "/cmg240101.cmg", std::string(4096, 'x'));
    WriteFile(backupDir + "/cmg240101.cmgi", std::string(16, '\0'));
    // An index of 7 bytes is too short to read, so this set does not appear in the list.
    WriteFile(backupDir + "/cmg240102.cmgi", std::string(7, '\0'));
    EXPECT_EQ(ListBackupSets(backupDir).size(), 1u);
    // The check of the set comes before the live database is touched, which is why the 2 cases are
    // still there afterwards.
    EXPECT_EQ(RestoreDatabaseBackup(db, backupDir, "cmg240101", true, "cmg240305"), DatabaseRestoreResult::BadSet);
    EXPECT_EQ(RestoreDatabaseBackup(db, backupDir, "cmg999999", true, "cmg240305"), DatabaseRestoreResult::MissingSet);
    // A set name with path parts is treated like a set that does not exist.
    EXPECT_EQ(RestoreDatabaseBackup(db, backupDir, "../x", true, "cmg240305"), DatabaseRestoreResult::MissingSet);
    EXPECT_EQ(CountRows(), 2);
    EXPECT_TRUE(DeleteBackupSet(backupDir, "cmg240101"));
    EXPECT_FALSE(PathExists(backupDir + "/cmg240101.cmg"));
}

} // namespace

#include "workstation/casestore/CaseCompare.h"

namespace {

TEST_F(CaseManagerEngineTest, CompareHandsOverOnlyCasesWithWilsonData)
{
    // Creates a case with its folder; an empty file name leaves the folder without a recording.
    const auto add = [&](int n, const char* code, const char* file) {
        CASE_INFO record = MakeCase(Id(n));
        // In this code the first character stands for the Wilson part and the second for the Frank
        // part, so "01" has no Wilson data to compare.
        record.SampleFasion = code;
        ASSERT_TRUE(InsertCase(db, record));
        ASSERT_TRUE(MakeDirectoryPath(archiveDir + "/" + Id(n)));
        if (*file)
            WriteFile(archiveDir + "/" + Id(n) + "/" + file, std::string(48, '\0'));
    };
    add(1, "10", "ecg.kdx");
    add(2, "11", "tmpecg.kdx");
    add(3, "01", "vcg.kdx"); // Frank only
    add(4, "20", "");        // files lost
    std::vector<CASE_INFO> cases;
    ASSERT_TRUE(LoadComparableCases(db, {Id(4), Id(3), Id(2), Id(1)}, archiveDir, cases));
    ASSERT_EQ(cases.size(), 2u);
    // The cases were asked for from 4 down to 1 but come back in ascending order.
    EXPECT_EQ(cases[0].CaseID, Id(1));
    // Case 2 has no ecg.kdx, so the path falls back to the temporary recording that is there.
    EXPECT_EQ(CompareDataPath(archiveDir, Id(2)), archiveDir + "/" + Id(2) + "/tmpecg.kdx");
    EXPECT_EQ(CompareDataPath(archiveDir, "../x"), "");
    for (size_t n : {0, 1, 5, 7, 9, 10})
        EXPECT_FALSE(IsComparableCount(n)) << n;
    // Only these counts can be compared; 5 and 7 are refused although they lie between accepted
    // ones.
    for (size_t n : {2, 3, 4, 6, 8})
        EXPECT_TRUE(IsComparableCount(n)) << n;
}

TEST_F(CaseManagerEngineTest, CompareScaleStaysInsideTablesAndData)
{
    // Ten panes have no layout in the table, and 0 rows says so instead of reading past its end.
    EXPECT_EQ(ComparePaneGrid(10).rows, 0);
    EXPECT_EQ(ComparePaneGrid(5).columns, 3);
    EXPECT_EQ(CompareGainMm(9), 10); // the empty tenth item of the list
    EXPECT_EQ(CompareGainMm(8), 20);
    EXPECT_EQ(CompareGroupSize(15, 2), 6);
    EXPECT_EQ(CompareSamplesPerColumn(0), 20);
    EXPECT_EQ(CompareSamplesPerColumn(2), 5);
    // 12 leads, 1000 frames at 10 samples per column: 100 columns.
    EXPECT_EQ(CompareVisibleColumns(24000, 12, 10, 0, 500), 100);
    // A start at column 150 lies behind the 100 that exist, which gives 0 and not a negative
    // count.
    EXPECT_EQ(CompareVisibleColumns(24000, 12, 10, 150, 500), 0);
    // The interval is in milliseconds, and 60000 / 1000 is 60 beats a minute. An interval of 0
    // gives 0 rather than a division by zero.
    EXPECT_EQ(RulerHeartRate(1000), 60);
    EXPECT_EQ(RulerHeartRate(400), 150);
    EXPECT_EQ(RulerHeartRate(0), 0);
}

} // namespace

// --- modify ---

// The edit reaches only its own row, a quote in a text stays a text, and a
// row that is gone is not made again.
TEST_F(CaseManagerEngineTest, ModifyWritesOnlyTheEditedRow)
{
    AddCases(3);
    CASE_INFO record;
    ASSERT_TRUE(LoadCase(db, Id(2), record, Now()));
    // Stored as a value, this stays a name; pasted into the statement, its quote would end the
    // text and the rest would run as SQL.
    record.CaseName = "O'B'; DROP TABLE CaseManage;";
    record.CaseRemark = "edited";
    // The signature picture is found by the physician's name, which is the name of the folder it
    // lies in.
    ASSERT_TRUE(MakeDirectoryPath(programDir + "Physign/Li"));
    WriteFile(programDir + "Physign/Li/DoctorSign.bmp", "BM");
    record.PhysicianName = "Li";
    // Holds another text beforehand, so the path checked below must have been set by the update.
    std::string signPath = "old";
    EXPECT_EQ(UpdateCaseRow(db, record, programDir, signPath), CaseUpdateResult::Updated);
    EXPECT_EQ(signPath, programDir + "Physign/Li/DoctorSign.bmp");
    EXPECT_EQ(CountRows(), 3);
    CASE_INFO stored;
    ASSERT_TRUE(LoadCase(db, Id(2), stored, Now()));
    EXPECT_EQ(stored.CaseName, "O'B'; DROP TABLE CaseManage;");
    EXPECT_EQ(stored.CaseRemark, "edited");
    ASSERT_TRUE(LoadCase(db, Id(1), stored, Now()));
    EXPECT_EQ(stored.CaseName, "P1");
    ASSERT_TRUE(LoadCase(db, Id(3), stored, Now()));
    EXPECT_EQ(stored.CaseName, "P3");

    CASE_INFO gone = MakeCase(Id(9));
    // The number is well formed but has no row. The update reports that and must not insert one,
    // as the unchanged count confirms.
    EXPECT_EQ(UpdateCaseRow(db, gone, programDir, signPath), CaseUpdateResult::Missing);
    EXPECT_EQ(CountRows(), 3);
    CASE_INFO hostile = MakeCase("../log");
    // A malformed number is an error of its own, kept apart from a row that is merely gone.
    EXPECT_EQ(UpdateCaseRow(db, hostile, programDir, signPath), CaseUpdateResult::Failed);
}
