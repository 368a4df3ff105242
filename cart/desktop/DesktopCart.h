// tavroa on a desktop: the cart program in an SDL window, with the
// window's mouse as the touch screen, the keyboard as the key board
// (DesktopKeys.h), the serial devices simulated on pseudo-terminals and the
// USB disk a folder, all under one device root (DeviceRoot.h). Chosen by
// --device-root DIR or the TAVROA_DEVICE_ROOT environment variable; without
// either the program runs on the cart's own devices.
#pragma once

#include <string>

inline constexpr const char* kDeviceRootVariable = "TAVROA_DEVICE_ROOT";

struct DesktopCartOptions {
    std::string deviceRoot; // empty: the cart's own devices
    std::string script;     // an input script (CartScript.h); empty: none
};

// Takes --device-root DIR and --script FILE (also as --option=value) out of
// argv, leaving the cart's own arguments; the device root falls back to
// the environment variable. Results: true; false with error for an option
// without its value or a script without a device root.
bool TakeDesktopOptions(int& argc, char** argv, DesktopCartOptions& options, std::string* error);

// The file the next printed strip goes to: strip-NNN.png in folder, one
// number above the highest strip already there, so a new run never
// overwrites the paper of an earlier one.
std::string NextStripFile(const std::string& folder);

// The whole cart program on the desktop. Results: 0 after a normal
// switch-off or a closed window; 1 when the device root or the window
// cannot be set up or the program failed; 3 when the input script failed.
int RunDesktopCart(const DesktopCartOptions& options, int argc, char** argv);
