#pragma once

// What a case folder (or any folder) holds, for tests that check what a
// command wrote into it: every file by its name with its bytes, or the
// names alone.

#include "platform/AtomicFile.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

// Every file of a folder by its name, with its bytes; none when it is gone.
inline std::map<std::string, std::string> FolderFiles(const std::string& folder)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string data;
        ReadWholeFile(entry.path().string(), data);
        files[entry.path().filename().string()] = data;
    }
    return files;
}

// The names in a folder; none when it is gone.
inline std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& [name, data] : FolderFiles(folder))
        names.push_back(name);
    return names;
}

// The names of the files that differ between two looks at a folder: made,
// changed or gone.
inline std::set<std::string> ChangedFiles(const std::map<std::string, std::string>& before,
                                          const std::map<std::string, std::string>& after)
{
    std::set<std::string> names;
    for (const auto& [name, data] : before)
        if (after.count(name) == 0 || after.at(name) != data)
            names.insert(name);
    for (const auto& [name, data] : after)
        if (before.count(name) == 0)
            names.insert(name);
    return names;
}
