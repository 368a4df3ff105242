#include "workstation/core/ArchiveUtils.h"
#include "workstation/core/CLanguage.h"

#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sys/stat.h>
#include <zip.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> EntryNames(const std::string& archivePath)
{
    std::vector<std::string> names;
    int code = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &code);
    if (!archive)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    zip_discard(archive);
    return names;
}

std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ArchiveUtils, PackAndUnpackCaseFiles)
{
    TempFolder dir;
    fs::create_directories(dir / "case");
    std::string big(200000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) >> 3);
    TempFolder::WriteFile(dir / "case/ecg.kdx", big);
    TempFolder::WriteFile(dir / "case/pmsW.kdx", "");
    const std::string archive = dir / "backup.zip";
    // A missing file is passed over; names lose their folders.
    ASSERT_TRUE(ZipFiles({dir / "case/vcg.kdx", dir / "case/ecg.kdx", dir / "case/pmsW.kdx"}, archive));
    EXPECT_EQ(EntryNames(archive), (std::vector<std::string> {"ecg.kdx", "pmsW.kdx"}));

    fs::create_directories(dir / "restored");
    TempFolder::WriteFile(dir / "restored/ecg.kdx", "older copy is replaced");
    std::string error;
    ASSERT_TRUE(UnzipToFolder(archive, dir / "restored", &error)) << error;
    EXPECT_EQ(TempFolder::ReadFile(dir / "restored/ecg.kdx"), big);
    EXPECT_TRUE(fs::exists(dir / "restored/pmsW.kdx"));
    EXPECT_EQ(fs::file_size(dir / "restored/pmsW.kdx"), 0u);
    EXPECT_EQ(FolderNames(dir / "restored"), (std::vector<std::string> {"ecg.kdx", "pmsW.kdx"}));
}

TEST(ArchiveUtils, PackingFailuresLeaveNoBrokenArchive)
{
    TempFolder dir;
    TempFolder::WriteFile(dir / "a.kdx", "a");
    fs::create_directories(dir / "other");
    TempFolder::WriteFile(dir / "other/a.kdx", "same name");
    const std::string archive = dir / "out.zip";
    TempFolder::WriteFile(archive, "previous archive");
    EXPECT_FALSE(ZipFiles({dir / "a.kdx", dir / "other/a.kdx"}, archive)); // two entries one name
    EXPECT_FALSE(ZipFiles({dir / "a.kdx", dir / "other"}, archive));       // not a file
    EXPECT_EQ(TempFolder::ReadFile(archive), "previous archive");
    EXPECT_FALSE(ZipFiles({dir / "a.kdx"}, dir / "no/such/folder/out.zip"));

    // Nothing to pack still gives a valid, empty archive.
    const std::string empty = dir / "empty.zip";
    ASSERT_TRUE(ZipFiles({dir / "missing.kdx"}, empty));
    EXPECT_TRUE(EntryNames(empty).empty());
    fs::create_directories(dir / "unpacked");
    EXPECT_TRUE(UnzipToFolder(empty, dir / "unpacked"));
}

// Archives whose entry names lead out of the target folder ("zip slip"):
// unpacking them once wrote files anywhere the program could write.
TEST(ArchiveUtils, EntryNamesLeavingTheFolderAreRefused)
{
    for (const char* fixture : {"zipslip_parent.zip", "zipslip_absolute.zip", "zipslip_backslash.zip"}) {
        TempFolder dir;
        fs::create_directories(dir / "case/sub");
        std::string error;
        EXPECT_FALSE(UnzipToFolder(std::string(TEST_DATA_DIR) + "/" + fixture, dir / "case/sub", &error)) << fixture;
        EXPECT_NE(error.find("refused"), std::string::npos) << error;
        // Nothing at all is written, not even the harmless first entry.
        EXPECT_TRUE(FolderNames(dir / "case/sub").empty()) << fixture;
        EXPECT_EQ(FolderNames(dir / "case"), std::vector<std::string> {"sub"}) << fixture;
        EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string> {"case"}) << fixture;
    }
    EXPECT_FALSE(fs::exists("/tmp/corvella-zipslip-absolute.kdx"));
}

// A damaged entry must not appear as a file: its data failed the CRC check.
// The intact entry before it is not left behind either.
TEST(ArchiveUtils, DamagedEntryIsNotWritten)
{
    TempFolder dir;
    std::string error;
    EXPECT_FALSE(UnzipToFolder(std::string(TEST_DATA_DIR) + "/crc_damaged.zip", dir.Path(), &error));
    EXPECT_NE(error.find("bad.kdx"), std::string::npos) << error;
    EXPECT_TRUE(FolderNames(dir.Path()).empty());

    TempFolder::WriteFile(dir / "notzip.zip", "this is not an archive");
    EXPECT_FALSE(UnzipToFolder(dir / "notzip.zip", dir.Path(), &error));
    EXPECT_FALSE(UnzipToFolder(dir / "missing.zip", dir.Path(), &error));
    // A target folder that does not exist fails the entry.
    EXPECT_FALSE(UnzipToFolder(std::string(TEST_DATA_DIR) + "/crc_damaged.zip", dir / "none", &error));
}

TEST(ArchiveUtils, OutputLimitFollowsTheArchiveSize)
{
    constexpr std::uint64_t MiB = std::uint64_t {1} << 20;
    EXPECT_EQ(UnzipOutputLimit(0), kUnzipRatioAllowance);
    EXPECT_EQ(UnzipOutputLimit(kUnzipRatioAllowance / kUnzipRatioLimit), kUnzipRatioAllowance);
    EXPECT_EQ(UnzipOutputLimit(MiB), MiB * kUnzipRatioLimit);
    EXPECT_EQ(UnzipOutputLimit(kUnzipOutputLimit / kUnzipRatioLimit + 1), kUnzipOutputLimit);
    EXPECT_EQ(UnzipOutputLimit(UINT64_MAX), kUnzipOutputLimit);
}

// A small archive of zeros once unpacked to a gigabyte and reported success.
// Past the ratio it is refused, and neither its first, harmless entry nor a
// temporary stays; the file it would have replaced keeps its contents.
TEST(ArchiveUtils, ArchiveUnpackingPastItsLimitIsRefusedAndLeavesNothing)
{
    TempFolder dir;
    const std::string archivePath = dir / "bomb.zip";
    const std::string small = "a small first entry";
    const std::string zeros(static_cast<size_t>(kUnzipRatioAllowance) + 1, '\0');
    {
        int code = 0;
        zip_t* archive = zip_open(archivePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(archive, nullptr);
        for (const auto& [name, data] : {std::pair {"pmsW.kdx", &small}, std::pair {"ecg.kdx", &zeros}}) {
            zip_source_t* source = zip_source_buffer(archive, data->data(), data->size(), 0);
            ASSERT_NE(source, nullptr);
            ASSERT_GE(zip_file_add(archive, name, source, 0), 0);
        }
        ASSERT_EQ(zip_close(archive), 0);
    }
    ASSERT_LT(fs::file_size(archivePath) * kUnzipRatioLimit, kUnzipRatioAllowance);

    fs::create_directories(dir / "case");
    TempFolder::WriteFile(dir / "case/ecg.kdx", "kept");
    std::string error;
    EXPECT_FALSE(UnzipToFolder(archivePath, dir / "case", &error));
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
    EXPECT_EQ(FolderNames(dir / "case"), std::vector<std::string> {"ecg.kdx"});
    EXPECT_EQ(TempFolder::ReadFile(dir / "case/ecg.kdx"), "kept");
}

// An archive path that names a FIFO once blocked the unpacking in open().
// An archive holding both "ecg.kdx" and "ECG.KDX" was unpacked as two
// files: which one a case-blind reader, or the case once copied to such a
// disk, would take was left to chance. Names that differ only in letter
// case are two copies of one file, refused in packing and in unpacking.
TEST(ArchiveUtils, NamesDifferingOnlyInCaseAreTwoCopies)
{
    TempFolder dir;
    const std::string archive = dir / "cases.zip";
    {
        int code = 0;
        zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(zip, nullptr);
        static const char lower[] = "the recording", upper[] = "another recording";
        ASSERT_GE(zip_file_add(zip, "ecg.kdx", zip_source_buffer(zip, lower, sizeof lower - 1, 0), 0), 0);
        ASSERT_GE(zip_file_add(zip, "pmsW.kdx", zip_source_buffer(zip, lower, sizeof lower - 1, 0), 0), 0);
        ASSERT_GE(zip_file_add(zip, "ECG.KDX", zip_source_buffer(zip, upper, sizeof upper - 1, 0), 0), 0);
        ASSERT_EQ(zip_close(zip), 0);
    }
    fs::create_directories(dir / "case");
    std::string error;
    EXPECT_FALSE(UnzipToFolder(archive, dir / "case", &error));
    EXPECT_NE(error.find("ECG.KDX"), std::string::npos) << error;
    EXPECT_TRUE(FolderNames(dir / "case").empty());

    TempFolder::WriteFile(dir / "case/ecg.kdx", "one");
    TempFolder::WriteFile(dir / "case/Ecg.Kdx", "two");
    TempFolder::WriteFile(dir / "case/pmsW.kdx", "marks");
    const std::string packed = dir / "packed.zip";
    EXPECT_FALSE(ZipFiles({dir / "case/ecg.kdx", dir / "case/pmsW.kdx", dir / "case/Ecg.Kdx"}, packed));
    EXPECT_FALSE(fs::exists(packed));
    // Without the second copy the files pack and unpack.
    ASSERT_TRUE(ZipFiles({dir / "case/ecg.kdx", dir / "case/pmsW.kdx"}, packed));
    fs::create_directories(dir / "restored");
    ASSERT_TRUE(UnzipToFolder(packed, dir / "restored", &error)) << error;
    EXPECT_EQ(FolderNames(dir / "restored"), (std::vector<std::string> {"ecg.kdx", "pmsW.kdx"}));
}

TEST(ArchiveUtils, ArchiveThatIsNoRegularFileIsRefused)
{
    TempFolder dir;
    ASSERT_EQ(::mkfifo((dir / "fifo.zip").c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(UnzipToFolder(dir / "fifo.zip", dir.Path(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(UnzipToFolder("/dev/zero", dir.Path(), &error));
}

} // namespace

// A restore refused in Chinese named its reason in English under the
// Chinese heading: the reason comes from the interface's language table.
TEST(ArchiveUtils, AnEntrysRefusalIsInTheInterfacesLanguage)
{
    TempFolder dir;
    const std::string archive = dir / "twice.zip";
    {
        int code = 0;
        zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(zip, nullptr);
        static const char bytes[] = "the recording";
        ASSERT_GE(zip_file_add(zip, "ecg.kdx", zip_source_buffer(zip, bytes, sizeof bytes - 1, 0), 0), 0);
        ASSERT_GE(zip_file_add(zip, "ECG.KDX", zip_source_buffer(zip, bytes, sizeof bytes - 1, 0), 0), 0);
        ASSERT_EQ(zip_close(zip), 0);
    }
    const std::string savedDir = g_languageDir;
    g_languageDir = std::string(SOURCE_ROOT_DIR) + "/resources/Language";
    const struct {
        const char* language;
        const char* reason;
        const char* foreign;
    } rows[] = {
        {"English", "refused entry \"ECG.KDX\" (given twice, by another path or in another letter case) in ", "重复"},
        {"Chinese", "拒绝条目“ECG.KDX”（重复出现：路径不同或字母大小写不同） in ", "given twice"},
        // No language loaded: the English words.
        {"", "refused entry \"ECG.KDX\" (given twice, by another path or in another letter case) in ", "重复"},
    };
    for (const auto& row : rows) {
        g_language.Load(row.language);
        fs::create_directories(dir / "case");
        std::string error;
        EXPECT_FALSE(UnzipToFolder(archive, dir / "case", &error));
        EXPECT_EQ(error, row.reason + archive) << row.language;
        EXPECT_EQ(error.find(row.foreign), std::string::npos) << row.language;
    }
    g_languageDir = savedDir;
    g_language.Load("");
}
