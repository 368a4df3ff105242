// The cart program's start-up and shut-down: board platform, a sane clock,
// the printer ports, the acquisition board, the settings files, the
// language, the archive on the internal flash or a USB disk, the patient
// database and the USB monitor; then the main screen until switch-off, and
// the shut-down in a fixed order that ends with the key and power board
// cutting the power.
//
// Every device and file comes from the path table (CartPaths.h), so the
// sequence runs on simulated devices in tests.
#pragma once

#include <ctime>

inline constexpr int kDefaultPrinterBaud = 115200;

extern char g_ProductName[49];
extern char g_PrintBoardVersion[16];

// The application's main function: start-up, the main screen, shut-down.
// Runs on the toolkit's GUI thread. Results: 0 after a normal shut-down;
// -1 when the storage setting cannot be written back.
int MiniGUIAppMain(int argc, const char* const* argv);

// Start-up up to the main screen. Results: 0; -1 as MiniGUIAppMain.
int RunStartUp(int argc, const char* const* argv);
// Shut-down after the main screen.
void RunShutDown();

// The printer port speed: the one command-line argument as a decimal
// number, else 115200 (also for a number that is not a positive int).
int PrinterPortSpeed(int argc, const char* const* argv);

// Detects the board platform from the cpuinfo file once and stores it in
// g_platform. Results: 1 SmartARM3250, 2 RK3308, -1 unknown.
int Checkplatformcpuinfo();
// Lets the next call detect again (tests).
void ResetPlatformDetection();

// Sets 31 December 2015 01:00 local time when the clock was never set.
void SetDefaultClock();
// The time the clock is set to when it reads now. Results: true with
// replacement filled when now is earlier than one hour after the epoch.
bool DefaultClockTime(time_t now, time_t* replacement);

void ClearUsbState();

// The picture behind every window until the main screen is up, relative to
// the program folder.
const char* GetDesktopPicture();
// The desktop picture as a full path: the toolkit's desktop hook, which the
// main screen removes when it comes up.
const char* DesktopPicturePath();

// Reads the product name of the language setting from the OEM file.
void ReadProductName();
