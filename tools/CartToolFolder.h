// The cart a developer tool stands in for: its program folder (conclusion
// texts, language files) and its settings. By default the build's cart
// folder with the cart's factory settings; a cart folder given (a cart's
// program folder, a desktop cart's DEVICE_ROOT/program) with the settings
// it keeps, so that a tool prints and interprets as that cart does.
#pragma once

#include "cart/base/CartPaths.h"
#include "cart/base/LanguageTexts.h"
#include "cart/base/Settings.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

// Takes folder as the cart's program folder; with ownSettings its
// settings.ini and background.ini (a missing one leaves the factory
// values). Results: false, said on stderr, when folder is no folder.
inline bool UseCartFolder(const char* tool, const std::string& folder, bool ownSettings)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::fprintf(stderr, "%s: no cart folder %s\n", tool, folder.c_str());
        return false;
    }
    SetCartPath(CartPathId::ProgramDir, std::filesystem::absolute(folder, ec).string());
    g_Settings = DeviceSettings();
    g_BkSettings = BkSettings();
    if (ownSettings) {
        ReadSettings(g_Settings);
        ReadBkSettings(g_BkSettings);
    }
    // As the cart starts: its language, else English. The toolkit's note
    // of it is dropped: the tool's output is its result alone.
    std::fflush(stdout);
    const int savedOut = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    if (LoadLanguage(g_Settings.language) == 0)
        LoadLanguage("English");
    std::fflush(stdout);
    if (savedOut >= 0) {
        ::dup2(savedOut, STDOUT_FILENO);
        ::close(savedOut);
    }
    return true;
}

// Names on stderr each of the files that is not there. Results: true when
// all are.
inline bool CartFilesPresent(const char* tool, const std::vector<std::string>& paths)
{
    bool all = true;
    for (const std::string& path : paths) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            std::fprintf(stderr, "%s: missing %s\n", tool, path.c_str());
            all = false;
        }
    }
    return all;
}
