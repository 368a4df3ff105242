// Copies of the archive to a USB disk folder and back, and the batch
// analysis of a disk's recordings.
#include "cart/analysis/tests/support/SyntheticCartEcg.h"
#include "cart/archive/ArchiveCopy.h"
#include "cart/archive/BatchAnalysis.h"
#include "cart/gui/tests/CartTempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// File names of a folder without their paths. The directory iterator promises no order, so the
// names are sorted to make loops over them run the same way each time.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test starts with a fresh archive of three cases with three files each, the database, and
// two files that an export must leave out.
class ArchiveCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(folder.File("archive"));
        fs::create_directories(folder.File("mnt"));
        for (int i = 0; i < 3; ++i) {
            const std::string id = "2024010110000" + std::to_string(i);
            // Length and fill letter differ from case to case, so a file copied under another
            // case's name fails the byte comparison.
            folder.Write("archive/" + id + ".ecg", std::string(48000 + i, static_cast<char>('a' + i)));
            // One byte a frame here and two in the lost file match the 2000 frames of 24 bytes in
            // the first recording.
            folder.Write("archive/" + id + ".pace", std::string(2000, '\0'));
            folder.Write("archive/" + id + ".lost", std::string(4000, '\1'));
        }
        folder.Write("archive/patients.db", "database bytes");
        folder.Write("archive/demo.ecg", "demo");
        folder.Write("archive/notes.txt", "not a case file");
    }
    // Ends in a slash, as do the destination folders the tests hand to CopyArchiveFiles.
    std::string Archive() const { return folder.File("archive") + "/"; }

    CartTempFolder folder;
};

// Exports the archive, exports it again under the same label, then copies the first export into an
// empty folder. Both directions are compared with the original files, so a change made on the way
// out cannot be hidden by the way back.
TEST_F(ArchiveCopyTest, ExportAndBackAreByteIdentical)
{
    std::string exportDir;
    ASSERT_EQ(ExportArchive(Archive(), folder.File("mnt"), "Ward 3: A/B", nullptr, &exportDir),
              ArchiveCopyResult::Finished);
    // The slash and the colon of the label are dropped while its spaces stay.
    EXPECT_EQ(exportDir, folder.File("mnt") + "/Ward 3 AB/");
    const std::vector<std::string> exported = Names(exportDir);
    // Three cases with three files each, plus patients.db; the count also catches an extra file
    // that the name checks below do not mention.
    EXPECT_EQ(exported.size(), 10u) << "nine case files and the database";
    for (const std::string& name : exported)
        EXPECT_EQ(folder.Read("mnt/Ward 3 AB/" + name), folder.Read("archive/" + name)) << name;
    EXPECT_FALSE(fs::exists(exportDir + "demo.ecg"));
    EXPECT_FALSE(fs::exists(exportDir + "notes.txt"));

    std::string second;
    // The label is the same on purpose: the second export has to take a numbered folder beside the
    // first.
    ASSERT_EQ(ExportArchive(Archive(), folder.File("mnt"), "Ward 3: A/B", nullptr, &second),
              ArchiveCopyResult::Finished);
    EXPECT_EQ(second, folder.File("mnt") + "/Ward 3 AB (1)/") << "an earlier export is never overwritten";

    fs::create_directories(folder.File("back"));
    ASSERT_EQ(CopyArchiveFiles(exportDir, folder.File("back") + "/"), ArchiveCopyResult::Finished);
    for (const std::string& name : exported)
        EXPECT_EQ(folder.Read("back/" + name), folder.Read("archive/" + name)) << name;
}

// Makes one source file vanish in the middle of a copy. The result must be a failure, and whatever
// did reach the destination must be complete.
TEST_F(ArchiveCopyTest, AnInterruptedCopyLeavesNoHalfFile)
{
    fs::create_directories(folder.File("usb"));
    const std::string doomed = "20240101100002.ecg";
    // Runs as the copy's callback and deletes the last case's recording when the previous case's
    // pace file is named. This needs the doomed file to be copied later than that one; otherwise
    // it would already be at the destination and the test would fail.
    auto removeSource = [&](const std::string& name) {
        if (name == "20240101100001.pace")
            fs::remove(folder.File("archive/" + doomed));
        return true;
    };
    // The listing is taken first; the file goes while earlier ones copy.
    EXPECT_EQ(CopyArchiveFiles(Archive(), folder.File("usb") + "/", nullptr, removeSource),
              ArchiveCopyResult::CopyFailed);
    // Goes through everything in the destination, so a leftover under an unexpected name fails the
    // first check and a shortened file fails the second.
    for (const std::string& name : Names(folder.File("usb"))) {
        EXPECT_TRUE(name == "patients.db" || name.rfind("2024", 0) == 0) << "no temporary left: " << name;
        EXPECT_EQ(folder.Read("usb/" + name), folder.Read("archive/" + name)) << "whole or absent: " << name;
    }
    EXPECT_FALSE(fs::exists(folder.File("usb/" + doomed)));
    EXPECT_EQ(std::string(ArchiveCopyTitle(ArchiveCopyResult::CopyFailed)), "Upload Fail.");
}

// Takes a missing source, a missing destination and a stop request in turn, and expects a separate
// result for each.
TEST_F(ArchiveCopyTest, FailuresAreReportedAsFailures)
{
    std::string exportDir;
    EXPECT_EQ(ExportArchive(folder.File("nowhere/"), folder.File("mnt"), "x", nullptr, &exportDir),
              ArchiveCopyResult::NoSource);
    // With no source no export folder is reported, so the string keeps its initial empty value.
    EXPECT_TRUE(exportDir.empty());
    EXPECT_EQ(std::string(ArchiveCopyTitle(ArchiveCopyResult::NoSource)), "Upload Fail.");
    EXPECT_EQ(ExportArchive(Archive(), folder.File("no-disk"), "x", nullptr, &exportDir),
              ArchiveCopyResult::NoDestination);

    // Set before the call, so the copy has to notice the stop before its first file. The export
    // folder is still created and named, but stays empty.
    std::atomic<bool> stop {true};
    EXPECT_EQ(ExportArchive(Archive(), folder.File("mnt"), "", &stop, &exportDir), ArchiveCopyResult::Stopped);
    // An empty label falls back to the default folder name.
    EXPECT_EQ(exportDir, folder.File("mnt") + "/ecg_archive/");
    EXPECT_TRUE(Names(exportDir).empty());
}

// The destination already holds a case with the same file name as one in the archive, and an
// unrelated file. Both must keep their contents while the other cases are added, and the skipped
// case does not turn the result into a failure.
TEST_F(ArchiveCopyTest, ANewUsbArchiveNeverWipesTheDisk)
{
    fs::create_directories(folder.File("mnt/tavroa_archive"));
    folder.Write("mnt/tavroa_archive/20240101100000.ecg", "the disk's own case");
    folder.Write("mnt/tavroa_archive/photo.jpg", "someone's photo");
    ASSERT_EQ(CopyInternalArchiveToUsb(Archive(), folder.File("mnt/tavroa_archive") + "/"),
              ArchiveCopyResult::Finished);
    EXPECT_EQ(folder.Read("mnt/tavroa_archive/20240101100000.ecg"), "the disk's own case");
    EXPECT_EQ(folder.Read("mnt/tavroa_archive/photo.jpg"), "someone's photo");
    EXPECT_EQ(folder.Read("mnt/tavroa_archive/20240101100001.ecg"), folder.Read("archive/20240101100001.ecg"));
    EXPECT_FALSE(fs::exists(folder.File("mnt/tavroa_archive/demo.ecg")));
}

// Characters that cannot stand in a folder name are removed, not replaced, and a label with
// nothing usable left becomes the default name.
TEST(ExportFolderNames, OemTextsBecomeFolderNames)
{
    EXPECT_EQ(ExportFolderName("Ward/3:ICU"), "Ward3ICU");
    EXPECT_EQ(ExportFolderName("%&'()*/:;<>?\\|\""), "ecg_archive");
    // Taken literally, this name would lead to the parent folder.
    EXPECT_EQ(ExportFolderName(".."), "ecg_archive");
    EXPECT_EQ(ExportFolderName("a\nb"), "ab");
}

// Runs the analysis over a folder with one good recording, one far too short, and two whose names
// do not end in exactly ".ecg". Only the first two may be reported, and the failed one still gets
// its rows in both tables.
TEST(BatchAnalysis, GoodTruncatedAndMisnamedRecordings)
{
    CartTempFolder folder;
    fs::create_directories(folder.File("disk/ecgdata"));
    cartsynth::Options options;
    options.beats = cartsynth::RegularBeats(400, 800, options.duration_ms);
    const cartsynth::Recording recording = cartsynth::Generate(options);
    ASSERT_TRUE(cartsynth::WriteEcg(recording, folder.File("disk/ecgdata/good")));
    ASSERT_TRUE(cartsynth::WriteEcg(recording, folder.File("disk/ecgdata/upper")));
    // WriteEcg adds the lower-case extension itself, so the odd names can only be made by renaming
    // afterwards.
    fs::rename(folder.File("disk/ecgdata/upper.ecg"), folder.File("disk/ecgdata/upper.ECG"));
    ASSERT_TRUE(cartsynth::WriteEcg(recording, folder.File("disk/ecgdata/backup")));
    fs::rename(folder.File("disk/ecgdata/backup.ecg"), folder.File("disk/ecgdata/backup.ecg.old"));
    // 100 bytes hold four whole frames of 24 bytes and a remainder, too little to analyse.
    folder.Write("disk/ecgdata/short.ecg", std::string(100, '\0'));
    // An older result that the run must replace; the check for the header at the very start of the
    // file would fail if it survived.
    folder.Write("disk/result_1.csv", "stale");

    ResultSettings settings;
    const BatchAnalysisReport report = RunBatchAnalysis(folder.File("disk"), settings);
    ASSERT_TRUE(report.written);
    // An assertion, because the lines below index both entries.
    ASSERT_EQ(report.recordings.size(), 2u);
    EXPECT_EQ(report.recordings[0].name, "good");
    EXPECT_EQ(report.recordings[0].code, 0);
    EXPECT_EQ(report.recordings[1].name, "short");
    EXPECT_NE(report.recordings[1].code, 0);

    const std::string table1 = folder.Read("disk/result_1.csv");
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    EXPECT_EQ(table1.rfind("RECORD,P,PQ,QRS,QT,\r\ngood,", 0), 0u) << table1;
    EXPECT_NE(table1.find("\r\nshort,,,,,\r\n"), std::string::npos) << "a failed analysis has no numbers";
    const std::string table2 = folder.Read("disk/result_2.csv");
    // The recording's name stands only in its first lead row; later rows, such as V6, begin with
    // an empty cell.
    EXPECT_NE(table2.find("\r\ngood,I,"), std::string::npos);
    EXPECT_NE(table2.find("\r\n,V6,"), std::string::npos);
    EXPECT_NE(table2.find("\r\nshort,I,,,,,,,,,,\r\n"), std::string::npos);
    EXPECT_EQ(table2.find(",aVR,"), std::string::npos);
    // The text file is written for a successful analysis only.
    EXPECT_TRUE(fs::exists(folder.File("disk/diag/good.txt")));
    EXPECT_FALSE(fs::exists(folder.File("disk/diag/short.txt")));
    // The run must leave no .app or .qrs file beside the recording on the disk.
    EXPECT_FALSE(fs::exists(folder.File("disk/ecgdata/good.app")));
    EXPECT_FALSE(fs::exists(folder.File("disk/ecgdata/good.qrs")));
    EXPECT_TRUE(fs::exists(folder.File("disk/ecgdata/upper.ECG")));
    EXPECT_TRUE(fs::exists(folder.File("disk/ecgdata/backup.ecg.old")));
}

// A recording with V3 without signal: its row of the lead table once held
// the zeros of the empty record as if measured.
TEST(BatchAnalysis, LeadWithoutSignalHasNoValues)
{
    CartTempFolder folder;
    fs::create_directories(folder.File("disk/ecgdata"));
    cartsynth::Options options;
    options.beats = cartsynth::RegularBeats(400, 800, options.duration_ms);
    cartsynth::Recording recording = cartsynth::Generate(options);
    // Frames are interleaved by 12 leads, and offset 8 is V3: six limb leads come first, then V1
    // at 6 and V2 at 7.
    for (int f = 0; f < recording.Frames(); ++f)
        recording.samples[static_cast<size_t>(f) * 12 + 8] = 0;
    ASSERT_TRUE(cartsynth::WriteEcg(recording, folder.File("disk/ecgdata/flatv3")));
    const BatchAnalysisReport report = RunBatchAnalysis(folder.File("disk"), ResultSettings {});
    ASSERT_TRUE(report.written);
    ASSERT_EQ(report.recordings.size(), 1u);
    // One flat lead does not fail the whole recording.
    EXPECT_EQ(report.recordings[0].code, 0);
    const std::string table2 = folder.Read("disk/result_2.csv");
    EXPECT_NE(table2.find("\r\n,V3,,,,,,,,,,\r\n"), std::string::npos) << table2;
    // Guards against passing by blanking every row: the neighbouring lead must have a first value.
    EXPECT_EQ(table2.find("\r\n,V4,,"), std::string::npos) << "V4 holds its values: " << table2;
}

} // namespace
