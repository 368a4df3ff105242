#pragma once

// Arguments of the cart case tools: whole numbers of name=value settings
// and a case named by its folder.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// Results: false for text that is not a whole number within +-100000.
inline bool ParseInt(const std::string& text, int& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < -100000 || v > 100000)
        return false;
    value = static_cast<int>(v);
    return true;
}

// Results: the base path of the one case (.ecg file) in the folder; empty
// when it holds none or more than one (the caller must name it then).
inline std::string CaseInFolder(const std::string& folder)
{
    std::error_code ec;
    std::string found;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::filesystem::path& p = entry.path();
        if (p.extension() == ".ecg") {
            if (!found.empty())
                return {};
            found = (p.parent_path() / p.stem()).string();
        }
    }
    return found;
}
