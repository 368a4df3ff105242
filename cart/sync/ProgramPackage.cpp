/*
 * Builds, checks and installs program packages, which are gzip-compressed tar archives led by a
 * manifest of sizes and SHA-256 digests. An install runs in one direction: Unpack writes the
 * listed files into a staging folder, CheckAgainstManifest reads them back from disk and compares
 * them, and SwapIn renames them into the install root. A Staged object carries what was unpacked
 * from step to step, and a PackageResult takes the error that stops the run. Verifying uses the
 * same path but ends before the swap. BuildProgramPackage writes the same format, so a change to
 * names, entry order or manifest lines must be made on both sides.
 */
#include "cart/sync/ProgramPackage.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace cartsync {

namespace {

// Name of the folder made directly under the install root or the scratch folder. It is fixed, and
// StageAndCheck begins by deleting it, so two runs over the same folder must not overlap.
constexpr const char* kStagingName = ".tavroa-update-staging";
// Appended to the full target path, so the old copy stays in its own folder and moving it aside or
// back is a plain rename.
constexpr const char* kOldSuffix = ".update-old";
// Upper bound of the manifest in bytes (4194304). The manifest is held in memory as one string, so
// this bounds what a package can make Unpack allocate for it.
constexpr int64_t kManifestLimit = 4 * 1024 * 1024;

// One manifest line without its path, which is the key of the map that holds it. The size is
// signed 64-bit so it compares directly with the sizes libarchive reports.
struct ManifestEntry {
    std::string sha256;
    int64_t size = 0;
};

// Filled by Unpack and only read afterwards. The keys of files and listed have the same normalised
// form, since both pass through SplitSafeName and Join, so a lookup from one to the other is a
// plain string match.
struct Staged {
    std::map<std::string, bool> files; // path below the top folder -> executable
    std::vector<std::string> folders;  // below the top folder, in archive order
    std::map<std::string, ManifestEntry> listed;
    // Kept apart from listed, because a manifest with only its header line is accepted and leaves
    // that map empty.
    bool haveManifest = false;
};

// An empty callback is allowed and means that nobody listens. The clamp keeps the promised range
// of 0 to 100 even if a caller's arithmetic goes past it.
void Report(const PackageProgress& progress, PackageStage stage, int percent)
{
    if (progress)
        progress(stage, std::clamp(percent, 0, 100));
}

// A name from the archive split into its components; false when it is
// absolute, holds "..", a NUL or control character, or is empty.
bool SplitSafeName(std::string name, std::vector<std::string>& parts)
{
    parts.clear();
    if (name.empty() || name[0] == '/')
        return false;
    // The unsigned type matters: bytes from 0x80 up, as in UTF-8 names, would be negative in a
    // signed char and be refused as control characters. The backslash is refused too, so '/' is
    // the only separator.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '\\')
            return false;
    std::stringstream stream(name);
    std::string part;
    while (std::getline(stream, part, '/')) {
        // Empty and "." components are dropped, so "./TAVROA//a/./b" and "TAVROA/a/b" both give
        // TAVROA, a, b. Without this, one file could appear under two spellings and escape the
        // duplicate checks.
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return false;
        parts.push_back(part);
    }
    // A name such as "./" leaves no component and is refused, so callers may use parts[0] after a
    // true result.
    return !parts.empty();
}

// Joins the components from index from onwards with '/'. With TAVROA, a, b and from = 1 the result
// is "a/b"; when from is past the end it is empty.
std::string Join(const std::vector<std::string>& parts, size_t from)
{
    std::string out;
    for (size_t i = from; i < parts.size(); ++i) {
        if (!out.empty())
            out += '/';
        out += parts[i];
    }
    return out;
}

// Incremental SHA-256 over OpenSSL. The first failing call clears m_ok for good and Hex then
// returns an empty string, so callers need one check at the end instead of one for each block.
class Sha256 {
public:
    Sha256() : m_context(EVP_MD_CTX_new()) { m_ok = m_context && EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr); }
    ~Sha256() { EVP_MD_CTX_free(m_context); }
    // The object owns its context; a copy would free the same one twice.
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void Add(const void* data, size_t length) { m_ok = m_ok && EVP_DigestUpdate(m_context, data, length); }
    // Finishes the digest, so call it once, after the last Add. The 32 bytes become 64 lower-case
    // digits, the form the manifest uses.
    std::string Hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        if (!m_ok || !EVP_DigestFinal_ex(m_context, digest, &length))
            return {};
        static const char* digits = "0123456789abcdef";
        std::string out;
        for (unsigned i = 0; i < length; ++i) {
            // High half first: the byte 0xAF gives "a" and then "f".
            out += digits[digest[i] >> 4];
            out += digits[digest[i] & 15];
        }
        return out;
    }

private:
    EVP_MD_CTX* m_context;
    bool m_ok = false;
};

// Reads the manifest text into entries, keyed by normalised path. On failure detail holds "header"
// or the offending line, and entries may already hold the lines before it, so the caller must give
// up the package.
bool ParseManifest(const std::string& text, std::map<std::string, ManifestEntry>& entries, std::string& detail)
{
    std::stringstream stream(text);
    std::string line;
    // The match is exact, so a header that ends in CR LF keeps its CR and is refused.
    if (!std::getline(stream, line) || line != kPackageManifestHeader) {
        detail = "header";
        return false;
    }
    while (std::getline(stream, line)) {
        if (line.empty())
            continue;
        // Set before the line is examined, so each return below already has its detail.
        detail = line;
        // Only the first two spaces separate fields; whatever follows the second is the path.
        // "<digest> 12 my file" thus gives the size 12 and the path "my file".
        size_t first = line.find(' ');
        size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second == std::string::npos)
            return false;
        ManifestEntry entry;
        entry.sha256 = line.substr(0, first);
        std::string size = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        // Upper-case hex is refused because digests are later compared as strings. At most 15
        // digits are taken for the size, so the value always fits in 64 bits and stoll cannot
        // throw; a sign or a blank is refused as well.
        if (entry.sha256.size() != 64 || entry.sha256.find_first_not_of("0123456789abcdef") != std::string::npos ||
            size.empty() || size.size() > 15 || size.find_first_not_of("0123456789") != std::string::npos)
            return false;
        entry.size = std::stoll(size);
        std::vector<std::string> parts;
        if (!SplitSafeName(path, parts))
            return false;
        // emplace leaves an existing key alone and says so, which catches two spellings of one
        // path too, such as "a/b" and "a//b".
        if (!entries.emplace(Join(parts, 0), entry).second)
            return false; // listed twice
    }
    detail.clear();
    return true;
}

// Writes the entry's data into a new file of the staging folder. The file is
// created exclusively and never through a link, so nothing outside the
// staging folder can be reached.
bool WriteEntry(archive* reader, const std::string& path, mode_t mode, int64_t listedSize, PackageResult& result)
{
    // On a failure further down the partly written file stays behind; the callers of StageAndCheck
    // remove the whole staging folder.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        result.error = PackageError::StagingFailed;
        result.detail = path;
        return false;
    }
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    la_int64_t written = 0;
    bool ok = true;
    for (;;) {
        // Each block comes with its own offset in the file, which is what lets gaps be recognised
        // below.
        int r = archive_read_data_block(reader, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            result.error = PackageError::Damaged;
            result.detail = archive_error_string(reader) ? archive_error_string(reader) : path;
            ok = false;
            break;
        }
        // Never more than the manifest lets in, whatever the entry claims.
        if (offset < 0 || offset > listedSize || static_cast<int64_t>(size) > listedSize - offset) {
            // The offset is tested first, so the subtraction cannot go negative and no sum can
            // overflow. With a listed size of 100, a block of 20 bytes at offset 90 is refused,
            // because only 10 are left.
            result.error = PackageError::ChecksumMismatch;
            result.detail = path;
            ok = false;
            break;
        }
        // Sparse entries arrive with gaps; the gap is zeros.
        if (offset > written) {
            // The file is new, so the bytes skipped by the seek read back as zeros once something
            // is written after them or the length is set.
            if (::lseek(fd, offset, SEEK_SET) < 0) {
                result.error = PackageError::StagingFailed;
                ok = false;
                break;
            }
            written = offset;
        }
        const char* bytes = static_cast<const char*>(block);
        size_t left = size;
        while (left > 0) {
            // A write may take only part of the block, so the loop goes on with the rest. An
            // interrupted call is repeated; a return of 0 counts as a failure, or the loop might
            // never end.
            ssize_t n = ::write(fd, bytes, left);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                result.error = PackageError::StagingFailed;
                result.detail = path;
                ok = false;
                break;
            }
            bytes += n;
            left -= static_cast<size_t>(n);
        }
        // The break above leaves only the inner loop; this one ends the block loop.
        if (!ok)
            break;
        written += static_cast<la_int64_t>(size);
    }
    // A seek does not lengthen a file. If the last block is empty and lies beyond the data, this
    // call is what gives the file its full length.
    if (ok && ::ftruncate(fd, written) != 0) {
        result.error = PackageError::StagingFailed;
        ok = false;
    }
    // The data reaches the disk before SwapIn renames the file over the program, so a power loss
    // after the swap does not leave the new name with unwritten contents.
    if (ok && ::fsync(fd) != 0) {
        result.error = PackageError::StagingFailed;
        ok = false;
    }
    // The descriptor is closed on every path, but a close error is reported only when nothing
    // failed earlier, so the first error is kept.
    if (::close(fd) != 0 && ok) {
        result.error = PackageError::StagingFailed;
        ok = false;
    }
    return ok;
}

// Unpacks the package into staging (an empty folder). Progress runs from 0
// to 60 by the package bytes read.
bool Unpack(const std::string& packagePath, const std::string& staging, Staged& staged, PackageResult& result,
            const PackageProgress& progress)
{
    std::error_code ec;
    // Needed for the percentage, and it also tells a file that cannot be reached (Unreadable) from
    // one that opens badly as an archive (Damaged).
    const auto packageSize = fs::file_size(packagePath, ec);
    // The unique_ptr frees the reader on each of the many early returns below.
    std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (ec || archive_read_open_filename(reader.get(), packagePath.c_str(), 64 * 1024) != ARCHIVE_OK) {
        result.error = ec ? PackageError::Unreadable : PackageError::Damaged;
        result.detail = packagePath;
        return false;
    }
    if (ec || packageSize == 0) {
        result.error = PackageError::Damaged;
        return false;
    }
    const std::string top = kPackageTopFolder;
    archive_entry* entry = nullptr;
    for (;;) {
        int r = archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        // A warning still delivers a usable entry and is let through; other codes mean that the
        // archive cannot be followed further.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            result.error = PackageError::Damaged;
            const char* why = archive_error_string(reader.get());
            result.detail = why ? why : "";
            return false;
        }
        const char* rawName = archive_entry_pathname(entry);
        std::string name = rawName ? rawName : "";
        std::vector<std::string> parts;
        if (!SplitSafeName(name, parts)) {
            result.error = PackageError::UnsafeName;
            result.detail = name;
            return false;
        }
        const mode_t type = archive_entry_filetype(entry);
        // Hard links are asked for separately, because libarchive keeps them as a link name and
        // not as a file type of their own.
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) || (type != AE_IFREG && type != AE_IFDIR)) {
            result.error = PackageError::UnsupportedEntry;
            result.detail = name;
            return false;
        }
        // The manifest counts only as a plain file beside the top folder. The same name deeper in
        // the tree is an ordinary file and needs its own manifest line.
        if (parts.size() == 1 && parts[0] == kPackageManifestName && type == AE_IFREG) {
            // A second manifest is refused, otherwise it could add entries after files had been
            // checked against the first.
            if (staged.haveManifest || archive_entry_size(entry) > kManifestLimit) {
                result.error = PackageError::BadManifest;
                return false;
            }
            std::string text;
            char buffer[8192];
            la_ssize_t n;
            // The limit is applied again to the bytes really read. The loop stops once text has
            // passed it, so text never exceeds the limit by more than one buffer, and the size
            // check below then refuses it.
            while ((n = archive_read_data(reader.get(), buffer, sizeof buffer)) > 0 &&
                   text.size() <= static_cast<size_t>(kManifestLimit))
                text.append(buffer, static_cast<size_t>(n));
            if (n < 0) {
                result.error = PackageError::Damaged;
                return false;
            }
            if (text.size() > static_cast<size_t>(kManifestLimit) ||
                !ParseManifest(text, staged.listed, result.detail)) {
                result.error = PackageError::BadManifest;
                return false;
            }
            staged.haveManifest = true;
            continue;
        }
        if (parts[0] != top) {
            result.error = PackageError::UnsafeName;
            result.detail = name;
            return false;
        }
        // The entry for the top folder itself needs no work, as staging stands in for it. A plain
        // file of that name is refused.
        if (parts.size() == 1) {
            if (type != AE_IFDIR) {
                result.error = PackageError::UnsafeName;
                result.detail = name;
                return false;
            }
            continue;
        }
        const std::string relative = Join(parts, 1);
        // Parent folders are made as needed; none of them can be a link,
        // because only folders and plain files are ever created here.
        std::string path = staging;
        // Starts at 1 to leave out the top folder and stops before the last component. For TAVROA,
        // a, b, c it makes staging/a and staging/a/b, and the last name is added after the loop.
        for (size_t i = 1; i + 1 < parts.size(); ++i) {
            path += "/" + parts[i];
            if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
                result.error = PackageError::StagingFailed;
                result.detail = path;
                return false;
            }
            struct stat st {};
            // EEXIST alone does not say what is there. If the package had a file "a" and now
            // brings "a/b", this check refuses it.
            if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                result.error = PackageError::UnsafeName;
                result.detail = name;
                return false;
            }
        }
        path += "/" + parts.back();
        if (type == AE_IFDIR) {
            struct stat st {};
            // A folder entry may come after files inside it, whose parents were already made
            // above, so an existing folder is accepted; an existing file is not.
            if (::mkdir(path.c_str(), 0755) != 0 &&
                !(errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
                result.error = PackageError::StagingFailed;
                result.detail = name;
                return false;
            }
            staged.folders.push_back(relative);
            continue;
        }
        if (staged.files.count(relative)) {
            result.error = PackageError::UnsafeName; // a second entry of one name would overwrite the first
            result.detail = name;
            return false;
        }
        // A file is checked against the manifest before a byte of it is
        // written: the manifest comes first, names it and gives its size.
        if (!staged.haveManifest) {
            result.error = PackageError::NoManifest;
            result.detail = name;
            return false;
        }
        const auto listed = staged.listed.find(relative);
        if (listed == staged.listed.end()) {
            result.error = PackageError::UnlistedFile;
            result.detail = relative;
            return false;
        }
        // An entry without a stated size is refused as well. Comparing here saves writing a file
        // that is bound to fail.
        if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) != listed->second.size) {
            result.error = PackageError::ChecksumMismatch;
            result.detail = relative;
            return false;
        }
        // Any of the three execute bits counts, and the mode becomes 0755 or 0644. Other bits from
        // the archive, such as setuid, are not carried over.
        const bool executable = (archive_entry_perm(entry) & 0111) != 0;
        if (!WriteEntry(reader.get(), path, executable ? 0755 : 0644, listed->second.size, result)) {
            // Some failures in WriteEntry set only the error, so the entry's name is filled in
            // here.
            if (result.detail.empty())
                result.detail = name;
            return false;
        }
        staged.files[relative] = executable;
        // Filter index -1 gives the bytes taken from the package file itself, before
        // decompression, so they compare with packageSize: 3 MB read of 12 MB gives 3 * 60 / 12 =
        // 15 percent.
        const la_int64_t read = archive_filter_bytes(reader.get(), -1);
        Report(progress, PackageStage::Unpacking,
               static_cast<int>(static_cast<int64_t>(read) * 60 / static_cast<int64_t>(packageSize)));
    }
    if (archive_read_close(reader.get()) != ARCHIVE_OK) {
        result.error = PackageError::Damaged;
        return false;
    }
    return true;
}

// Looks from the manifest to the files; the other direction was settled in Unpack. The files are
// read again from staging, so the digest covers what is on disk and about to be swapped in. Moves
// the progress from 60 to 70.
bool CheckAgainstManifest(const std::string& staging, const Staged& staged, PackageResult& result,
                          const PackageProgress& progress)
{
    if (!staged.haveManifest) {
        result.error = PackageError::NoManifest;
        return false;
    }
    // Every staged file was listed when it was written.
    const std::map<std::string, ManifestEntry>& listed = staged.listed;
    size_t checked = 0;
    for (const auto& [path, entry] : listed) {
        if (!staged.files.count(path)) {
            result.error = PackageError::MissingFile;
            result.detail = path;
            return false;
        }
        const std::string file = staging + "/" + path;
        std::error_code ec;
        const auto size = fs::file_size(file, ec);
        // FileSha256Hex returns an empty string for a file it cannot read, which never equals 64
        // digits, so a read failure ends here as a mismatch too.
        if (ec || static_cast<int64_t>(size) != entry.size || FileSha256Hex(file) != entry.sha256) {
            result.error = PackageError::ChecksumMismatch;
            result.detail = path;
            return false;
        }
        ++checked;
        // With 3 of 4 files checked this is 60 + 30 / 4 = 67. The division is by a non-zero count,
        // since the loop body runs only when something is listed.
        Report(progress, PackageStage::Checking, 60 + static_cast<int>(checked * 10 / listed.size()));
    }
    return true;
}

// What RollBack needs to undo one file: where it went, and whether an old copy waits beside it
// under kOldSuffix.
struct SwapStep {
    std::string target;
    bool hadOld = false;
};

// Undoes the finished steps, last one first. Moving the new file back to staging is also what
// clears a target that had no predecessor; the caller deletes staging afterwards.
void RollBack(const std::string& staging, const std::vector<std::pair<std::string, SwapStep>>& done)
{
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        const std::string& target = it->second.target;
        ::rename(target.c_str(), (staging + "/" + it->first).c_str());
        if (it->second.hadOld)
            ::rename((target + kOldSuffix).c_str(), target.c_str());
    }
}

// Replaces the files one at a time and records each finished step in done. Old copies are kept
// until the loop has ended, because until then a failure may still need them. staging and
// installRoot must be on one file system, since rename does not cross from one to another.
bool SwapIn(const std::string& staging, const std::string& installRoot, const Staged& staged, PackageResult& result,
            const PackageProgress& progress)
{
    std::vector<std::pair<std::string, SwapStep>> done;
    size_t count = 0;
    for (const auto& [relative, executable] : staged.files) {
        (void)executable;
        SwapStep step;
        step.target = installRoot + "/" + relative;
        std::error_code ec;
        fs::create_directories(fs::path(step.target).parent_path(), ec);
        struct stat st {};
        bool ok = !ec;
        // lstat looks at the name itself, so a link at the target is moved aside as a link and
        // what it points to is left alone. If nothing is there, hadOld stays false.
        if (ok && ::lstat(step.target.c_str(), &st) == 0) {
            // A folder where the package has a file cannot be swapped.
            ok = !S_ISDIR(st.st_mode) && ::rename(step.target.c_str(), (step.target + kOldSuffix).c_str()) == 0;
            // True only when the old file really was moved, so an undo never looks for a copy that
            // was not made.
            step.hadOld = ok;
        }
        if (ok && ::rename((staging + "/" + relative).c_str(), step.target.c_str()) != 0) {
            // The current file is not in done yet, so its old copy is put back here; RollBack then
            // handles the files before it.
            if (step.hadOld)
                ::rename((step.target + kOldSuffix).c_str(), step.target.c_str());
            ok = false;
        }
        if (!ok) {
            RollBack(staging, done);
            result.error = PackageError::SwapFailed;
            result.detail = relative;
            return false;
        }
        done.emplace_back(relative, step);
        ++count;
        // Ends at 70 + 29 = 99; the full 100 is left to the Done report. With 2 of 4 files it is
        // 84.
        Report(progress, PackageStage::Swapping, 70 + static_cast<int>(count * 29 / staged.files.size()));
    }
    // Reached only when every file is in place. From here on there is no way back to the old
    // files.
    for (const auto& [relative, step] : done) {
        (void)relative;
        if (step.hadOld)
            ::unlink((step.target + kOldSuffix).c_str());
    }
    result.filesInstalled = static_cast<int>(done.size());
    return true;
}

// The part shared by installing and verifying. It leaves the staging folder behind whatever the
// outcome, and the caller must remove it. Both steps record their failure in result, so their
// return values only decide whether to go on.
PackageResult StageAndCheck(const std::string& packagePath, const std::string& staging, Staged& staged,
                            const PackageProgress& progress)
{
    PackageResult result;
    std::error_code ec;
    fs::remove_all(staging, ec); // left over from an install that was cut off
    // mkdir fails if anything is still there after the removal, so unpacking always starts in an
    // empty folder. It makes one level only, so the parent must exist.
    if (::mkdir(staging.c_str(), 0700) != 0) {
        result.error = PackageError::StagingFailed;
        result.detail = staging;
        return result;
    }
    Report(progress, PackageStage::Unpacking, 0);
    if (Unpack(packagePath, staging, staged, result, progress))
        CheckAgainstManifest(staging, staged, result, progress);
    return result;
}

} // namespace

// Has no default case, so compilers that check switches over enums can point out an error value
// added without a text. A value outside the enum falls through to "unknown".
const char* PackageErrorText(PackageError error)
{
    switch (error) {
    case PackageError::None:
        return "installed";
    case PackageError::Unreadable:
        return "package cannot be read";
    case PackageError::Damaged:
        return "package is damaged or incomplete";
    case PackageError::UnsafeName:
        return "package holds an unsafe name";
    case PackageError::UnsupportedEntry:
        return "package holds a link or special file";
    case PackageError::NoManifest:
        return "package has no manifest";
    case PackageError::BadManifest:
        return "package manifest is malformed";
    case PackageError::ChecksumMismatch:
        return "package checksum does not match";
    case PackageError::MissingFile:
        return "package lacks a listed file";
    case PackageError::UnlistedFile:
        return "package holds an unlisted file";
    case PackageError::StagingFailed:
        return "package cannot be unpacked";
    case PackageError::SwapFailed:
        return "program files cannot be replaced";
    }
    return "unknown";
}

std::string FileSha256Hex(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return {};
    Sha256 hash;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        hash.Add(buffer, n);
    // fread returns 0 both at the end and on an error, so the error flag has to be asked, and
    // before fclose ends the life of the stream.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? std::string() : hash.Hex();
}

// SwapIn runs only on a result without error. Staging is removed on every outcome: after a success
// it holds just emptied folders, after a failure the new files that were not used.
PackageResult InstallProgramPackage(const std::string& packagePath, const std::string& installRoot,
                                    const PackageProgress& progress)
{
    const std::string staging = installRoot + "/" + kStagingName;
    Staged staged;
    PackageResult result = StageAndCheck(packagePath, staging, staged, progress);
    if (result.Ok() && SwapIn(staging, installRoot, staged, result, progress))
        Report(progress, PackageStage::Done, 100);
    std::error_code ec;
    fs::remove_all(staging, ec);
    return result;
}

// Runs without progress, as Report accepts an empty callback. The files are really unpacked, so
// scratchDir needs room for the whole tree.
PackageResult VerifyProgramPackage(const std::string& packagePath, const std::string& scratchDir)
{
    const std::string staging = scratchDir + "/" + kStagingName;
    Staged staged;
    PackageResult result = StageAndCheck(packagePath, staging, staged, {});
    std::error_code ec;
    fs::remove_all(staging, ec);
    return result;
}

// Works in two passes over the sorted list: the first computes the manifest, which has to lead the
// archive, and the second adds the files. The tree must not change in between, or sizes and
// digests no longer match.
bool BuildProgramPackage(const std::string& treeFolder, const std::string& packagePath, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(treeFolder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // is_regular_file follows links, so the second test is needed to leave out links to files,
        // which Unpack would refuse.
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            files.push_back(fs::relative(it->path(), treeFolder, ec).generic_string());
    }
    if (ec)
        return fail("cannot list " + treeFolder);
    // Directory order is unspecified; sorting gives the same entry order for the same tree.
    std::sort(files.begin(), files.end());
    std::string manifest = std::string(kPackageManifestHeader) + "\n";
    for (const std::string& file : files) {
        const std::string full = treeFolder + "/" + file;
        manifest += FileSha256Hex(full) + " " + std::to_string(fs::file_size(full, ec)) + " " + file + "\n";
    }
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    archive_write_add_filter_gzip(writer.get());
    archive_write_set_format_pax_restricted(writer.get());
    if (archive_write_open_filename(writer.get(), packagePath.c_str()) != ARCHIVE_OK)
        return fail("cannot create " + packagePath);
    // Writes one entry from memory. The tar header carries the size and comes before the data, so
    // the whole content must be at hand. A short write counts as a failure.
    auto addEntry = [&](const std::string& name, mode_t type, mode_t perm, const std::string& data) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), name.c_str());
        archive_entry_set_filetype(entry.get(), type);
        archive_entry_set_perm(entry.get(), perm);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(data.size()));
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK)
            return false;
        return data.empty() ||
               archive_write_data(writer.get(), data.data(), data.size()) == static_cast<la_ssize_t>(data.size());
    };
    // The manifest has to be the first entry, because Unpack refuses any file that comes before
    // it.
    bool ok = addEntry(kPackageManifestName, AE_IFREG, 0644, manifest) &&
              addEntry(std::string(kPackageTopFolder) + "/", AE_IFDIR, 0755, {});
    for (const std::string& file : files) {
        std::string data;
        std::FILE* in = std::fopen((treeFolder + "/" + file).c_str(), "rb");
        if (!in)
            return fail("cannot read " + file);
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            data.append(buffer, n);
        std::fclose(in);
        const auto perms = fs::status(treeFolder + "/" + file, ec).permissions();
        // The owner's bit alone decides here, and 0755 then sets all three, so Unpack sees the
        // file as executable.
        const bool executable = (perms & fs::perms::owner_exec) != fs::perms::none;
        ok = ok && addEntry(std::string(kPackageTopFolder) + "/" + file, AE_IFREG, executable ? 0755 : 0644, data);
    }
    // Closing writes the end of the archive and flushes the compressor, so a failure here means an
    // incomplete package even if each entry went well.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        ok = false;
    return ok ? true : fail("cannot write " + packagePath);
}

} // namespace cartsync
