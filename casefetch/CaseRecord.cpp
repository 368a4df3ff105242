#include "casefetch/CaseRecord.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/TextEncoding.h"

namespace fs = std::filesystem;

namespace casefetch {

std::string CartTextToUtf8(const std::string& bytes)
{
    std::string text = bytes.substr(0, bytes.find('\0'));
    if (IsValidUtf8(text))
        return text;
    return GbkToUtf8(text);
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
    return FolderExists(path);
}

bool DeleteFolderTree(const std::string& path)
{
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
    constexpr uint64_t kNeeded = 0x40000000ULL;
    fs::path probe = path.empty() ? fs::path(".") : fs::path(path);
    std::error_code ec;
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
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize >= kNeeded;
}

std::string CleanName(const std::string& text)
{
    static const std::string kRemoved = " .`~!@#$%^&*-_|:;,?/\\\"'";
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (kRemoved.find(c) == std::string::npos)
            clean += c;
    }
    return clean;
}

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

int64_t FileSize(const std::string& path)
{
    std::error_code ec;
    if (!FileExists(path))
        return -1;
    auto size = fs::file_size(fs::path(path), ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

} // namespace casefetch
