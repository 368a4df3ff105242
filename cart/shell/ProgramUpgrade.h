// The manufacturer menu's upgrades from a USB disk, behind a narrow
// interface: the program package (checked and staged before anything of
// the installed program changes; the new program runs from the next
// start), the OEM texts and pictures, and the acquisition board's firmware.
// Nothing is run from the disk and nothing is made world-writable.
#pragma once

#include <string>

// What an upgrade step shows in the manufacturer menu's panel.
struct UpgradeResult {
    bool ok = false;
    std::string message; // English key of the language text to show
};

// The names a program package may have on the disk, in the order they are
// looked for. Each must be a package of the sync service's checked format
// (cart/sync/ProgramPackage.h); a folder or an archive without its manifest
// is not installed.
inline constexpr const char* kDiskPackageNames[] = {"TAVROA_UPDATE", "update.bin", "arm-tva.tar.gz", "arm-tva.tgz"};

// Installs the first program package found on the disk mounted at diskRoot
// into installRoot (the cart's /opt): checked and staged first, then
// swapped in; a package that fails any check changes nothing.
UpgradeResult UpgradeProgramFromDisk(const std::string& diskRoot, const std::string& installRoot);

// Copies the plain files of diskRoot/arm-tva/tavroa/oem into the program
// folder's oem/ (each through a temporary file and a rename). Results: ok
// when the folder was there and every file was copied.
UpgradeResult CopyOemFiles(const std::string& diskRoot);

// The acquisition board's firmware upgrade from diskRoot/upgrade.tvx: the
// board's update mode is entered with 0xC0 and awaited (0xD0 or 0x43) for at
// most waitMs, then the file goes up with the sync service's firmware upload
// (cart/sync/FirmwareUpload.h).
UpgradeResult UpgradeBoardFirmware(const std::string& diskRoot, int waitMs = 10000);
