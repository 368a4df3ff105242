/*
 * Plain string work on '/'-separated paths that never touches the disk; a path ending in '/' has
 * an empty file name until TrimmedFolder strips it.
 */
#include "workstation/interchange/ImportNames.h"

#include "platform/TextEncoding.h"

std::string ToLowerText(std::string text)
{
    for (char& c : text)
        c = ToLowerAscii(c);
    return text;
}

std::string TrimmedFolder(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    // A file directly under "/" gives "" too.
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
