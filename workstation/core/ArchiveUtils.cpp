#include "workstation/core/ArchiveUtils.h"

#include "platform/AtomicFile.h"
#include "platform/TextEncoding.h"
#include "workstation/core/CLanguage.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {

// The refusal of an archive's entry, in the interface's language (English
// where the language table has no text); the archive's path follows " in ",
// which a caller that names the archive itself takes off.
std::string EntryRefusal(const char* key, const char* english, std::string_view entry)
{
    std::string text = g_language.GetString(key);
    if (text.find("%s") == std::string::npos)
        text = english;
    text.replace(text.find("%s"), 2, entry);
    return text + " in ";
}

void SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The parts of an entry name, split at '/' or '\\' as either archiver writes it.
std::vector<std::string_view> NameParts(std::string_view name)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        parts.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The file a name comes to once its path is resolved ("./ecg.kdx" and
// ".//ecg.kdx" are "ecg.kdx"), as a file system that ignores letter case
// sees it (rule 7).
std::string FoldedName(std::string_view name)
{
    std::string folded;
    for (const std::string_view part : NameParts(name)) {
        if (part.empty() || part == ".")
            continue;
        if (!folded.empty())
            folded += '/';
        for (const char c : part)
            folded += ToLowerAscii(c);
    }
    return folded;
}

// An archive without entries: just the end-of-central-directory record.
constexpr std::string_view kEmptyZip("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);

// Result: true when name would stay inside the folder it is unpacked into.
bool IsSafeEntryName(std::string_view name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return false;
    const std::vector<std::string_view> parts = NameParts(name);
    return std::find(parts.begin(), parts.end(), "..") == parts.end();
}

// Result: true when a Unix archiver recorded the entry as something other
// than a plain file or folder (a link, a device, a FIFO).
bool IsSpecialEntry(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 || system != ZIP_OPSYS_UNIX)
        return false;
    const auto type = static_cast<mode_t>(attributes >> 16) & S_IFMT;
    return type != 0 && type != S_IFREG && type != S_IFDIR;
}

// Result: true when the entry holds bytes, or says it does (a folder entry
// must hold none: what it carries would be passed over unread).
bool CarriesData(zip_t* archive, zip_uint64_t index)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0)
        return true;
    return ((st.valid & ZIP_STAT_SIZE) && st.size > 0) || ((st.valid & ZIP_STAT_COMP_SIZE) && st.comp_size > 0);
}

bool AddFile(zip_t* archive, const std::string& path, std::string* error)
{
    // Open first: a file that cannot be read fails here, not at the close.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        SetError(error, "cannot read " + path);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    zip_source_t* source = zip_source_file(archive, path.c_str(), 0, -1);
    if (!source) {
        SetError(error, "cannot read " + path + ": " + zip_strerror(archive));
        return false;
    }
    const zip_int64_t index = zip_file_add(archive, BaseName(path).c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        SetError(error, "cannot add " + path + ": " + zip_strerror(archive));
        zip_source_free(source);
        return false;
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_mtime(archive, entry, st.st_mtime, 0) != 0 ||
        zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(st.st_mode) << 16) != 0) {
        SetError(error, "cannot add " + path + ": " + zip_strerror(archive));
        return false;
    }
    return true;
}

// Unpacks one entry into writer's temporary, taking its bytes from budget.
// Results: true when the whole entry is there with its CRC checked; false
// with why set (overBudget too when the entry would pass the budget).
bool ExtractEntry(zip_t* archive, zip_uint64_t index, CAtomicFileWriter& writer, std::uint64_t& budget,
                  bool& overBudget, std::string& why)
{
    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    if (!entry) {
        why = std::string("cannot read the entry: ") + zip_strerror(archive);
        return false;
    }
    bool ok = writer.Open(0644, &why);
    char buffer[65536];
    while (ok) {
        const zip_int64_t n = zip_fread(entry, buffer, sizeof buffer);
        if (n < 0) {
            why = std::string("damaged entry: ") + zip_file_strerror(entry);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (static_cast<std::uint64_t>(n) > budget) {
            why = "the archive unpacks to more than it may";
            overBudget = true;
            ok = false;
        } else {
            budget -= static_cast<std::uint64_t>(n);
            ok = writer.Write(std::string_view(buffer, static_cast<std::size_t>(n)), &why);
        }
    }
    if (zip_fclose(entry) != 0 && ok) {
        why = "damaged entry";
        ok = false;
    }
    return ok;
}

} // namespace

bool ZipFiles(const std::vector<std::string>& paths, const std::string& archivePath)
{
    int code = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return false;
    zip_int64_t added = 0;
    std::set<std::string, std::less<>> names;
    for (const auto& path : paths) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
            continue;
        // An archive that unpacking would refuse is not written.
        if (!names.insert(FoldedName(BaseName(path))).second || !AddFile(archive, path, nullptr)) {
            zip_discard(archive);
            return false;
        }
        ++added;
    }
    if (added == 0) {
        // libzip writes no file for an archive without entries.
        zip_discard(archive);
        return WriteFileAtomically(archivePath, kEmptyZip);
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return false;
    }
    return true;
}

std::uint64_t UnzipOutputLimit(std::uint64_t archiveBytes)
{
    const std::uint64_t byRatio =
        archiveBytes > kUnzipOutputLimit / kUnzipRatioLimit ? kUnzipOutputLimit : archiveBytes * kUnzipRatioLimit;
    return std::min(kUnzipOutputLimit, std::max(kUnzipRatioAllowance, byRatio));
}

bool UnzipToFolder(const std::string& archivePath, const std::string& folder, std::string* error)
{
    const int fd = OpenRegularFileForReading(archivePath);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        SetError(error, "cannot open " + archivePath + ": " + std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    int code = 0;
    zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, &code);
    if (!archive) {
        ::close(fd);
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, code);
        SetError(error, "cannot open " + archivePath + ": " + zip_error_strerror(&zipError));
        zip_error_fini(&zipError);
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::vector<std::pair<zip_uint64_t, std::string>> entries;
    std::set<std::string, std::less<>> names;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(archive, index, 0);
        const std::string_view text = name ? name : "";
        const bool folderName = !text.empty() && (text.back() == '/' || text.back() == '\\');
        std::string refusal;
        if (IsSpecialEntry(archive, index))
            refusal = EntryRefusal("IDS_ZIP_REFUSED_SPECIAL", "refused entry \"%s\" (a link or special file)", text);
        else if (folderName && CarriesData(archive, index))
            refusal = EntryRefusal("IDS_ZIP_REFUSED_FOLDERDATA",
                                   "refused entry \"%s\" (a folder entry that carries data)", text);
        else if (folderName)
            continue; // a folder entry
        else if (!IsSafeEntryName(text))
            refusal = EntryRefusal("IDS_ZIP_REFUSED_NAME", "refused entry name \"%s\"", text);
        else if (!names.insert(FoldedName(text)).second)
            refusal =
                EntryRefusal("IDS_ZIP_REFUSED_TWICE",
                             "refused entry \"%s\" (given twice, by another path or in another letter case)", text);
        if (!refusal.empty()) {
            SetError(error, refusal + archivePath);
            zip_discard(archive);
            return false;
        }
        if (entries.size() == kUnzipEntryLimit) {
            SetError(error, "more than " + std::to_string(kUnzipEntryLimit) + " files in " + archivePath);
            zip_discard(archive);
            return false;
        }
        entries.emplace_back(index, std::string(text));
    }

    // Every entry goes to a temporary first; the files take their names only
    // once all of them are complete, so a refused archive leaves nothing.
    const std::string prefix = (!folder.empty() && folder.back() != '/') ? folder + "/" : folder;
    const std::uint64_t limit = UnzipOutputLimit(static_cast<std::uint64_t>(st.st_size));
    std::uint64_t budget = limit;
    std::vector<std::unique_ptr<CAtomicFileWriter>> files;
    for (const auto& [index, name] : entries) {
        files.push_back(std::make_unique<CAtomicFileWriter>(prefix + name));
        bool overBudget = false;
        std::string why;
        if (!ExtractEntry(archive, index, *files.back(), budget, overBudget, why)) {
            if (overBudget)
                why = "refused: it unpacks to more than " + std::to_string(limit) + " bytes";
            SetError(error, "cannot unpack " + prefix + name + " from " + archivePath + ": " + why);
            zip_discard(archive);
            return false;
        }
    }
    zip_discard(archive);
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string why;
        if (!files[i]->Commit(true, &why)) {
            SetError(error, "cannot unpack " + prefix + entries[i].second + ": " + why);
            return false;
        }
    }
    return true;
}
