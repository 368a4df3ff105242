// The patient table on real database files: older tables with fewer
// columns, an empty table, a missing file, and searches by bound values.
#include "cart/archive/PatientDatabase.h"
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sqlite3.h>
#include <string>

namespace {

// Checks how the patient table copes with files prepared through plain SQLite calls or damaged
// byte by byte, and how searches and deletions treat awkward values. A test usually writes its
// file first, then calls OpenDatabase, and checks the result through the patient functions and the
// files on disk. WriteFixture takes the first entries of this list as the table's columns, so
// their order matters: a new column belongs at the end, or the shorter tables stop resembling
// older ones.
const char* const kAllColumns[] = {"szID TEXT PRIMARY KEY", "szCaseID TEXT",    "szName TEXT",  "szDateTime TEXT",
                                   "iSex INTEGER",          "iAge INTEGER",     "iSys INTEGER", "iDia INTEGER",
                                   "iHeight INTEGER",       "iWeight INTEGER",  "iNum INTEGER", "iPace INTEGER",
                                   "iFilter INTEGER",       "iInvalid INTEGER", "iRace INTEGER"};

// There is no SetUp that opens the database, because a prepared file has to be in place before
// OpenDatabase; each test opens it when ready.
class PatientTableFixturesTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Some tests have already closed the database by now, so closing twice has to be harmless.
        CloseDatabase();
        g_Settings = DeviceSettings();
    }

    // A patients.db in the internal archive with the first `columns`
    // columns and one row per identity (no rows for none).
    void WriteFixture(int columns, const std::vector<std::string>& ids)
    {
        // SQLite creates a missing file but not a missing folder.
        std::filesystem::create_directories(folder.Program("archive"));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(folder.Program("archive/patients.db").c_str(), &db), SQLITE_OK);
        std::string create = "CREATE TABLE patients (";
        // With 12 columns the table ends at iPace. At least 3 are needed, since the insert below
        // names szName, and at most 15, the length of the list.
        for (int i = 0; i < columns; ++i)
            create += std::string(i ? "," : "") + kAllColumns[i];
        create += ")";
        ASSERT_EQ(sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        for (const std::string& id : ids) {
            // The identity is pasted into the statement, so fixtures must use identities without
            // quotes. The columns not named here stay NULL, and GetPatientByID has to read such
            // rows.
            const std::string insert = "INSERT INTO patients (szID, szName) VALUES ('" + id + "', 'Old " + id + "')";
            ASSERT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        // Closed before the test goes on, so that OpenDatabase finds a finished file that no other
        // connection holds.
        sqlite3_close(db);
    }

    static PatientInfo Record(const char* id, const char* name, int number)
    {
        PatientInfo patient {};
        // The precision cuts longer text: 14 characters are exactly one identity such as
        // 20240101100000.
        std::snprintf(patient.szID, sizeof patient.szID, "%.14s", id);
        std::snprintf(patient.szName, sizeof patient.szName, "%.18s", name);
        patient.iNum = number;
        return patient;
    }

    CartFolder folder;
};

TEST_F(PatientTableFixturesTest, OlderTablesKeepTheirRowsAndGainTheMissingColumns)
{
    // 12 columns lack iFilter, iInvalid and iRace, 13 lack the last two, 14 lack only iRace, and
    // 15 need no change.
    for (int columns : {12, 13, 14, 15}) {
        SCOPED_TRACE(columns);
        // Removes the table of the previous round, which is why each round ends with
        // CloseDatabase.
        std::filesystem::remove_all(folder.Program("archive"));
        WriteFixture(columns, {"20200101000000"});
        folder.WriteProgram("archive/20200101000000.ecg", "samples");
        folder.WriteProgram("archive/demo.ecg", "demo");
        ASSERT_EQ(OpenDatabase(), 0);
        EXPECT_EQ(GetPatientCount(), 1) << "the stored case stays";
        EXPECT_TRUE(std::filesystem::exists(folder.Program("archive/20200101000000.ecg")));
        EXPECT_TRUE(std::filesystem::exists(folder.Program("archive/demo.ecg")));

        PatientInfo patient = Record("20240101100000", "New", 2);
        // iRace is the last column and absent from three of the four tables, so reading 3 back
        // shows that it was really added.
        patient.iRace = 3;
        EXPECT_EQ(SaveNewPatientInfo(&patient), 1) << "the insert writes all fifteen columns";
        std::unique_ptr<PatientInfo> back = GetPatientByID("20240101100000");
        ASSERT_TRUE(back);
        EXPECT_EQ(back->iRace, 3);
        back = GetPatientByID("20200101000000");
        ASSERT_TRUE(back);
        EXPECT_STREQ(back->szName, "Old 20200101000000");
        CloseDatabase();
    }
}

TEST_F(PatientTableFixturesTest, AnEmptyTableIsNotAMissingOne)
{
    WriteFixture(15, {});
    folder.WriteProgram("archive/demo.ecg", "demo");
    // This file has no row in the table. Opening must not take that as a reason to delete it.
    folder.WriteProgram("archive/20200101000000.ecg", "a case copied in by hand");
    ASSERT_EQ(OpenDatabase(), 0);
    EXPECT_EQ(GetPatientCount(), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.Program("archive/demo.ecg")));
    EXPECT_TRUE(std::filesystem::exists(folder.Program("archive/20200101000000.ecg")));
    CloseDatabase();

    std::filesystem::remove(folder.Program("archive/patients.db"));
    ASSERT_EQ(OpenDatabase(), 0) << "a missing file is created";
    EXPECT_TRUE(std::filesystem::exists(folder.Program("archive/patients.db")));
    EXPECT_EQ(GetPatientCount(), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.Program("archive/demo.ecg")));
}

// A damaged file is never written again: it goes aside whole, the case
// files stay for whoever recovers them, and new cases go to a new table.
TEST_F(PatientTableFixturesTest, ADamagedFileIsKeptAsideAndANewTableTakesTheCases)
{
    std::vector<std::string> ids;
    // Identities run from 20200101001000 to 20200101001299. Their text and names alone take 300 x
    // 32 = 9600 bytes, so the table needs more than one page of 4096.
    for (int i = 0; i < 300; ++i)
        ids.push_back("2020010100" + std::to_string(1000 + i));
    WriteFixture(15, ids);
    folder.WriteProgram("archive/20200101001000.ecg", "samples");
    // The table's root page (page 2 of 4096 bytes) overwritten, as a
    // failing flash would leave it.
    const std::string path = folder.Program("archive/patients.db");
    {
        // Opening for both reading and writing keeps the existing content; writing alone would
        // truncate the file. Page 1, bytes 0 to 4095 with the SQLite header, stays intact, so the
        // file still looks like a database.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(4096);
        const std::string noise(4096, '\x5A');
        file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    }
    // Taken after the damage and before OpenDatabase, as the reference for the comparison with the
    // kept file.
    const std::string damaged = folder.ReadProgram("archive/patients.db");

    ASSERT_EQ(OpenDatabase(), 0);
    const std::string kept = TakeDamagedDatabaseNotice();
    ASSERT_FALSE(kept.empty()) << "the screen is told";
    // Searching backwards from position 0 can match only at the start, so this is a prefix check;
    // the rest of the name is left open.
    EXPECT_EQ(kept.rfind(path + ".damaged-", 0), 0u) << kept;
    EXPECT_TRUE(TakeDamagedDatabaseNotice().empty()) << "told once";
    EXPECT_TRUE(std::filesystem::exists(folder.Program("archive/20200101001000.ecg")));

    EXPECT_EQ(GetPatientCount(), 0);
    PatientInfo patient = Record("20240101100000", "New", 1);
    // Replaces the number 1 given above with the next free one from the new table.
    GetNextPatientNum(&patient);
    EXPECT_EQ(SaveNewPatientInfo(&patient), 1);
    EXPECT_EQ(GetPatientCount(), 1);
    CloseDatabase();
    std::ifstream in(kept, std::ios::binary);
    const std::string keptBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Compared inside EXPECT_TRUE so that a failure does not print both binary files.
    EXPECT_TRUE(keptBytes == damaged) << "the damaged file is kept as it was";

    // A sound file is left where it is.
    ASSERT_EQ(OpenDatabase(), 0);
    EXPECT_TRUE(TakeDamagedDatabaseNotice().empty());
    EXPECT_EQ(GetPatientCount(), 1);
}

TEST_F(PatientTableFixturesTest, AFileThatIsNoDatabaseIsKeptAsideToo)
{
    // Unlike the damaged table above, this file lacks even the SQLite header.
    folder.WriteProgram("archive/patients.db", std::string(4096, 'z'));
    ASSERT_EQ(OpenDatabase(), 0);
    EXPECT_FALSE(TakeDamagedDatabaseNotice().empty());
    PatientInfo patient = Record("20240101100000", "x", 1);
    EXPECT_EQ(SaveNewPatientInfo(&patient), 1);
}

TEST_F(PatientTableFixturesTest, ValuesAreBoundAsText)
{
    ASSERT_EQ(OpenDatabase(), 0);
    // The names hold a quote, both LIKE wildcards and a backslash, so a search must take each of
    // them literally.
    const char* names[] = {"O'Brien %_", "50%_x", "it's\\", "plain"};
    for (int i = 0; i < 4; ++i) {
        std::string id = "2024010110000" + std::to_string(i);
        PatientInfo patient = Record(id.c_str(), names[i], i + 1);
        // Rows 0 and 2 get sex 1, rows 1 and 3 get sex 2.
        patient.iSex = static_cast<uint8_t>(1 + i % 2);
        ASSERT_EQ(SaveNewPatientInfo(&patient), 1) << names[i];
    }
    std::unique_ptr<PatientInfo> back = GetPatientByID("20240101100000");
    ASSERT_TRUE(back);
    EXPECT_STREQ(back->szName, "O'Brien %_");

    struct Case {
        const char* name;
        uint8_t sex;
        bool any;
        std::vector<std::string> ids;
    };
    // Results are expected newest first. A literal % matches only the two names containing it,
    // where a wildcard would match all four. A name of blanks and a sex of 0 set no condition.
    // "plain" has sex 2, so asking for sex 1 as well finds nothing, while with any set it finds
    // "plain" plus both rows of sex 1.
    const Case cases[] = {
        {"'Brien %", 0, false, {"20240101100000"}},
        {"50%_", 0, false, {"20240101100001"}},
        {"%", 0, false, {"20240101100001", "20240101100000"}},
        {"_", 0, false, {"20240101100001", "20240101100000"}},
        {"s\\", 0, false, {"20240101100002"}},
        {"   ", 0, false, {"20240101100003", "20240101100002", "20240101100001", "20240101100000"}},
        {"plain", 1, false, {}},
        {"plain", 1, true, {"20240101100003", "20240101100002", "20240101100000"}},
        {"x' OR '1'='1", 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatientInfo condition {};
        std::snprintf(condition.szName, sizeof condition.szName, "%s", c.name);
        condition.iSex = c.sex;
        // The first byte of szID serves as a switch here, not as text: 0 requires all conditions,
        // 1 accepts a row that meets any of them.
        condition.szID[0] = c.any ? 1 : 0;
        const PatientQuery query = BuildPatientQuery(&condition);
        // The first quote in the text must be the one that opens '\'), as in an ESCAPE clause.
        // Without any quote both searches return npos and are equal too.
        EXPECT_EQ(query.where.find('\''), query.where.find("'\\')")) << "no value in the statement text";
        std::vector<std::string> found;
        for (const PatientInfo& row : QueryPatients(&query))
            found.push_back(row.szID);
        EXPECT_EQ(found, c.ids);
    }
    // A null query sets no condition and returns every row.
    EXPECT_EQ(QueryPatients(nullptr).size(), 4u);

    // The result 1 does not mean that a row was deleted: nothing matches here, and the count stays
    // at 4.
    EXPECT_EQ(DeletePatientInfo("x' OR '1'='1"), 1);
    EXPECT_EQ(GetPatientCount(), 4) << "a quoted identity deletes nothing else";
    EXPECT_EQ(DeletePatientInfo("20240101100001"), 1);
    EXPECT_EQ(GetPatientCount(), 3);
}

TEST_F(PatientTableFixturesTest, DeleteAllAndRestoreTouchOnlyTheCurrentDevice)
{
    SetCartPath(CartPathId::UsbArchiveDir, folder.File("usb") + "/");
    std::filesystem::create_directories(folder.File("usb"));
    ASSERT_EQ(OpenDatabase(), 0);
    PatientInfo internal = Record("20240101100000", "inside", 1);
    ASSERT_EQ(SaveNewPatientInfo(&internal), 1);
    folder.WriteProgram("archive/20240101100000.ecg", "inside");
    CloseDatabase();

    g_Settings.storagedevice = 1;
    ASSERT_EQ(OpenDatabase(), 0);
    PatientInfo usb = Record("20240202100000", "usb", 1);
    ASSERT_EQ(SaveNewPatientInfo(&usb), 1);
    folder.Write("usb/20240202100000.ecg", "usb");
    // This case file has no row, so deletion by the table's identities alone would leave it
    // behind.
    folder.Write("usb/20240303100000.pace", "stray case file");
    folder.Write("usb/holiday.jpg", "not ours");

    ASSERT_EQ(RestoreDatabase(), 0);
    // RestoreDatabase leaves no database open, so OpenDatabase has to follow before the table is
    // used again.
    EXPECT_EQ(CurrentPatientsDatabase(), nullptr);
    ASSERT_EQ(OpenDatabase(), 0);
    EXPECT_EQ(GetPatientCount(), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.File("usb/holiday.jpg")));
    PatientInfo again = Record("20240202100000", "usb", 1);
    ASSERT_EQ(SaveNewPatientInfo(&again), 1);
    EXPECT_EQ(DeleteAllPatients(), 1);
    EXPECT_EQ(GetPatientCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.File("usb/20240202100000.ecg")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("usb/20240303100000.pace")));
    EXPECT_TRUE(std::filesystem::exists(folder.File("usb/holiday.jpg"))) << "only case files go";
    EXPECT_TRUE(std::filesystem::exists(folder.File("usb/patients.db")));
    CloseDatabase();

    // Back to the internal archive, whose single case was stored before the switch and must have
    // survived both the restore and the deletion.
    g_Settings.storagedevice = 0;
    ASSERT_EQ(OpenDatabase(), 0);
    EXPECT_EQ(GetPatientCount(), 1) << "the internal archive is untouched";
    EXPECT_TRUE(std::filesystem::exists(folder.Program("archive/20240101100000.ecg")));
}

// A case file name is digits, a dot and a known lower-case extension, with nothing before or
// after. The number of digits is not fixed, as 1.app shows; demo.ecg fails because its stem is not
// a number.
TEST(CaseFileNames, OnlyCaseFilesAreCaseFiles)
{
    for (const char* name : {"20240101100000.ecg", "20240101100000.recg", "1.app", "20240101100000.over"})
        EXPECT_TRUE(IsCaseFileName(name)) << name;
    for (const char* name : {"patients.db", "demo.ecg", "20240101100000.ECG", "20240101100000.ecg.bak", ".ecg",
                             "../1.ecg", "2024 01.ecg", "20240101100000.jpg"})
        EXPECT_FALSE(IsCaseFileName(name)) << name;
}

} // namespace
