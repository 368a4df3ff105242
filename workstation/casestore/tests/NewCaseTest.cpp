/*
 * Checks how a new case gets its number and how the end of a recording turns into a stored row or
 * into removed files. Rows and archive folders both mark a number as used, so the tests prepare
 * either and look at both afterwards. A case can be recorded in two parts, and the two-digit
 * sample code in its row ties them together: one test fixes how the code is composed, another how
 * it is read back.
 */
#include "workstation/casestore/NewCase.h"
#include "workstation/casestore/tests/CaseTestSupport.h"
#include "workstation/core/FileUtils.h"

namespace {

class NewCaseTest : public CaseDatabaseTest {
protected:
    void SetUp() override
    {
        CaseDatabaseTest::SetUp();
        m_archiveDir = m_programDir + kArchiveFolder + "/";
        ASSERT_TRUE(MakeDirectoryPath(m_programDir + kArchiveFolder));
    }

    // Rows whose ID has no case-ID form come from older versions and go in
    // as they stand.
    void AddRows(const std::vector<std::string>& ids)
    {
        for (const std::string& id : ids) {
            if (IsCaseIdForm(id))
                ASSERT_TRUE(InsertCase(m_db, MakeCase(id))) << id;
            else
                ASSERT_TRUE(m_db.Execute("INSERT INTO CaseManage (CaseID) VALUES (?)", {id}));
        }
    }

    // relative has the form "ID/file"; the part before the slash is the one folder made.
    void WriteCaseFile(const std::string& relative, const std::string& contents)
    {
        ASSERT_TRUE(MakeDirectoryPath(m_archiveDir + relative.substr(0, relative.find('/'))));
        TempFolder::WriteFile(m_archiveDir + relative, contents);
    }

    std::string m_archiveDir;
};

// The next number is one more than the larger of two values: the highest number under the asked
// prefix and the count of all rows. For "abc", "0000001" and "x-1" the highest number is 1, but
// three rows lead to 0000004. A one-digit prefix is padded, "5" to "05".
TEST_F(NewCaseTest, NumberingTable)
{
    struct Row {
        std::vector<std::string> ids;
        std::string prefix;
        std::string expected;
    };
    const std::vector<Row> table = {
        {{}, "", "0000001"},
        {{}, "5", "05-0000001"},
        {{"0000017"}, "", "0000018"},
        // Text order puts "9" first; the numeric maximum counts.
        {{"0000009", "00000010", "0000017", "0000003"}, "", "0000018"},
        {{"01-0000123", "01-0000099"}, "01", "01-0000124"},
        // The top row in text order has another prefix; only matching rows count.
        {{"05-0000900", "01-0000123", "01-0000007"}, "1", "01-0000124"},
        // A prefixed top row is never read as its prefix.
        {{"01-0000041", "0000002"}, "", "0000003"},
        // Rows that have no case-ID form are counted but not read.
        {{"abc", "0000001", "x-1"}, "", "0000004"},
    };
    for (const Row& row : table) {
        ASSERT_TRUE(m_db.Execute("DELETE FROM CaseManage"));
        AddRows(row.ids);
        std::string id = "unchanged";
        std::string error;
        EXPECT_TRUE(NextCaseId(m_db, m_archiveDir, row.prefix, id, error)) << error;
        EXPECT_EQ(id, row.expected) << "prefix '" << row.prefix << "' first row "
                                    << (row.ids.empty() ? "" : row.ids[0]);
    }
}

TEST_F(NewCaseTest, RowCountWinsOverALowTopNumber)
{
    // The prefixed rows count although their numbers do not: 40 rows lead to 41, where the highest
    // number without a prefix, 17, would lead to 18.
    std::vector<std::string> ids;
    for (int i = 0; i < 39; ++i)
        ids.push_back("01-" + std::to_string(1000000 + i));
    ids.push_back("0000017");
    AddRows(ids);
    std::string id, error;
    ASSERT_TRUE(NextCaseId(m_db, m_archiveDir, "", id, error)) << error;
    EXPECT_EQ(id, "0000041");
}

TEST_F(NewCaseTest, NumberWhoseFolderOrDeletedRowExistsIsSkipped)
{
    AddRows({"0000017"});
    CASE_INFO deleted = MakeCase("0000018");
    deleted.CaseBeDelete = 1;
    ASSERT_TRUE(InsertCase(m_db, deleted));
    // The rows now hold 17 and a deleted 20, so 21 would be next; the folder made below takes that
    // and leaves 22. If the deleted row were passed over, the answer would be 18.
    ASSERT_TRUE(m_db.Execute("UPDATE CaseManage SET CaseID = '0000020' WHERE CaseID = '0000018'"));
    // Leftover folder of a case whose row was never written.
    ASSERT_TRUE(MakeDirectoryPath(m_archiveDir + "0000021"));
    std::string id, error;
    ASSERT_TRUE(NextCaseId(m_db, m_archiveDir, "", id, error)) << error;
    EXPECT_EQ(id, "0000022");
}

// A missing table or a closed connection must not pass for an empty table, whose first number
// would be 0000001. The caller's id keeps its value on failure.
TEST_F(NewCaseTest, DatabaseErrorNeverYieldsAnId)
{
    ASSERT_TRUE(m_db.Execute("DROP TABLE CaseManage"));
    std::string id = "kept";
    std::string error;
    EXPECT_FALSE(NextCaseId(m_db, m_archiveDir, "", id, error));
    EXPECT_EQ(id, "kept");
    EXPECT_FALSE(error.empty());

    CADODatabase closed;
    EXPECT_FALSE(NextCaseId(closed, m_archiveDir, "", id, error));
    EXPECT_EQ(id, "kept");

    EXPECT_FALSE(NextCaseId(m_db, m_archiveDir, "123", id, error)); // no two-digit prefix
    EXPECT_EQ(id, "kept");
}

TEST_F(NewCaseTest, CaseFolderDeletionNeverTakesArchiveItself)
{
    WriteCaseFile("0000001/raw.kdx", "x");
    WriteCaseFile("0000002/raw.kdx", "y");
    // The empty name and "." mean the archive itself, and "0000001/.." leads back to it; "12" and
    // "0000001/" lack the form of an ID. None may remove anything, as the raw.kdx checked below
    // shows.
    for (const std::string bad : {"", ".", "..", "0000001/..", "../Archive", "12", "0000001/"})
        EXPECT_FALSE(DeleteCaseFolder(m_archiveDir, bad)) << "'" << bad << "'";
    EXPECT_TRUE(PathExists(m_archiveDir + "0000001/raw.kdx"));
    EXPECT_TRUE(DeleteCaseFolder(m_archiveDir, "0000001"));
    EXPECT_FALSE(PathExists(m_archiveDir + "0000001"));
    EXPECT_TRUE(PathExists(m_archiveDir + "0000002/raw.kdx"));
    EXPECT_TRUE(DeleteCaseFolder(m_archiveDir, "0000009")); // never made
}

TEST_F(NewCaseTest, RecallBindsTheNameAndSuggestionsWriteNothing)
{
    CASE_INFO stored = MakeCase("0000001", "O'Brien'; DROP TABLE x");
    stored.CaseTel = "555";
    stored.Custom2 = "c2";
    stored.CaseHeight = "180";
    ASSERT_TRUE(InsertCase(m_db, stored));
    CASE_INFO other = MakeCase("0000002", "O%Brien");
    other.CaseTel = "999";
    ASSERT_TRUE(InsertCase(m_db, other));

    // Suggestions and recall work on a read-only connection: they write nothing.
    CADODatabase readOnly;
    ASSERT_TRUE(readOnly.Open(m_programDir + kCaseDatabaseFile, CADODatabase::OpenMode::ReadOnly));
    std::vector<NameSuggestion> suggestions;
    ASSERT_TRUE(ReadNameSuggestions(readOnly, suggestions));
    ASSERT_EQ(suggestions.size(), 2u);
    EXPECT_EQ(suggestions[0].name, stored.CaseName);
    EXPECT_EQ(suggestions[0].checkTime, "2024-03-05 10:20:30");

    CASE_INFO record = MakeCase("0000003", "typed");
    ASSERT_TRUE(RecallPatient(readOnly, suggestions[0], record));
    // Recall fills in the patient's data but keeps the ID of the new case, so the old case's row
    // is not the one saved later.
    EXPECT_EQ(record.CaseID, "0000003");
    EXPECT_EQ(record.CaseName, stored.CaseName);
    EXPECT_EQ(record.CaseTel, "555");
    EXPECT_EQ(record.Custom2, "c2");
    EXPECT_EQ(record.CaseHeight, "180");

    // A pattern character in the name matches only itself.
    CASE_INFO none = MakeCase("0000003", "typed");
    // As a LIKE pattern "O_Brien" would match the stored "O%Brien".
    EXPECT_FALSE(RecallPatient(m_db, {"O_Brien", "2024-03-05 10:20:30"}, none));
    EXPECT_EQ(none.CaseName, "typed");
    // Name and check time must both agree; one second off finds nobody.
    EXPECT_FALSE(RecallPatient(m_db, {stored.CaseName, "2024-03-05 10:20:31"}, none));
}

// Part 0 is the Wilson recording, part 1 the Frank one. The first digit is the Wilson choice,
// written when part 0 was recorded or the other part is already saved; otherwise it is 0. The
// second digit is 1 when part 1 was recorded, Frank is derived or the other part is saved. So
// choice 2 with derive gives "21" for part 0 but "01" for part 1.
TEST(NewCaseCodeTest, SampleFashionCodes)
{
    struct Row {
        int wilson, part;
        bool derive, otherSaved;
        const char* code;
    };
    for (const Row& row : std::vector<Row> {{1, 0, false, false, "10"},
                                            {3, 0, false, false, "30"},
                                            {2, 0, true, false, "21"},
                                            {2, 1, true, false, "01"},
                                            {1, 1, false, false, "01"},
                                            {2, 0, false, true, "21"},
                                            {3, 1, false, true, "31"}})
        EXPECT_EQ(SampleFashionCode(row.wilson, row.part, row.derive, row.otherSaved), row.code)
            << row.wilson << " " << row.part << " " << row.derive << " " << row.otherSaved;
}

TEST_F(NewCaseTest, ShortRecordingIsDiscardedLongOneSaved)
{
    const std::vector<std::string> wilsonFiles = {"raw.kdx", "tmpecg.kdx"};
    // The limit is 16000 bytes times the number passed after the byte count, here 192000: 191999
    // bytes are discarded, 192000 saved. With 3 in place of 12, the next test saves a part of
    // 48000 bytes.
    const unsigned long long eightSeconds = 12ULL * 16000;
    struct Row {
        unsigned long long bytes;
        PartOutcome outcome;
    };
    for (const Row& row : {Row {0, PartOutcome::Discarded}, Row {eightSeconds - 1, PartOutcome::Discarded},
                           Row {eightSeconds, PartOutcome::Saved}}) {
        // The rounds share one ID, so a row left from an earlier round would make the insert fail.
        ASSERT_TRUE(m_db.Execute("DELETE FROM CaseManage"));
        WriteCaseFile("0000005/raw.kdx", "x");
        CASE_INFO record = MakeCase("0000005");
        std::string error;
        EXPECT_EQ(FinishRecordedPart(m_db, m_archiveDir, record, row.bytes, 12, 1, 0, false, false, wilsonFiles,
                                     m_programDir, error),
                  row.outcome)
            << row.bytes << " " << error;
        const bool saved = row.outcome == PartOutcome::Saved;
        EXPECT_EQ(PathExists(m_archiveDir + "0000005"), saved);
        CASE_INFO loaded;
        EXPECT_EQ(LoadCase(m_db, "0000005", loaded, MakeDate(2024, 4, 1)), saved);
        if (saved) {
            EXPECT_EQ(loaded.SampleFasion, "10");
        }
    }
}

TEST_F(NewCaseTest, FrankThenWilsonUpdatesTheRowAndShortSecondPartKeepsTheCase)
{
    WriteCaseFile("0000007/vcg.kdx", "f");
    WriteCaseFile("0000007/raw.kdx", "w");
    WriteCaseFile("0000007/tmpecg.kdx", "w");
    CASE_INFO record = MakeCase("0000007");
    std::string error;
    ASSERT_EQ(FinishRecordedPart(m_db, m_archiveDir, record, 3 * 16000, 3, 2, 1, false, false, {"vcg.kdx"},
                                 m_programDir, error),
              PartOutcome::Saved)
        << error;
    CASE_INFO loaded;
    ASSERT_TRUE(LoadCase(m_db, "0000007", loaded, MakeDate(2024, 4, 1)));
    EXPECT_EQ(loaded.SampleFasion, "01");

    // A Wilson part too short: only its files go.
    CASE_INFO again = record;
    // With the other part saved, the folder and the row stay and just the listed files go.
    // "../0000007" leads back to the case folder itself and must not take vcg.kdx with it.
    EXPECT_EQ(FinishRecordedPart(m_db, m_archiveDir, again, 100, 12, 2, 0, false, true,
                                 {"raw.kdx", "tmpecg.kdx", "../0000007"}, m_programDir, error),
              PartOutcome::Discarded);
    EXPECT_TRUE(PathExists(m_archiveDir + "0000007/vcg.kdx"));
    EXPECT_FALSE(PathExists(m_archiveDir + "0000007/raw.kdx"));

    // The saved other part makes this an update, as an insert of the same ID would fail. The
    // outcome follows the byte count passed in, since raw.kdx is already gone, and the code goes
    // from "01" to "21".
    ASSERT_EQ(FinishRecordedPart(m_db, m_archiveDir, again, 12 * 16000, 12, 2, 0, false, true, {}, m_programDir, error),
              PartOutcome::Saved)
        << error;
    ASSERT_TRUE(LoadCase(m_db, "0000007", loaded, MakeDate(2024, 4, 1)));
    EXPECT_EQ(loaded.SampleFasion, "21");
}

TEST_F(NewCaseTest, FailedRowSaveIsReportedAndTheFilesStay)
{
    AddRows({"0000008"}); // the ID is taken: the insert fails
    WriteCaseFile("0000008/raw.kdx", "x");
    CASE_INFO record = MakeCase("0000008", "second");
    std::string error;
    EXPECT_EQ(
        FinishRecordedPart(m_db, m_archiveDir, record, 12 * 16000, 12, 1, 0, false, false, {}, m_programDir, error),
        PartOutcome::SaveFailed);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(PathExists(m_archiveDir + "0000008/raw.kdx"));

    // The update of a row that is missing is a failure too, not a silent success.
    CASE_INFO missing = MakeCase("0000099");
    // An UPDATE that matches no row is no error to SQLite, so success cannot be read from the
    // statement alone.
    EXPECT_FALSE(SaveCasePart(m_db, missing, 1, 0, false, true, m_programDir, error));

    // No usable ID: nothing is written.
    CASE_INFO empty = MakeCase("");
    EXPECT_EQ(
        FinishRecordedPart(m_db, m_archiveDir, empty, 12 * 16000, 12, 1, 0, false, false, {}, m_programDir, error),
        PartOutcome::SaveFailed);
}

// The reverse of SampleFashionCode: a first digit of 1 to 3 gives entry 0 to 2, and a second digit
// of 1 means Frank. "40" has a digit out of range and "1" and "110" the wrong length; such codes
// choose no leads at all.
TEST(NewCaseCodeTest, LeadChoiceOfAStoredCase)
{
    struct Row {
        const char* code;
        bool wilson;
        int entry;
        bool frank;
    };
    for (const Row& row : {Row {"10", true, 0, false}, Row {"21", true, 1, true}, Row {"31", true, 2, true},
                           Row {"01", false, 0, true}, Row {"40", false, 0, false}, Row {"", false, 0, false},
                           Row {"1", false, 0, false}, Row {"110", false, 0, false}}) {
        const LeadChoice choice = LeadChoiceFromCode(row.code);
        EXPECT_EQ(choice.wilson, row.wilson) << row.code;
        EXPECT_EQ(choice.wilsonEntry, row.entry) << row.code;
        EXPECT_EQ(choice.frank, row.frank) << row.code;
    }
}

} // namespace
