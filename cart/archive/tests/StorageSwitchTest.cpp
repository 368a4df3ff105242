// Switching the archive between the internal flash and the USB disk, and
// the batch analysis as the cart starts it, on a temporary device root.
#include "cart/archive/ArchiveScreens.h"
#include "cart/archive/BatchAnalysis.h"
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Each test starts from an open internal archive with one case, 20240101100000, as a table row and
// a 48000 byte recording. The USB side is an empty folder inside the same temporary folder, so a
// test builds the disk's contents itself before it switches.
class StorageSwitchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(folder.File("mnt"));
        SetCartPath(CartPathId::UsbMountPoint, folder.File("mnt"));
        SetCartPath(CartPathId::UsbArchiveDir, folder.File("mnt/tavroa_archive") + "/");
        SetCartPath(CartPathId::Mounts, folder.File("mounts"));
        folder.WriteProgram("settings.ini", "[SETTINGS]\nstoragedevice=0\n");
        fs::create_directories(folder.Program("archive"));
        // The paths and settings.ini have to be in place first, because opening the database is
        // what ties the archive to them.
        ASSERT_EQ(OpenDatabase(), 0);
        PatientInfo patient {};
        std::snprintf(patient.szID, sizeof patient.szID, "20240101100000");
        patient.iNum = 1;
        ASSERT_EQ(SaveNewPatientInfo(&patient), 1);
        folder.WriteProgram("archive/20240101100000.ecg", std::string(48000, 'e'));
        folder.WriteProgram("archive/demo.ecg", "demo");
    }
    void TearDown() override
    {
        // Runs before the folder member is destroyed, so the database is closed while its files
        // still exist. The settings are global and would otherwise carry storagedevice=1 into the
        // next test.
        CloseDatabase();
        g_Settings = DeviceSettings();
    }
    // Only the text of the mount list changes; the mnt folder exists either way. A switch refused
    // after Mount(false) therefore shows that the list decides whether a disk is there, not the
    // folder.
    void Mount(bool present)
    {
        folder.Write("mounts",
                     present ? "rootfs / rootfs rw 0 0\n/dev/sda1 /mnt vfat rw 0 0\n" : "rootfs / rootfs rw\n");
    }

    CartFolder folder;
};

TEST_F(StorageSwitchTest, ANewUsbArchiveIsACopyOfTheInternalOne)
{
    Mount(false);
    EXPECT_EQ(SwitchStorageDevice(true), -1) << "no disk";
    EXPECT_EQ(g_Settings.storagedevice, 0);
    EXPECT_EQ(GetPatientCount(), 1) << "the internal archive stays in force";

    Mount(true);
    ASSERT_EQ(SwitchStorageDevice(true), 0);
    EXPECT_EQ(g_Settings.storagedevice, 1);
    EXPECT_EQ(GetPatientCount(), 1) << "the copied table";
    EXPECT_EQ(folder.Read("mnt/tavroa_archive/20240101100000.ecg"), std::string(48000, 'e'));
    // demo.ecg lies in the internal archive folder but has no row in the table, and the copy
    // leaves it behind.
    EXPECT_FALSE(fs::exists(folder.File("mnt/tavroa_archive/demo.ecg")));
    EXPECT_NE(folder.ReadProgram("settings.ini").find("storagedevice=1"), std::string::npos);

    ASSERT_EQ(SwitchStorageDevice(false), 0);
    EXPECT_EQ(g_Settings.storagedevice, 0);
    EXPECT_TRUE(fs::exists(folder.File("mnt/tavroa_archive/20240101100000.ecg"))) << "the disk keeps its cases";
}

// Differs from the copy case only in that the archive folder already exists on the disk. That
// alone must stop the copy: the table starts with 0 rows although the internal one has 1.
TEST_F(StorageSwitchTest, AnArchiveFolderWithoutDatabaseKeepsItsFiles)
{
    Mount(true);
    fs::create_directories(folder.File("mnt/tavroa_archive"));
    folder.Write("mnt/tavroa_archive/20230101100000.ecg", "the disk's own recording");
    folder.Write("mnt/tavroa_archive/notes.txt", "someone's notes");
    ASSERT_EQ(SwitchStorageDevice(true), 0);
    EXPECT_EQ(GetPatientCount(), 0) << "a new table beside what is there";
    EXPECT_EQ(folder.Read("mnt/tavroa_archive/20230101100000.ecg"), "the disk's own recording");
    EXPECT_EQ(folder.Read("mnt/tavroa_archive/notes.txt"), "someone's notes");
    EXPECT_FALSE(fs::exists(folder.File("mnt/tavroa_archive/20240101100000.ecg"))) << "nothing copied over it";
}

TEST_F(StorageSwitchTest, RestoreResetsOnlyTheChosenDevice)
{
    Mount(true);
    ASSERT_EQ(SwitchStorageDevice(true), 0);
    folder.Write("mnt/tavroa_archive/photo.jpg", "not a case");
    ASSERT_EQ(RestoreArchive(), 0);
    EXPECT_EQ(GetPatientCount(), 0);
    EXPECT_FALSE(fs::exists(folder.File("mnt/tavroa_archive/20240101100000.ecg")));
    EXPECT_TRUE(fs::exists(folder.File("mnt/tavroa_archive/photo.jpg")));
    ASSERT_EQ(SwitchStorageDevice(false), 0);
    EXPECT_EQ(GetPatientCount(), 1) << "the internal table stays";
    EXPECT_TRUE(fs::exists(folder.Program("archive/20240101100000.ecg")));

    // A new table that cannot be made leaves the old one and every file.
    fs::create_directories(folder.Program("archive/patients.db.new"));
    // A folder that holds a file can neither be opened for writing as a file nor removed by a
    // plain delete, so the new table cannot take this name.
    folder.Write("program/archive/patients.db.new/x", "blocks the name");
    EXPECT_EQ(RestoreArchive(), -1);
    EXPECT_EQ(GetPatientCount(), 1);
    EXPECT_TRUE(fs::exists(folder.Program("archive/20240101100000.ecg")));
}

TEST_F(StorageSwitchTest, BatchAnalysisNeedsTheDisk)
{
    fs::create_directories(folder.File("mnt/ecgdata"));
    folder.Write("mnt/ecgdata/short.ecg", std::string(240, '\0'));
    Mount(false);
    // The run without a disk comes first, so the missing result file proves that it wrote nothing.
    // After the mount the same 240 byte recording gets a row whose fields after the name are
    // empty.
    EXPECT_EQ(Imort_CSV(), 0);
    EXPECT_FALSE(fs::exists(folder.File("mnt/result_1.csv")));
    Mount(true);
    EXPECT_EQ(Imort_CSV(), 1);
    EXPECT_NE(folder.Read("mnt/result_1.csv").find("short,,,,,"), std::string::npos);
}

} // namespace
