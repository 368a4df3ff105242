/*
 * Holds the text and file helpers the library's other parts build on. CartTextToUtf8 brings the
 * cart's bytes into UTF-8, XmlText removes or replaces what an XML file cannot hold, and
 * CleanCaseTexts applies that to a whole record. The file helpers use the error_code forms of
 * std::filesystem and report failure by their results: false, -1 or an empty string.
 */
#include "casefetch/CaseRecord.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/TextEncoding.h"

namespace fs = std::filesystem;

namespace casefetch {

// The text ends at the first zero byte, or runs whole when there is none. UTF-8 is tried first, so
// plain ASCII passes unchanged and only bytes that are not valid UTF-8 are converted as GBK.
std::string CartTextToUtf8(const std::string& bytes)
{
    std::string text = bytes.substr(0, bytes.find('\0'));
    if (IsValidUtf8(text))
        return text;
    return GbkToUtf8(text);
}

namespace {

// Results: the length of the UTF-8 character at the start of `text`, with
// its code point; 0 when the bytes there begin none (a stray or cut
// sequence, an overlong form, a surrogate, a code past U+10FFFF).
size_t NextCharacter(std::string_view text, uint32_t& code)
{
    // The text must not be empty: byte 0 is read without a check.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    uint32_t least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // `least` catches overlong forms: C0 AF decodes to 0x2F, below the 0x80 a two-byte character
    // must reach, and is refused.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// The characters of XML 1.0 (its production Char).
bool IsXmlCharacter(uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

std::string XmlText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        uint32_t code = 0;
        const size_t length = NextCharacter(text, code);
        if (length == 0) {
            // A broken byte becomes U+FFFD and only that one byte is skipped, so what follows is
            // still read: in 41 C3 42 the C3 is replaced and the 42 kept. A whole character that
            // XML forbids, such as 0x01, is dropped without a mark.
            out += "\xEF\xBF\xBD";
            text.remove_prefix(1);
            continue;
        }
        if (IsXmlCharacter(code))
            out.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    return out;
}

// Returns the numbers of the changed fields in ascending order; CaseFieldName turns them into
// names. A second call changes nothing, as U+FFFD is itself allowed in XML.
std::vector<int> CleanCaseTexts(CaseRecord& record)
{
    std::vector<int> changed;
    for (int field = 0; field < kFieldCount; ++field) {
        std::string clean = XmlText(record.fields[field]);
        if (clean != record.fields[field]) {
            record.fields[field] = std::move(clean);
            changed.push_back(field);
        }
    }
    return changed;
}

std::string CaseFieldName(int field)
{
    switch (field) {
    case kFieldIndexInDevice:
        return "index_in_device";
    case kFieldCaseId:
        return "caseid";
    case kFieldName:
        return "name";
    case kFieldTime:
        return "time";
    case kFieldSex:
        return "sex";
    case kFieldOfficeId:
        return "officeid";
    case kFieldInHospitalId:
        return "inhospitalid";
    case kFieldSickroomId:
        return "sickroomid";
    case kFieldBedId:
        return "bedid";
    case kFieldDiagnoses:
        return "diagnoses";
    case kFieldMinnesota:
        return "minnesota";
    case kFieldParameters:
        return "Parameters";
    default:
        return "field " + std::to_string(field);
    }
}

bool FolderExists(const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    return fs::is_directory(fs::path(path), ec);
}

bool CreateFolderPath(const std::string& path)
{
    if (path.empty())
        return false;
    if (FolderExists(path))
        return true;
    std::error_code ec;
    fs::create_directories(fs::path(path), ec);
    // The folder's presence decides, not ec, so a folder that another process made in the meantime
    // counts as success.
    return FolderExists(path);
}

bool DeleteFolderTree(const std::string& path)
{
    // Refuses paths of three bytes or fewer, "/" among them, before anything is removed.
    if (path.size() <= 3)
        return false;
    std::error_code ec;
    fs::path folder(path);
    if (!fs::is_directory(fs::symlink_status(folder, ec)))
        return false;
    // remove_all does not follow symbolic links inside the tree.
    fs::remove_all(folder, ec);
    return !ec && !fs::exists(fs::symlink_status(folder, ec));
}

bool HasFreeSpace(const std::string& path)
{
    // 1 GiB.
    constexpr uint64_t kNeeded = 0x40000000ULL;
    fs::path probe = path.empty() ? fs::path(".") : fs::path(path);
    std::error_code ec;
    // statvfs needs a path that exists, so this climbs to the nearest existing parent: for
    // "/data/a/b" with only "/data" present, "/data" is asked. The root is its own parent, which
    // ends the climb; a relative path may run out and falls back to the current folder.
    while (!probe.empty() && !fs::exists(probe, ec)) {
        fs::path parent = probe.parent_path();
        if (parent == probe)
            break;
        probe = parent;
    }
    if (probe.empty())
        probe = ".";
    struct statvfs info;
    if (::statvfs(probe.c_str(), &info) != 0)
        return false;
    // Widened before multiplying, so a large disk does not overflow: 262144 free blocks of 4096
    // bytes are just enough.
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize >= kNeeded;
}

// Works byte by byte, yet leaves UTF-8 characters whole: their bytes are all 0x80 or above, and
// only ASCII is removed. "A-12 3/b" becomes "A123b"; the result may be empty.
std::string CleanName(const std::string& text)
{
    static const std::string kRemoved = " .`~!@#$%^&*-_|:;,?/\\\"'";
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (kRemoved.find(c) == std::string::npos && byte >= 0x20 && byte != 0x7F)
            clean += c;
    }
    return clean;
}

// The folder of the running executable, whatever the working directory is. It ends in "/", so
// callers append a name directly.
std::string HostFolder()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return {};
    std::string folder = exe.parent_path().string();
    if (folder.empty())
        return {};
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(fs::path(path), ec);
}

// Results: -1 for a path that is missing or no regular file, which keeps it apart from an empty
// file's 0.
int64_t FileSize(const std::string& path)
{
    std::error_code ec;
    if (!FileExists(path))
        return -1;
    auto size = fs::file_size(fs::path(path), ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

} // namespace casefetch
