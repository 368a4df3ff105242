/*
 * Looks for a usable MiniGUI configuration and loads three settings from the theme file into
 * process-wide values. ReadThemeConfig fills them and the getters return them; until it runs they
 * are 0. They are atomic, so each can be read from any thread, but they do not change together as
 * a set.
 */
#include "cart/gui/ThemeConfig.h"

#include "cart/gui/EtcFile.h"
#include "cart/gui/GuiLog.h"

#include <atomic>
#include <cstdio>
#include <pwd.h>
#include <unistd.h>

namespace {

std::atomic<int> g_machineType {0};
std::atomic<int> g_themeMode {0};
std::atomic<int> g_clientCode {0};
std::atomic<int> g_isRussian {0};

// Results: the value read, or 0 after writing key=0 into the theme file.
int ReadOrCreate(const std::string& theme, const char* section, const char* key, bool* found)
{
    int value = 0;
    *found = GetIntValueFromEtcFile(theme.c_str(), section, key, &value) == ETC_OK;
    if (*found)
        return value;
    // The key is created so that a later read finds it; a failed write is only reported, and the
    // result is still 0.
    if (SetValueToEtcFile(theme.c_str(), section, key, "0") != ETC_OK)
        std::printf("error cant mkfile theme.ini");
    return 0;
}

} // namespace

ThemeConfigPaths DefaultThemeConfigPaths(const std::string& programDir)
{
    ThemeConfigPaths paths;
    paths.candidates.push_back("MiniGUI.cfg");
    if (struct passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir)
        paths.candidates.push_back(std::string(pw->pw_dir) + "/.MiniGUI.cfg");
    paths.candidates.push_back("/usr/local/etc/MiniGUI.cfg");
    paths.candidates.push_back("/etc/MiniGUI.cfg");
    std::string own = programDir + "/minigui/MiniGUI.cfg";
    paths.candidates.push_back(own);
    paths.candidates.push_back(own);
    paths.themeFile = programDir + "/theme.ini";
    return paths;
}

bool ReadThemeConfig(const ThemeConfigPaths& paths, std::string* chosen)
{
    bool found = false;
    for (const std::string& candidate : paths.candidates) {
        char engine[64];
        // Only the presence of the key matters; the text read into engine is not used. The loop
        // goes on after a hit, so chosen ends as the last candidate that has the key.
        if (GetValueFromEtcFile(candidate.c_str(), "system", "gal_engine", engine, sizeof engine) == ETC_OK) {
            found = true;
            if (chosen)
                *chosen = candidate;
        }
    }

    const std::string& theme = paths.themeFile;
    bool have = false;
    int machine = ReadOrCreate(theme, "machine", "machine_type", &have);
    if (have)
        CART_GUI_LOG("now the MachineType is %d \n", machine);
    // Set even when the key was missing, so the machine type falls back to 0, whereas the mode and
    // client code below keep their earlier values.
    g_machineType = machine;
    CART_GUI_LOG("now the MachineType is %d \n", g_machineType.load());

    int mode = ReadOrCreate(theme, "theme", "theme_mode", &have);
    if (have) {
        g_themeMode = mode;
        CART_GUI_LOG("now the theme is %d \n", mode);
    }

    int client = ReadOrCreate(theme, "customer", "Clientcode", &have);
    if (have) {
        g_clientCode = client;
        CART_GUI_LOG("now the Clientcode is %d \n", client);
    }
    return found;
}

int GetMachineType()
{
    return g_machineType;
}
int GetThemeMode()
{
    return g_themeMode;
}
int GetClientCode()
{
    return g_clientCode;
}

void ResetThemeConfig()
{
    // The Russian flag is left as it is; it does not come from the theme file.
    g_machineType = 0;
    g_themeMode = 0;
    g_clientCode = 0;
}

void SetIsRussian(int flag)
{
    std::printf("Set isRussian = %d\n", flag);
    g_isRussian = flag;
}

int GetIsRussian()
{
    return g_isRussian;
}
