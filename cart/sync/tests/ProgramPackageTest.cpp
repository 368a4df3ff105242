/*
 * Tests the building and the installing of a program package, a gzip tar whose manifest lists
 * checksum, size and path of the files. The fixture lays out an old install and a tree with the
 * new program. A test gets its package from BuildProgramPackage, from libarchive with chosen
 * entries, or from tar blocks put together by hand, then runs InstallProgramPackage and looks at
 * the result and at the disk. A refused package must leave the install root as it was, which
 * ExpectOldProgram checks after a refusal.
 */
#include "cart/sync/ProgramPackage.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "cart/sync/tests/SyncTestSupport.h"

namespace fs = std::filesystem;
using namespace cartsync;

namespace {

// One archive member, handed to libarchive without any check of its name or link target. A link or
// folder leaves data empty. The target in link makes a symlink when it is not empty, unless
// hardlink is set.
struct RawEntry {
    RawEntry(std::string name_, mode_t type_, std::string data_ = {}, std::string link_ = {}, bool hardlink_ = false)
        : name(std::move(name_)), type(type_), data(std::move(data_)), link(std::move(link_)), hardlink(hardlink_)
    {}
    std::string name;
    mode_t type;
    std::string data;
    std::string link; // symlink or hardlink target
    bool hardlink;
};

// Writes a gzip tar with exactly the entries given, so a test can make the
// package a hostile sender would.
void WriteRawPackage(const std::string& path, const std::vector<RawEntry>& entries)
{
    // The deleter frees the writer also when an ASSERT below returns early.
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    archive_write_add_filter_gzip(writer.get());
    archive_write_set_format_pax_restricted(writer.get());
    ASSERT_EQ(archive_write_open_filename(writer.get(), path.c_str()), ARCHIVE_OK);
    for (const RawEntry& e : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), e.name.c_str());
        archive_entry_set_filetype(entry.get(), e.type);
        archive_entry_set_perm(entry.get(), 0644);
        // The flag is asked first because both kinds of link keep their target in the same field.
        if (e.hardlink)
            archive_entry_set_hardlink(entry.get(), e.link.c_str());
        else if (!e.link.empty())
            archive_entry_set_symlink(entry.get(), e.link.c_str());
        // The size stands in the tar header, so it must be set before the header is written.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.data.size()));
        ASSERT_EQ(archive_write_header(writer.get(), entry.get()), ARCHIVE_OK);
        if (!e.data.empty())
            archive_write_data(writer.get(), e.data.data(), e.data.size());
    }
    // Closing writes the end of the archive and flushes the gzip stream, so the file is complete
    // when the install reads it.
    archive_write_close(writer.get());
}

// A ustar header block for a plain file of the given size (octal fields, the
// checksum over the block with its own field as blanks).
std::string TarHeader(const std::string& name, uint64_t size)
{
    // Starts as NULs, so fields not set below stay empty and a short name is already terminated.
    std::string block(512, '\0');
    auto field = [&](size_t at, const std::string& text) { block.replace(at, text.size(), text); };
    // Fills digits from the right, three bits at a time, and keeps leading zeros: 0644 with 7
    // digits gives "0000644". Bits that do not fit the digits are dropped. The 3 GiB used below is
    // 30000000000 in octal, which just fits the 11 digits of the size field.
    auto octal = [](uint64_t value, size_t digits) {
        std::string text(digits, '0');
        for (size_t i = digits; i-- > 0 && value;) {
            text[i] = static_cast<char>('0' + (value & 7));
            value >>= 3;
        }
        return text;
    };
    field(0, name);
    field(100, octal(0644, 7));
    field(108, octal(0, 7));
    field(116, octal(0, 7));
    field(124, octal(size, 11));
    field(136, octal(0, 11));
    block[156] = '0';
    // The length of 6 takes in the literal's closing NUL, which is part of the ustar magic.
    field(257, std::string("ustar", 6));
    field(263, "00");
    // Must come after all other fields and before the sum, since the checksum counts its own 8
    // bytes as blanks.
    block.replace(148, 8, 8, ' ');
    unsigned sum = 0;
    // Read as unsigned char, so a byte above 127 adds to the sum instead of lowering it. The
    // largest possible sum, 512 * 255 = 130560, is 377000 in octal and fits six digits.
    for (unsigned char c : block)
        sum += c;
    field(148, octal(sum, 6) + std::string(1, '\0') + " ");
    return block;
}

// Writes bytes gzip-compressed to path.
void WriteGzip(const std::string& path, const std::string& bytes)
{
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // gzwrite returns the count of uncompressed bytes taken, or 0 on an error, so it compares with
    // the input size.
    EXPECT_EQ(gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    gzclose(out);
}

// Fills data with NULs to a whole number of 512-byte tar blocks. 11 bytes get 501 more; the outer
// remainder makes a length of exactly 512 get none instead of a whole extra block.
std::string Padded(const std::string& data)
{
    return data + std::string((512 - data.size() % 512) % 512, '\0');
}

// Gives one manifest line: checksum, size and path with single blanks between, closed by a
// newline. The data goes through a scratch file because FileSha256Hex takes a path; the process id
// in its name keeps test processes running side by side apart.
std::string ManifestLine(const std::string& data, const std::string& path)
{
    std::string scratch = fs::temp_directory_path() / ("cartsync-sha-" + std::to_string(::getpid()));
    // The unnamed stream closes at the end of this statement, so the data is in the file before it
    // is hashed.
    std::ofstream(scratch, std::ios::binary) << data;
    std::string line = FileSha256Hex(scratch) + " " + std::to_string(data.size()) + " " + path + "\n";
    fs::remove(scratch);
    return line;
}

// Gives each test a fresh root with two folders: install, which the package is installed into, and
// tree, which BuildProgramPackage packs.
class ProgramPackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = synctest::FreshFolder("package");
        install = root + "/opt";
        fs::create_directories(install + "/tavroa/archive");
        synctest::WriteText(install + "/tavroa/tavroa", "old program");
        // The settings and the case file are not in the tree, so they show whether an install
        // leaves files alone that the package does not bring.
        synctest::WriteText(install + "/tavroa/settings.ini", "[SETTINGS]\nlanguage=English\n");
        synctest::WriteText(install + "/tavroa/archive/20240101120000.ecg", "case data");
        tree = root + "/tree";
        // The language folder is only in the tree; finding it under install means that something
        // was installed.
        fs::create_directories(tree + "/tavroa/language");
        synctest::WriteText(tree + "/tavroa/tavroa", "new program");
        fs::permissions(tree + "/tavroa/tavroa", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                     fs::perms::others_read | fs::perms::others_exec);
        synctest::WriteText(tree + "/tavroa/language/English.ini", "[STRING]\nOK=OK\n");
    }

    // The install root must be exactly as SetUp left it.
    void ExpectOldProgram()
    {
        EXPECT_EQ(synctest::ReadText(install + "/tavroa/tavroa"), "old program");
        EXPECT_FALSE(fs::exists(install + "/tavroa/language"));
        EXPECT_FALSE(fs::exists(install + "/.tavroa-update-staging"));
        // This lies beside the install root, where a name that climbs one level out of it would
        // land.
        EXPECT_FALSE(fs::exists(root + "/escaped"));
        // Walks all subfolders, since a set-aside old file would lie next to the file it belongs
        // to.
        for (auto& entry : fs::recursive_directory_iterator(install))
            EXPECT_EQ(entry.path().string().find(".update-old"), std::string::npos) << entry.path();
    }

    std::string root, install, tree;
};

TEST_F(ProgramPackageTest, GoodPackageReplacesTheProgramAndKeepsTheRest)
{
    const std::string package = root + "/TAVROA_UPDATE";
    ASSERT_TRUE(BuildProgramPackage(tree, package));
    std::vector<int> percents;
    PackageResult result =
        InstallProgramPackage(package, install, [&](PackageStage, int percent) { percents.push_back(percent); });
    ASSERT_TRUE(result.Ok()) << PackageErrorText(result.error) << " " << result.detail;
    // The program and English.ini; folders are not counted.
    EXPECT_EQ(result.filesInstalled, 2);
    EXPECT_EQ(synctest::ReadText(install + "/tavroa/tavroa"), "new program");
    EXPECT_EQ(synctest::ReadText(install + "/tavroa/language/English.ini"), "[STRING]\nOK=OK\n");
    EXPECT_EQ(synctest::ReadText(install + "/tavroa/settings.ini"), "[SETTINGS]\nlanguage=English\n");
    EXPECT_EQ(synctest::ReadText(install + "/tavroa/archive/20240101120000.ecg"), "case data");
    struct stat st {};
    ASSERT_EQ(::stat((install + "/tavroa/tavroa").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions, with the set-id and sticky
    // bits. The program must stay executable, while the language file below must not become so.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((install + "/tavroa/language/English.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_FALSE(fs::exists(install + "/.tavroa-update-staging"));
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    // Equal neighbours pass, so a percentage may repeat but must not fall, not even when the stage
    // changes.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

TEST_F(ProgramPackageTest, CutPackageChangesNothing)
{
    const std::string package = root + "/TAVROA_UPDATE";
    // Incompressible content, so the cut falls inside the file data.
    std::string noise;
    // A fixed seed gives the same bytes on each run. The top byte is taken because the low bits of
    // such a generator repeat after a short period.
    uint32_t x = 12345;
    for (int i = 0; i < 200000; ++i) {
        x = x * 1103515245u + 12345u;
        noise += static_cast<char>(x >> 24);
    }
    synctest::WriteText(tree + "/tavroa/tavroa", noise);
    ASSERT_TRUE(BuildProgramPackage(tree, package));
    const auto size = fs::file_size(package);
    // Ten bytes short, half, and only the first 100 bytes. The error may differ with the place of
    // the cut, so only a failure is asked for.
    for (uintmax_t cut : {size - 10, size / 2, uintmax_t {100}}) {
        // Copied anew each round, because the resize shortens the copy and the next cut is
        // measured from the whole package.
        fs::copy_file(package, root + "/cut", fs::copy_options::overwrite_existing);
        fs::resize_file(root + "/cut", cut);
        PackageResult result = InstallProgramPackage(root + "/cut", install);
        EXPECT_FALSE(result.Ok()) << cut;
        ExpectOldProgram();
    }
}

TEST_F(ProgramPackageTest, HostilePackagesChangeNothing)
{
    const std::string good = "new program";
    // Manifest paths leave out the top folder: "tavroa/tavroa" lists the member
    // "TAVROA/tavroa/tavroa".
    const std::string manifest = std::string(kPackageManifestHeader) + "\n" + ManifestLine(good, "tavroa/tavroa");
    // With the manifest first, these three entries form the regular package; each case below adds,
    // drops, replaces or reorders something.
    const RawEntry top {"TAVROA/", AE_IFDIR};
    const RawEntry program {"TAVROA/tavroa/tavroa", AE_IFREG, good};
    const RawEntry man {kPackageManifestName, AE_IFREG, manifest};
    struct Case {
        const char* what;
        std::vector<RawEntry> entries;
        PackageError expected;
    };
    // Where the bad member follows the program, a good file has already been read and still must
    // not be installed. "new progrAm" has the listed 11 bytes, so only the checksum can tell it
    // apart, while "new program!" has 12.
    const std::vector<Case> cases = {
        {"dot-dot name", {man, top, program, {"TAVROA/../escaped", AE_IFREG, "x"}}, PackageError::UnsafeName},
        {"dot-dot inside",
         {man, top, {"TAVROA/tavroa/../../../escaped", AE_IFREG, "x"}, program},
         PackageError::UnsafeName},
        {"absolute name", {man, top, program, {"/tmp/escaped", AE_IFREG, "x"}}, PackageError::UnsafeName},
        {"outside the top folder", {man, top, program, {"escaped", AE_IFREG, "x"}}, PackageError::UnsafeName},
        {"symlink out",
         {man, top, {"TAVROA/tavroa/link", AE_IFLNK, "", "/etc"}, program},
         PackageError::UnsupportedEntry},
        {"hard link",
         {man, top, program, {"TAVROA/tavroa/hard", AE_IFREG, "", "TAVROA/tavroa/tavroa", true}},
         PackageError::UnsupportedEntry},
        {"bad checksum", {man, top, {"TAVROA/tavroa/tavroa", AE_IFREG, "new progrAm"}}, PackageError::ChecksumMismatch},
        {"size other than listed",
         {man, top, {"TAVROA/tavroa/tavroa", AE_IFREG, "new program!"}},
         PackageError::ChecksumMismatch},
        {"no manifest", {top, program}, PackageError::NoManifest},
        {"manifest after a file", {top, program, man}, PackageError::NoManifest},
        {"unlisted file", {man, top, program, {"TAVROA/tavroa/extra", AE_IFREG, "x"}}, PackageError::UnlistedFile},
        {"listed file missing",
         {{kPackageManifestName, AE_IFREG, manifest + ManifestLine("y", "tavroa/other")}, top, program},
         PackageError::MissingFile},
        {"manifest path with dot-dot",
         {{kPackageManifestName, AE_IFREG, manifest + ManifestLine("y", "../x")}, top, program},
         PackageError::BadManifest},
    };
    // The cases share one install root, so the check at the end of each round also guards the
    // start of the next.
    for (const Case& c : cases) {
        const std::string package = root + "/hostile.tgz";
        WriteRawPackage(package, c.entries);
        PackageResult result = InstallProgramPackage(package, install);
        EXPECT_EQ(result.error, c.expected) << c.what << ": " << PackageErrorText(result.error) << " " << result.detail;
        ExpectOldProgram();
    }
}

// A member the manifest does not list, or lists smaller, is refused from its
// header: the package below is cut 1 MiB into a member that claims 3 GiB,
// so a refusal that came only after writing would say "damaged".
TEST_F(ProgramPackageTest, HugeMemberIsRefusedBeforeItsDataIsWritten)
{
    const std::string good = "new program";
    const std::string manifest = std::string(kPackageManifestHeader) + "\n" + ManifestLine(good, "tavroa/tavroa");
    const uint64_t huge = uint64_t(3) << 30;
    struct Case {
        const char* member;
        PackageError expected;
    };
    for (const Case& c : {Case {"TAVROA/tavroa/huge", PackageError::UnlistedFile},
                          Case {"TAVROA/tavroa/tavroa", PackageError::ChecksumMismatch}}) {
        // Joined by hand because libarchive's tar writer would fill a member with zeros up to its
        // declared size. The manifest is padded so that the next header starts on a block
        // boundary.
        const std::string stream = TarHeader(kPackageManifestName, manifest.size()) + Padded(manifest) +
                                   TarHeader(c.member, huge) + std::string(1 << 20, '\0');
        const std::string package = root + "/huge.tgz";
        WriteGzip(package, stream);
        PackageResult result = InstallProgramPackage(package, install);
        EXPECT_EQ(result.error, c.expected)
            << c.member << ": " << PackageErrorText(result.error) << " " << result.detail;
        ExpectOldProgram();
    }
}

TEST_F(ProgramPackageTest, MissingOrForeignFileIsRefused)
{
    // A file that cannot be opened and one that opens but is no archive give different errors.
    EXPECT_EQ(InstallProgramPackage(root + "/none", install).error, PackageError::Unreadable);
    synctest::WriteText(root + "/plain", "not an archive at all");
    EXPECT_EQ(InstallProgramPackage(root + "/plain", install).error, PackageError::Damaged);
    ExpectOldProgram();
}

TEST_F(ProgramPackageTest, FolderInPlaceOfAFileRollsTheSwapBack)
{
    // The package's second file meets a folder of that name: the first
    // file, already swapped, must go back.
    synctest::WriteText(tree + "/tavroa/zz", "file");
    // The file zz cannot take the place of a folder, which makes the swap fail partway.
    fs::create_directories(install + "/tavroa/zz");
    const std::string package = root + "/TAVROA_UPDATE";
    ASSERT_TRUE(BuildProgramPackage(tree, package));
    PackageResult result = InstallProgramPackage(package, install);
    EXPECT_EQ(result.error, PackageError::SwapFailed);
    EXPECT_EQ(synctest::ReadText(install + "/tavroa/tavroa"), "old program");
    // Only the file is looked for, not the language folder around it.
    EXPECT_FALSE(fs::exists(install + "/tavroa/language/English.ini"));
    EXPECT_FALSE(fs::exists(install + "/tavroa/tavroa.update-old"));
}

} // namespace
