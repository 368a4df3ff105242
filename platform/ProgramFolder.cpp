#include "platform/ProgramFolder.h"

#include <filesystem>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::mutex g_mutex;
std::string g_programFolder; // set by SetProgramFolder; empty: the executable's folder
std::vector<std::string> g_dataFolders;

std::string ExecutableFolder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path())
        return exe.parent_path().string();
    const fs::path current = fs::current_path(ec);
    return ec ? std::string(".") : current.string();
}

std::string WithoutTrailingSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Result: the absolute path with "..", "." and symbolic links resolved as far
// as the path exists, without a trailing '/'; empty when it cannot be
// resolved.
fs::path Resolve(const std::string& path)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec)
        return {};
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    if (ec)
        return {};
    resolved = resolved.lexically_normal();
    // A part that does not exist yet keeps its trailing '/' as an empty last
    // element; "a/b/" is the folder "a/b" all the same.
    if (!resolved.has_filename() && resolved.has_relative_path())
        resolved = resolved.parent_path();
    return resolved;
}

bool StrictlyInside(const fs::path& path, const fs::path& root)
{
    if (root.empty() || path.empty())
        return false;
    auto p = path.begin();
    for (const fs::path& part : root) {
        if (p == path.end() || *p != part)
            return false;
        ++p;
    }
    return p != path.end();
}

} // namespace

std::string GetProgramFolder()
{
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_programFolder.empty())
            return g_programFolder;
    }
    static const std::string executableFolder = ExecutableFolder();
    return executableFolder;
}

void SetProgramFolder(const std::string& folder)
{
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_programFolder = WithoutTrailingSlash(folder);
}

std::string ProgramPath(const std::string& relative)
{
    std::string path = GetProgramFolder();
    if (path != "/")
        path += '/';
    size_t skip = 0;
    while (skip < relative.size() && relative[skip] == '/')
        ++skip;
    return path + relative.substr(skip);
}

void AddDataFolder(const std::string& folder)
{
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_dataFolders.push_back(folder);
}

void ClearDataFolders()
{
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_dataFolders.clear();
}

bool IsInsideDataFolder(const std::string& path)
{
    if (path.empty())
        return false;
    const fs::path target = Resolve(path);
    if (target.empty())
        return false;
    std::vector<std::string> roots;
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        roots = g_dataFolders;
    }
    roots.push_back(GetProgramFolder());
    for (const auto& root : roots) {
        const fs::path resolved = Resolve(root);
        // A root folder of the file system is never a data folder.
        if (resolved == resolved.root_path())
            continue;
        if (StrictlyInside(target, resolved))
            return true;
    }
    return false;
}
