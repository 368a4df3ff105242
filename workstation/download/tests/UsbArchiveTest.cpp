// The cart archive on a USB disk: finding it under the mount table, reading
// its patients table, converting and registering a case, deleting cases.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "platform/AdoDatabase.h"
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/download/CaseDownloadJob.h"
#include "workstation/download/CaseImport.h"
#include "workstation/download/UsbArchive.h"
#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgExport.h"

namespace fs = std::filesystem;

namespace {

// ASSERT_EQ works only in a function returning void, and a failure leaves just this helper. The
// test is then marked failed, but the caller carries on with its next statement.
void Exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

// Writes raw 16-bit samples with no header, one frame after another and within a frame one value
// per channel. The file size is therefore frames x channels x 2: 4000 frames of 12 channels make
// 96000 bytes, which the size checks rely on.
void WriteCartEcg(const std::string& path, int frames, int channels)
{
    std::ofstream out(path, std::ios::binary);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            // A sawtooth shared by all channels: frame 0 gives -50, frame 99 gives 49, and frame
            // 100 starts again at -50.
            int16_t v = static_cast<int16_t>((f % 100) - 50);
            out.write(reinterpret_cast<const char*>(&v), 2);
        }
}

// Gives each test a small file tree standing in for the machine: a mount table, the removable
// flags of two disks, and an archive with three patients on the removable one. Tests that need
// another kind of archive add their own folder beside it.
class UsbArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = temp.Path();
        // The space matters: the mount table below has to write it as \040, so the archive is
        // found only if that escape is decoded.
        usb = root + "/media/CART DISK";
        fs::create_directories(usb + "/ecgdata");
        fs::create_directories(root + "/sys/block/sdz");
        // The flag belongs to the disk, sdz, while the mount table names the partition, sdz1. The
        // search has to get from one to the other to learn that the mount is removable.
        std::ofstream(root + "/sys/block/sdz/removable") << "1\n";
        fs::create_directories(root + "/sys/block/sda");
        std::ofstream(root + "/sys/block/sda/removable") << "0\n";
        fs::create_directories(root + "/fixed");
        // A patients.db on the disk flagged 0. Both searches are expected to leave it out of their
        // results.
        std::ofstream(root + "/fixed/patients.db") << "";
        std::ofstream(root + "/mounts") << "/dev/sda1 " << root << "/fixed ext4 rw 0 0\n"
                                        << "/dev/sdz1 " << root << "/media/CART\\040DISK vfat rw 0 0\n";
        // Points the search at the tree built here instead of the mount table and device flags of
        // the machine running the test.
        roots.mountsFile = root + "/mounts";
        roots.sysRoot = root + "/sys";

        // The capitals are deliberate: FindUsbArchives is expected to return this file,
        // ListUsbDatabases to pass over it.
        dbPath = usb + "/ecgdata/PATIENTS.db";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
        // The iPace column is what marks this archive as high rate. The 400 Hz test below creates
        // the same table without it.
        Exec(db, "CREATE TABLE patients (szID TEXT, szName TEXT, iSex INTEGER, iAge TEXT, szDateTime TEXT, "
                 "szDiagnose TEXT, iPace INTEGER, iBkModeX INTEGER)");
        // The name holds an equals sign and a real line break followed by what looks like another
        // field. It must come back unchanged and must not alter the record's own id.
        Exec(db, "INSERT INTO patients VALUES ('A001', 'Li=Si\nszID=X', 1, '40', '2019-05-06T10:20:30', '1:', 0, 0)");
        // Covers the NULL name, which is read back as "NUL", and sex code 2, which takes the
        // second of the two labels given to the reader.
        Exec(db, "INSERT INTO patients VALUES ('A002', NULL, 2, '0', '2019-05-07T11:00:00', '', 1, 0)");
        // An id with parent-folder steps in it. The row is still listed, but the tests expect no
        // data to be found for it and its conversion to be refused.
        Exec(db, "INSERT INTO patients VALUES ('../../escape', 'Evil', 1, '1', '2019-05-07T11:00:00', '', 0, 0)");
        sqlite3_close(db);
        // The two cases use different layouts: A001 lies directly in the archive folder, A002 in a
        // folder of its own with a .vcg file next to the .ecg. Lookup, conversion and deletion
        // have to handle both.
        WriteCartEcg(usb + "/ecgdata/A001.ecg", 4000, 12);
        fs::create_directories(usb + "/ecgdata/A002");
        WriteCartEcg(usb + "/ecgdata/A002/A002.ecg", 10000, 12);
        WriteCartEcg(usb + "/ecgdata/A002/A002.vcg", 10000, 3);
    }

    TempFolder temp;
    std::string root, usb, dbPath;
    MountRoots roots;
};

} // namespace

TEST_F(UsbArchiveTest, FindsTheArchiveOnRemovableMountsOnly)
{
    std::vector<std::string> found = FindUsbArchives(roots);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], dbPath);
    // Kind 0 is the archive with a patients table; a folder of aECG documents gives 1. The same
    // number is passed to UsbCaseDataExists and ConvertUsbCase.
    EXPECT_EQ(UsbArchiveKind(usb + "/ecgdata/"), 0);
}

TEST_F(UsbArchiveTest, ChooserListsExactNamesLaterDrivesFirst)
{
    // The chooser compares the name with case: PATIENTS.db is not listed.
    EXPECT_TRUE(ListUsbDatabases(roots).empty());

    const std::string second = root + "/media/second";
    fs::create_directories(second + "/a");
    fs::create_directories(root + "/sys/block/sdy");
    std::ofstream(root + "/sys/block/sdy/removable") << "1\n";
    // One file sits at the top of its drive and the next one a folder down, so the listing has to
    // look in both places.
    std::ofstream(usb + "/patients.db") << "";
    std::ofstream(second + "/a/patients.db") << "";
    // Appended, so sdy1 comes after sdz1 in the mount table. The expected rows are the reverse of
    // that order: the second drive first, then the cart disk.
    std::ofstream(root + "/mounts", std::ios::app) << "/dev/sdy1 " << second << " vfat rw 0 0\n";

    const std::vector<std::string> rows = ListUsbDatabases(roots);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], second + "/a/patients.db");
    EXPECT_EQ(rows[1], usb + "/patients.db");
}

TEST_F(UsbArchiveTest, RowsFillRecordsWhateverTheirTexts)
{
    std::vector<tgDEVICECASEINFO> records;
    ASSERT_TRUE(ReadUsbPatients(dbPath, "Male", "Female", records));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].szID, "A001");
    EXPECT_EQ(records[0].szName, "Li=Si\nszID=X");
    EXPECT_EQ(records[0].Sex, "Male");
    // The table stores a T between date and time; the record carries a space instead.
    EXPECT_EQ(records[0].szDateTime, "2019-05-06 10:20:30");
    EXPECT_EQ(records[1].szName, "NUL");
    EXPECT_EQ(records[1].Sex, "Female");
    EXPECT_EQ(records[1].HighRate, 1); // an iPace column marks every row
    // RowIndex counts from 0, so the second row has 1.
    EXPECT_EQ(records[1].RowIndex, 1);
    const std::string archive = usb + "/ecgdata/";
    EXPECT_TRUE(UsbCaseDataExists(archive, 0, "A001"));
    EXPECT_TRUE(UsbCaseDataExists(archive, 0, "A002"));
    EXPECT_FALSE(UsbCaseDataExists(archive, 0, records[2].szID));
}

TEST_F(UsbArchiveTest, CaseConvertsAtItsOwnRateAndRegisters)
{
    std::vector<tgDEVICECASEINFO> records;
    ASSERT_TRUE(ReadUsbPatients(dbPath, "Male", "Female", records));
    const std::string programDir = root + "/program/";
    const std::string archiveDir = programDir + "Archive";
    fs::create_directories(archiveDir);
    CADODatabase db;
    ASSERT_TRUE(OpenCaseDatabase(db, programDir));
    int number = HighestCaseNumber(db);
    for (size_t i = 0; i < 2; ++i) {
        tgDEVICECASEINFO& record = records[i];
        // The order matters: the id names the folder, the folder must exist before the conversion
        // writes into it, and the case is registered and committed only once its files are there.
        // Each case goes through all the steps before the next id is taken, which gives 0000001
        // and 0000002.
        record.LocalCaseID = NextFreeCaseId(db, archiveDir, number, "");
        std::string folder = PrepareCaseFolder(archiveDir, record.LocalCaseID);
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(ConvertUsbCase(usb + "/ecgdata/", 0, record, folder));
        ASSERT_TRUE(RegisterDownloadedCase(db, programDir, folder, record, "", ""));
        ASSERT_TRUE(CommitCaseFolder(archiveDir, record.LocalCaseID));
    }
    // The table has an iPace column: its files hold 1000 frames a second.
    EXPECT_EQ(fs::file_size(archiveDir + "/0000001/ecg.kdx"), 4000u * 24);
    // A stored frame is 24 bytes, 12 leads of 2 bytes. 10000 frames in and 10000 out show that the
    // signal was not resampled.
    EXPECT_EQ(fs::file_size(archiveDir + "/0000002/ecg.kdx"), 10000u * 24);
    // Three VCG channels of 2 bytes make 6 bytes a frame.
    EXPECT_EQ(fs::file_size(archiveDir + "/0000002/vcg.kdx"), 10000u * 6);
    // The case that came with its own VCG file ends up with style "6"; a VCG derived from 12 leads
    // gives "4" in a later test.
    EXPECT_EQ(records[1].samplestyle, "6");
    EXPECT_FALSE(ConvertUsbCase(usb + "/ecgdata/", 0, records[2], archiveDir));
}

// A cart without the iPace column records at 400 Hz. Its case, a ramp of 90
// cart counts a frame on every lead, becomes 1000 frames a second. By hand:
// frame f is 90 f - 18000 cart counts, x 1.11111 + 2048 rounds to
// 100 f - 17952; raised five times by linear steps, frame k of 2000 Hz is
// 20 k - 17952 (the last source frame, 21948, held over its five); each
// pair then gives its last value, so output frame b is 40 b - 17932 up to
// b = 996, then 21948.
TEST_F(UsbArchiveTest, FourHundredHertzCaseBecomesAThousandFramesASecond)
{
    const std::string old = root + "/old/ecgdata/";
    fs::create_directories(old);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((old + "patients.db").c_str(), &db), SQLITE_OK);
    Exec(db, "CREATE TABLE patients (szID TEXT, szName TEXT, iSex INTEGER, iAge TEXT, szDateTime TEXT, "
             "szDiagnose TEXT, iBkModeX INTEGER)");
    Exec(db, "INSERT INTO patients VALUES ('B001', 'Ramp', 1, '40', '2019-05-06T10:20:30', '', 0)");
    sqlite3_close(db);
    {
        // The inner block closes the stream, so all samples are on disk before the conversion
        // opens the file.
        std::ofstream out(old + "B001.ecg", std::ios::binary);
        for (int f = 0; f < 400; ++f)
            for (int c = 0; c < 12; ++c) {
                // The ramp runs from -18000 to 90 x 399 - 18000 = 17910, so every value fits in 16
                // bits.
                const int16_t v = static_cast<int16_t>(90 * f - 18000);
                out.write(reinterpret_cast<const char*>(&v), 2);
            }
    }
    std::vector<tgDEVICECASEINFO> records;
    ASSERT_TRUE(ReadUsbPatients(old + "patients.db", "Male", "Female", records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].HighRate, 0);
    const std::string folder = root + "/case";
    fs::create_directories(folder);
    ASSERT_TRUE(ConvertUsbCase(old, 0, records[0], folder));
    std::ifstream in(folder + "/ecg.kdx", std::ios::binary);
    // Room for one sample more than expected. An output file that is too long then raises gcount
    // above 24000 bytes instead of passing unnoticed.
    std::vector<int16_t> ecg(12 * 1000 + 1);
    in.read(reinterpret_cast<char*>(ecg.data()), static_cast<std::streamsize>(ecg.size() * 2));
    ASSERT_EQ(in.gcount(), 12 * 1000 * 2);
    for (int b = 0; b < 1000; ++b)
        for (int c = 0; c < 12; ++c)
            ASSERT_EQ(ecg[static_cast<size_t>(b) * 12 + c], b <= 996 ? 40 * b - 17932 : 21948) << b << " " << c;
}

TEST_F(UsbArchiveTest, AecgArchiveConvertsOnlyVerifiedDocuments)
{
    const std::string folder = root + "/aecg/";
    fs::create_directories(folder);
    std::vector<int16_t> frames;
    // Values lie between 1948 and 2147, around the 2048 midline. Each is held for four frames, and
    // every lead is shifted by 37: frame 0 has 1948 on the first lead and 1985 on the second.
    for (int f = 0; f < 4000; ++f)
        for (int c = 0; c < 12; ++c)
            frames.push_back(static_cast<int16_t>(2048 + ((f / 4 + c * 37) % 200) - 100));
    const std::string raw = folder + "B001.raw";
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(frames.size() * 2));
    CASE_INFO info;
    info.CaseID = "B001";
    for (const char* id : {"B001", "B002"}) {
        const std::string path = folder + id + ".aECG";
        // The stamp comes last because the code has to match the finished document; adding the
        // case information afterwards would change what it was made from.
        ASSERT_EQ(ExportAecgXml(raw, path, info, kAecgWilsonLeads, 12, 0, false), 1);
        ASSERT_TRUE(AddCaseInformation(path));
        ASSERT_EQ(StampAecgCode(path.c_str()), 1);
    }
    // With the raw samples gone, the conversion below can draw only on the documents.
    fs::remove(raw);
    EXPECT_EQ(UsbArchiveKind(folder), 1);
    // A code that no longer matches the document (an edited file).
    {
        char code[80] = {};
        ASSERT_EQ(ReadAecgCode((folder + "B002.aECG").c_str(), code), 1);
        std::ifstream in(folder + "B002.aECG");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const size_t at = text.rfind(code);
        ASSERT_NE(at, std::string::npos);
        // Swaps one character of the stored code for a different one, whatever it was, and keeps
        // the length. The rest of the document stays as exported, so only the code check can tell
        // B002 from B001.
        text[at] = text[at] == 'A' ? 'B' : 'A';
        std::ofstream(folder + "B002.aECG", std::ios::trunc) << text;
    }

    tgDEVICECASEINFO good;
    good.szID = "B001";
    // No patients table fills this record, so the style is set by hand to show that the conversion
    // leaves it alone.
    good.samplestyle = "0";
    const std::string target = root + "/target-good";
    fs::create_directories(target);
    ASSERT_TRUE(ConvertUsbCase(folder, 1, good, target));
    EXPECT_EQ(fs::file_size(target + "/ecg.kdx"), 4000u * 24) << "12 leads at 1000 Hz";
    EXPECT_EQ(good.samplestyle, "0") << "12 Wilson leads keep the style";

    tgDEVICECASEINFO edited;
    edited.szID = "B002";
    const std::string refused = root + "/target-refused";
    fs::create_directories(refused);
    // A refused document must leave nothing behind, hence the separate empty folder.
    EXPECT_FALSE(ConvertUsbCase(folder, 1, edited, refused));
    EXPECT_TRUE(fs::is_empty(refused));
}

TEST_F(UsbArchiveTest, VcgIsDerivedForTwelveLeadCasesWhenAsked)
{
    const std::string folder = root + "/vcgcase";
    fs::create_directories(folder);
    WriteCartEcg(usb + "/ecgdata/C001.ecg", 5000, 12);
    tgDEVICECASEINFO record;
    record.szID = "C001";
    record.samplestyle = "0";
    // The record is built without a table row, so the rate flag is set here. With it the 5000
    // frames stay 5000.
    record.HighRate = 1;
    ASSERT_TRUE(ConvertUsbCase(usb + "/ecgdata/", 0, record, folder));
    // Not being asked for a VCG counts as success: the call returns true and writes no file.
    EXPECT_TRUE(DeriveDownloadedVcg(false, folder, record));
    EXPECT_FALSE(fs::exists(folder + "/vcg.kdx"));
    EXPECT_TRUE(DeriveDownloadedVcg(true, folder, record));
    EXPECT_EQ(record.samplestyle, "4");
    // One VCG frame for each ECG frame, 5000 x 6 = 30000 bytes.
    EXPECT_EQ(fs::file_size(folder + "/vcg.kdx"), 5000u * 6);
    // An 18-lead or VCG case is left as it is.
    tgDEVICECASEINFO eighteen;
    eighteen.samplestyle = "3";
    EXPECT_TRUE(DeriveDownloadedVcg(true, folder, eighteen));
    EXPECT_EQ(eighteen.samplestyle, "3");
}

TEST_F(UsbArchiveTest, DeleteTakesRowsAndFilesButNothingOutside)
{
    std::ofstream(root + "/escape.ecg") << "keep";
    std::vector<tgDEVICECASEINFO> records;
    ASSERT_TRUE(ReadUsbPatients(dbPath, "Male", "Female", records));
    std::vector<std::string> deleted;
    ASSERT_TRUE(DeleteUsbCases(dbPath, usb + "/ecgdata/", records, deleted));
    // All three count as deleted, including the row whose id has no data in the archive.
    EXPECT_EQ(deleted.size(), 3u);
    EXPECT_FALSE(fs::exists(usb + "/ecgdata/A001.ecg"));
    EXPECT_FALSE(fs::exists(usb + "/ecgdata/A002/A002.vcg"));
    EXPECT_TRUE(fs::exists(root + "/escape.ecg"));
    std::vector<tgDEVICECASEINFO> left;
    // Reads the table again from disk, so the check does not depend on the records already in
    // memory.
    ASSERT_TRUE(ReadUsbPatients(dbPath, "Male", "Female", left));
    EXPECT_TRUE(left.empty());
}
