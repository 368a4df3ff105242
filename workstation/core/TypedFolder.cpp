#include "workstation/core/TypedFolder.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/FileUtils.h"

namespace {

std::string TextOr(const char* key, const char* fallback)
{
    const std::string text = g_language.GetString(key);
    return text.empty() ? fallback : text;
}

} // namespace

std::string TypedFolderText(const std::string& typed)
{
    const char* const blanks = " \t\r\n";
    const size_t first = typed.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return typed.substr(first, typed.find_last_not_of(blanks) - first + 1);
}

std::string TypedFolderRefusal(const std::string& folder)
{
    if (folder.empty())
        return TextOr("IDS_TXT_NOFOLDERTYPED", "Type the path of a folder or choose one with the button beside it.");
    // A relative path would depend on where the program was started.
    if (folder.front() == '/' && DirectoryExists(folder))
        return {};
    // The path goes in by replacement, never as a format.
    std::string text = TextOr("IDS_TXT_NOSUCHFOLDER", "The folder %s does not exist.");
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, folder);
    return text;
}
