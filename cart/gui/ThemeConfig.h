// The cart's own start-up settings of the toolkit: where the toolkit's
// configuration file is found, the theme file read at the same moment
// (machine type, theme mode, customer code) and the flag that makes the
// "edit" control count one character per byte-sized letter (Russian).
#pragma once

#include <string>
#include <vector>

struct ThemeConfigPaths {
    std::vector<std::string> candidates; // configuration files, tried in order
    std::string themeFile;               // theme.ini
};

// The search order: "MiniGUI.cfg" in the working directory, ".MiniGUI.cfg"
// in the effective user's home, /usr/local/etc, /etc, then the program's
// own "minigui/MiniGUI.cfg" (tried twice, as the cart always did); the
// theme file is "theme.ini" in the program folder.
ThemeConfigPaths DefaultThemeConfigPaths(const std::string& programDir);

// Finds the configuration file (the last candidate whose [system] section
// has gal_engine wins) and reads the theme file, writing missing keys with
// 0. Results: whether a configuration file was found; chosen gets its path.
bool ReadThemeConfig(const ThemeConfigPaths& paths, std::string* chosen);

int GetMachineType();
int GetThemeMode();
int GetClientCode();
// Forgets the theme values (tests, or a restart of the toolkit).
void ResetThemeConfig();

// Prints "Set isRussian = %d\n" and stores the flag.
void SetIsRussian(int flag);
int GetIsRussian();
