// Every device, kernel file and fixed folder the cart program touches comes
// from this one table, so that tests point them at pseudo-terminals and
// temporary files. Paths are set before the threads that use them start.
//
// Rules:
// 1. Files of the program (settings, language, pictures) live under the
//    program folder, the folder of the running executable.
// 2. Scratch files and sockets that the cart kept under fixed /tmp names live
//    in a private runtime folder of mode 0700 and are opened with O_NOFOLLOW
//    (and O_EXCL when created), so no other user can plant or redirect them.
// 3. A name read from a setting or a directory listing is a bare name before
//    it builds a path (IsBareName).
#pragma once

#include <string>

enum class CartPathId {
    ProgramDir,          // folder of the executable
    RuntimeDir,          // private scratch folder, mode 0700
    HelperSocket,        // the command helper's listening socket
    AcquisitionBoard,    // /dev/tvdev/ecgfd
    PowerBoard,          // /dev/tvdev/powfd
    KeyBoard,            // /dev/tvdev/skbfd
    PrinterBoard,        // /dev/tvdev/prtfd
    ThermalHead,         // /dev/tvdev/spifd
    BacklightDevice,     // /dev/tvdev/pwmfd
    BacklightBrightness, // sysfs brightness file of the RK3308 backlight
    SyncPort,            // /dev/tvdev/syncfd
    SyncPortBridge,      // /dev/ttyCp2102
    InputEventPrefix,    // /dev/input/event, followed by the event number
    CpuInfo,             // /proc/cpuinfo
    SerialNumber,        // /proc/serialno
    ScsiDevices,         // /proc/scsi/scsi
    Mounts,              // /proc/mounts
    InputDevices,        // /proc/bus/input/devices
    UsbMountPoint,       // /mnt, where USB disks are mounted
    InternalStorage,     // /opt, the file system of the internal archive
    UsbArchiveDir,       // /mnt/tavroa_archive/ (with the trailing slash)
    UsbPrinter,          // /dev/lp0
    UsbPrinterDeviceId,  // sysfs IEEE 1284 device ID of the USB printer
    TouchControllerBus,  // /dev/i2c-1, the touch controller's bus
    KernelVersion,       // /proc/version
    SystemVersion,       // /etc/version, the system image's version
    TouchCalibration,    // /etc/pointercal, the touch screen's calibration
    Count
};

// The current path of an entry.
const std::string& CartPath(CartPathId id);

// Replaces an entry (start-up and tests only).
void SetCartPath(CartPathId id, const std::string& path);

// Restores every entry to its built-in value.
void ResetCartPaths();

// Puts every entry but the program folder under root (an absolute folder),
// as root followed by the built-in path, so a desktop run finds its
// simulated devices, kernel files and USB disk folder there.
void SetCartDeviceRoot(const std::string& root);

// The program folder joined with a relative path ("settings.ini",
// "language/English.ini").
std::string CartProgramFile(const std::string& relative);

// A file of the private runtime folder.
std::string CartRuntimeFile(const std::string& name);

// Creates the runtime folder with mode 0700 when it is missing. Results: 0
// when it exists as a real folder of this user with no access for others;
// -1 otherwise (also when it is a link), with errno set.
int EnsureRuntimeDir();

// Opens a file of the runtime folder without following a link. With O_CREAT
// in flags an old file of that name is removed first and the new one is made
// with O_EXCL, mode 0600. Results: the descriptor; -1 with errno set.
int OpenRuntimeFile(const std::string& name, int flags);

// True when name can stand as one path component: not empty, no '/', no
// "..", no control characters.
bool IsBareName(const char* name);
