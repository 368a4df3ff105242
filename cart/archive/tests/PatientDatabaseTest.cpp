// The patient table as the shell uses it, on a temporary archive folder.
#include "cart/archive/PatientDatabase.h"
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sqlite3.h>
#include <string>

namespace {

// Runs the patient functions end to end against one open database and the case files beside it:
// counting, numbering, lookup, update, cleaning, deletion and the choice of archive. Each test
// gets its own folder; SetUp opens the database there, and the tests add rows and files through
// AddCase and then judge both the table and the files left on disk. The open database and
// g_Settings are shared by the whole process, so TearDown must close the one and reset the other
// before the next test.
class PatientDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The trailing slash belongs to the path: GetArchiveDir is expected to return exactly this
        // text when the USB archive is chosen.
        SetCartPath(CartPathId::UsbArchiveDir, folder.File("usb") + "/");
        std::filesystem::create_directories(folder.File("usb"));
        ASSERT_EQ(OpenDatabase(), 0);
    }
    void TearDown() override
    {
        // This runs before the folder member is destroyed, so the database is closed while its
        // file still exists.
        CloseDatabase();
        g_Settings = DeviceSettings();
    }

    // Stores a case with a recording of size bytes (-1: no file).
    void AddCase(const std::string& id, int number, long size)
    {
        PatientInfo patient {};
        std::snprintf(patient.szID, sizeof patient.szID, "%s", id.c_str());
        std::snprintf(patient.szName, sizeof patient.szName, "Name %d", number);
        patient.iNum = number;
        // A failed ASSERT leaves only this helper, not the calling test; the case then has no
        // files.
        ASSERT_EQ(SaveNewPatientInfo(&patient), 1);
        if (size >= 0)
            folder.WriteProgram("archive/" + id + ".ecg", std::string(static_cast<size_t>(size), 'x'));
        // Written whatever the size, so HasFiles can tell from this file alone whether the case's
        // files were deleted.
        folder.WriteProgram("archive/" + id + ".pace", "p");
    }
    bool HasFiles(const std::string& id) const
    {
        return std::filesystem::exists(folder.Program("archive/" + id + ".pace"));
    }

    CartFolder folder;
};

TEST_F(PatientDatabaseTest, CountsNumbersAndFindsTheNewestCase)
{
    PatientInfo next {};
    GetNextPatientNum(&next);
    EXPECT_EQ(next.iNum, 1) << "an empty table";
    EXPECT_EQ(GetPatientCount(), 0);
    char last[15] = "unchanged";
    EXPECT_EQ(GetLastPatientID(last, sizeof last), 0);

    // The highest number is stored neither first nor last, so 8 can only come from the maximum 7 +
    // 1, not from the count (4) or the last insert (6).
    AddCase("20240101100000", 3, 10);
    AddCase("20240101110000", 7, 10);
    AddCase("20240101090000", 5, 10);
    EXPECT_EQ(GetPatientCount(), 3);
    GetNextPatientNum(&next);
    EXPECT_EQ(next.iNum, 8);
    EXPECT_EQ(GetLastPatientID(last, sizeof last), 1);
    EXPECT_STREQ(last, "20240101110000");

    std::unique_ptr<PatientInfo> found = GetPatientByID("20240101090000");
    ASSERT_TRUE(found);
    EXPECT_STREQ(found->szName, "Name 5");
    std::snprintf(found->szName, sizeof found->szName, "O'Brien");
    found->iAge = 61;
    EXPECT_EQ(UpdatePatientInfo(found.get()), 1);
    found = GetPatientByID("20240101090000");
    ASSERT_TRUE(found);
    EXPECT_STREQ(found->szName, "O'Brien") << "a quote is data, not SQL";
    EXPECT_EQ(found->iAge, 61);
    EXPECT_FALSE(GetPatientByID("20990101000000"));
    EXPECT_FALSE(GetPatientByID("x' OR '1'='1"));

    PatientInfo again {};
    std::strcpy(again.szID, "20240101090000");
    EXPECT_EQ(SaveNewPatientInfo(&again), 0) << "an identity is stored once";
}

TEST_F(PatientDatabaseTest, EmptyRecordingsAndTheOldestCasesGo)
{
    // Only this case has an empty recording and no .recg, so CheckPatients takes four rows to
    // three; five bytes are enough to keep a case.
    AddCase("20240101100000", 1, 0);
    AddCase("20240101110000", 2, -1);
    AddCase("20240101120000", 3, 48000);
    AddCase("20240101130000", 4, 5);
    folder.WriteProgram("archive/20240101110000.recg", "data");
    CheckPatients();
    EXPECT_EQ(GetPatientCount(), 3);
    EXPECT_FALSE(GetPatientByID("20240101100000"));
    EXPECT_FALSE(HasFiles("20240101100000"));
    EXPECT_TRUE(GetPatientByID("20240101110000")) << "its .recg holds data";

    DeleteLastPatients(2);
    EXPECT_EQ(GetPatientCount(), 1);
    EXPECT_FALSE(HasFiles("20240101110000"));
    EXPECT_FALSE(HasFiles("20240101120000"));
    EXPECT_TRUE(HasFiles("20240101130000"));
    // Asking for more cases than exist deletes what is there, and an empty table is accepted too.
    DeleteLastPatients(10);
    EXPECT_EQ(GetPatientCount(), 0);
    DeleteLastPatients(10);
    EXPECT_EQ(GetPatientCount(), 0);
}

TEST_F(PatientDatabaseTest, CaseFilesStayInsideTheArchive)
{
    folder.Write("outside.ecg", "keep");
    DeleteCaseFiles("../outside");
    DeleteCaseFiles("/etc/passwd");
    EXPECT_TRUE(std::filesystem::exists(folder.File("outside.ecg")));

    // A row whose identity is no file name leaves every file alone.
    sqlite3_exec(CurrentPatientsDatabase(), "INSERT INTO patients (szID, iNum) VALUES ('../../outside', 9)", nullptr,
                 nullptr, nullptr);
    DeleteLastPatients(10);
    EXPECT_TRUE(std::filesystem::exists(folder.File("outside.ecg")));
    // The row itself still goes, although its identity names no file that may be deleted.
    EXPECT_EQ(GetPatientCount(), 0);
}

TEST_F(PatientDatabaseTest, StorageDeviceChoosesTheArchive)
{
    EXPECT_EQ(GetArchiveDir(), folder.Program("archive/"));
    g_Settings.storagedevice = 1;
    EXPECT_EQ(GetArchiveDir(), folder.File("usb") + "/");
    // Changing the setting redirects GetArchiveDir at once, but the open database changes only
    // with this call, which needs no close first.
    ASSERT_EQ(OpenDatabase(), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.File("usb/patients.db")));
    CloseUsbDatabase();
    EXPECT_EQ(CurrentPatientsDatabase(), nullptr);
    EXPECT_EQ(GetPatientCount(), -1) << "no database: an error, not an empty archive";
    g_Settings.storagedevice = 0;
    ASSERT_EQ(OpenDatabase(), 0);
    CloseUsbDatabase();
    EXPECT_NE(CurrentPatientsDatabase(), nullptr) << "the internal archive stays open";
}

} // namespace
