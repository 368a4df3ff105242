/*
 * Tests, creates, lists, deletes, copies and moves files and folders through POSIX calls and
 * std::filesystem. Tree copy and tree delete both walk the sorted names from ListNames and recurse
 * only where IsRealFolder finds a folder that is no link. A tree move is a tree copy that moves
 * each file and then hands the emptied source to DeleteFolderTree, so it also depends on that
 * function's data folder check.
 */
#include "workstation/core/FileUtils.h"

#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <fnmatch.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Strips one slash but leaves "/" alone. DeleteFolderTree needs this for lstat: "link/" would
// resolve to the folder behind the link, while "link" is examined as the link itself.
std::string WithoutTrailingSlash(const std::string& path)
{
    if (path.size() > 1 && path.back() == '/')
        return path.substr(0, path.size() - 1);
    return path;
}

// An empty path would become "/", so callers refuse empty paths before joining names to the
// result.
std::string WithTrailingSlash(const std::string& path)
{
    return (!path.empty() && path.back() == '/') ? path : path + "/";
}

// Results: the names in folder that do not begin with a dot, sorted; false
// when the folder cannot be listed.
bool ListNames(const std::string& folder, std::vector<std::string>& names)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return false;
    // increment(ec) reports a read error instead of throwing and ends the loop, so ec is tested
    // again afterwards; names may by then hold part of the list.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name[0] != '.')
            names.push_back(name);
    }
    if (ec)
        return false;
    std::sort(names.begin(), names.end());
    return true;
}

// Result: true for a real folder (not a link to one).
bool IsRealFolder(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool IsPlainFileName(const std::string& name)
{
    // The explicit length 3 keeps the NUL in the searched set; a plain C string would end before
    // it.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

bool PathExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::uint64_t GetFileLength(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

bool IsFolderNotLink(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> FolderEntryNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        // Unlike ListNames, this keeps dot-named entries and leaves the names in readdir's order.
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

bool DirectoryExists(const std::string& path)
{
    if (path.empty())
        return false;
    struct stat st {};
    return ::stat(WithoutTrailingSlash(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string NearestExistingFolder(const std::string& folder)
{
    std::string path = WithoutTrailingSlash(folder);
    while (!path.empty() && !DirectoryExists(path)) {
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos)
            return {};
        // With only "/data" present, "/data/a/b" is cut to "/data/a" and then "/data"; "/x"
        // becomes "/" rather than an empty string.
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return path;
}

bool MakeDirectoryPath(const std::string& path)
{
    if (path.empty())
        return false;
    if (DirectoryExists(path))
        return true;
    const std::string folder = WithoutTrailingSlash(path);
    const auto slash = folder.find_last_of('/');
    if (slash == std::string::npos)
        return false;
    // The slash stays on so that the parent of "/x" is "/" and not empty. For "/a/b/c" the
    // recursion gets "/a/b/".
    const std::string parent = folder.substr(0, slash + 1);
    if (parent != "/" && !DirectoryExists(parent) && !MakeDirectoryPath(parent))
        return false;
    if (::mkdir(folder.c_str(), 0777) == 0)
        return true;
    // Another thread may have made it meanwhile.
    return errno == EEXIST && DirectoryExists(folder);
}

bool DeleteFolderTree(const std::string& path)
{
    // Each recursive call passes these checks again, so every subfolder is tested anew before
    // anything in it is removed.
    if (path.size() < 4 || !IsInsideDataFolder(path) || !IsRealFolder(WithoutTrailingSlash(path)))
        return false;
    const std::string folder = WithTrailingSlash(path);
    std::vector<std::string> names;
    ListNames(folder, names); // a folder that cannot be listed fails at its removal below
    bool ok = true;
    for (const auto& name : names) {
        if (!ok)
            break;
        const std::string entry = folder + name;
        // A link to a folder fails this test, so the link itself is unlinked and its target keeps
        // its contents.
        if (IsRealFolder(entry))
            ok = DeleteFolderTree(entry);
        else
            ok = ::unlink(entry.c_str()) == 0;
    }
    return ok && ::rmdir(WithoutTrailingSlash(path).c_str()) == 0;
}

bool CopyFile(const std::string& source, const std::string& destination, bool failIfExists)
{
    return CopyFileAtomically(source, destination, failIfExists);
}

bool MoveFile(const std::string& source, const std::string& destination)
{
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    if (RenameWithoutReplacing(source, destination))
        return true;
    // errno must still be the one left by the failed rename, so no call may come in between. Only
    // EXDEV on a regular file goes on to the copy; a link is not carried across file systems.
    if (errno != EXDEV || !S_ISREG(st.st_mode))
        return false;
    // Another file system: copy, then remove the source once the copy is whole.
    if (!CopyFileAtomically(source, destination, true))
        return false;
    return ::unlink(source.c_str()) == 0;
}

bool CopyFolderTree(const std::string& destination, const std::string& source, bool move)
{
    if (!DirectoryExists(source) || !MakeDirectoryPath(destination))
        return false;
    const std::string from = WithTrailingSlash(source);
    const std::string to = WithTrailingSlash(destination);
    std::vector<std::string> names;
    if (!ListNames(from, names))
        return false;
    bool ok = true;
    for (const auto& name : names) {
        if (!ok)
            break;
        if (IsRealFolder(from + name))
            ok = CopyFolderTree(to + name, from + name, move);
        else if (move)
            ok = MoveFile(from + name, to + name);
        else
            ok = CopyFile(from + name, to + name, false);
    }
    // Subfolders were deleted by their own recursive calls, so only this folder is left. A
    // dot-named entry in it, or a source outside the data folders, makes the result false although
    // the files have already moved.
    if (move && ok)
        return DeleteFolderTree(source);
    return ok;
}

void ListFolderFiles(const std::string& folder, std::vector<std::string>& files, const std::string& pattern,
                     bool fullPath)
{
    // The pattern may carry a folder part of its own.
    const std::string full = folder + pattern;
    const auto slash = full.find_last_of('/');
    const std::string prefix = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
    const std::string wildcards = full.substr(prefix.size());
    // Windows matches "*.*" against every name, also names without a dot;
    // '[' is an ordinary character there.
    std::string namePattern;
    // fnmatch would open a character set at '[', so it becomes "[[]", a set holding just that
    // character.
    if (wildcards != "*.*") {
        for (const char c : wildcards)
            namePattern += c == '[' ? std::string("[[]") : std::string(1, c);
    } else {
        namePattern = "*";
    }
    // "./" serves only to list and stat; returned names still get the empty prefix.
    const std::string dir = prefix.empty() ? std::string("./") : prefix;
    std::vector<std::string> names;
    if (!ListNames(dir, names))
        return;
    for (const auto& name : names) {
        // stat follows links, so a link to a file is listed and a link to a folder is not.
        struct stat st {};
        if (::stat((dir + name).c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        if (::fnmatch(namePattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_NOESCAPE) != 0)
            continue;
        files.push_back(fullPath ? prefix + name : name);
    }
}
