// The shell's dialogs that screens below the shell open: the manufacturer
// password, the numbered notices, the lead-off pop-up and the on-screen
// keyboard for a text field. The shell installs them at start-up (the
// screens may not include the shell); an empty hook does nothing and
// answers "refused" / "not shown".
#pragma once

#include "cart/gui/GuiTypes.h"

#include <cstdint>
#include <functional>

// The notice numbers screens below the shell show.
inline constexpr int kNoticeProhibited = 4;

struct ShellHooks {
    // Results: 1 when the manufacturer password was given right.
    std::function<int(HWND owner)> askManufacturerPassword;
    // Shows the shell's notice of that number (4: "Prohibited operation!").
    std::function<void(HWND owner, int notice)> showNotice;
    // The "Save Over" notice.
    std::function<void(HWND owner)> showSaved;
    // The lead-off pop-up: opened modally with the off and overload words;
    // while it is open, updated (both words 0 close it); closed when the
    // acquisition ends.
    std::function<void(HWND owner, uint16_t off, uint16_t overload)> openLeadOff;
    std::function<void(uint16_t off, uint16_t overload)> updateLeadOff;
    std::function<void()> closeLeadOff;
    std::function<bool()> leadOffShown;
    // Edits a dialog's text field on the on-screen keyboard (mode 0 full,
    // 1 numbers in [minimum, maximum], 2 letters).
    std::function<void(HWND hDlg, int id, int mode, int minimum, int maximum)> editField;
    // The shell's service dialogs of the factory project dialog: touch
    // calibration, the language chooser, the password change and the
    // parameter settings (the factory switches).
    std::function<void(HWND owner)> calibrateTouch;
    std::function<void(HWND owner)> chooseLanguage;
    std::function<void(HWND owner)> changePassword;
    std::function<void(HWND owner)> parameterSettings;
};

// Installed at start-up before the first window, or by a test.
void SetShellHooks(ShellHooks hooks);
// A copy of the installed hooks (read on the GUI thread).
ShellHooks GetShellHooks();
