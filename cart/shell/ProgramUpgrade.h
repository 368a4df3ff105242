// The manufacturer menu's upgrades from a USB disk, behind a narrow
// interface: the program package (checked and staged before anything of
// the installed program changes; the new program runs from the next
// start), the OEM texts and pictures, and the acquisition board's firmware.
// Nothing is run from the disk and nothing is made world-writable.
#pragma once

#include <functional>
#include <string>

// What an upgrade step shows in the manufacturer menu's panel.
struct UpgradeResult {
    bool ok = false;
    std::string message; // English key of the language text to show
};

// Installs a program package found on the disk mounted at diskRoot.
// The package checker and stager of the sync service is put in here at
// start-up; without one the upgrade reports that no package was found.
using ProgramPackageInstaller = std::function<UpgradeResult(const std::string& diskRoot)>;
void SetProgramPackageInstaller(ProgramPackageInstaller installer);
UpgradeResult InstallProgramPackage(const std::string& diskRoot);

// Copies the plain files of diskRoot/arm-tva/tavroa/oem into the program
// folder's oem/ (each through a temporary file and a rename). Results: ok
// when the folder was there and every file was copied.
UpgradeResult CopyOemFiles(const std::string& diskRoot);

// Sends a firmware file to the acquisition board on fd after it entered its
// update mode. Results: 0 on success, else an error code.
using BoardFirmwareSender = std::function<int(int fd, const std::string& path)>;
void SetBoardFirmwareSender(BoardFirmwareSender sender);

// The acquisition board's firmware upgrade from diskRoot/upgrade.tvx: the
// board's update mode is entered with 0xC0 and awaited (0xD0 or 0x43) for at
// most waitMs, then the file goes to the sender.
UpgradeResult UpgradeBoardFirmware(const std::string& diskRoot, int waitMs = 10000);
