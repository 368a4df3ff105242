// The device root of a desktop run: one folder that holds what the cart
// finds at fixed places, laid out as on the cart (ROOT/dev/tvdev/powfd,
// ROOT/proc/cpuinfo, ROOT/mnt, ...), so the path table points under it.
//
// Rules:
// 1. The key and power board, printer board, acquisition board, sync port
//    and the thermal head are pseudo-terminals; their device names are links to the slave
//    ends, replaced on every start. A device name that is no link (a
//    simulator of the user's own) is left alone.
// 2. Kernel files are written only when missing, so a user can change them
//    (another platform in cpuinfo, no USB disk in scsi) between runs.
// 3. The USB disk is the folder ROOT/mnt, always plugged in and mounted.
// 4. No command of the cart reaches this machine: mount, reboot, the Wi-Fi
//    programs and every other only note themselves in ROOT/commands.log;
//    nothing here is mounted, set, killed or rebooted.
// 5. The program folder is ROOT/program: the settings files and the
//    archive are written there; the read-only folders of the real program
//    folder (language, pictures, configuration) are linked into it.
// 6. ROOT/workstation-sync is the far end of the sync port: a workstation
//    on this machine opens it as its serial port to the cart (the desktop
//    cart joins the two, PtyBridge.h). The sync port serves both the
//    cart's fixed sync device and its USB bridge's tty. The link goes
//    when the run ends, so no workstation opens a dead pseudo-terminal.
// 7. The cart's storage is a folder of this machine: its size is what it
//    holds plus what this machine has left, so a nearly full disk here
//    reads as a nearly full cart only when the cart could not write.
#pragma once

#include "cart/desktop/KeyBoardSimulator.h"
#include "cart/desktop/PtyDevice.h"

#include <string>

class CDeviceRoot {
public:
    CDeviceRoot() = default;
    ~CDeviceRoot() { RemoveWorkstationPort(); }
    CDeviceRoot(const CDeviceRoot&) = delete;
    CDeviceRoot& operator=(const CDeviceRoot&) = delete;

    // Lays out root (made when missing), points the path table and the
    // command rules at it (commands are noted in ROOT/commands.log from
    // then on). programSource is the real program folder. Results: true;
    // false with error set.
    bool Prepare(const std::string& root, const std::string& programSource, std::string* error);

    // The absolute device root.
    const std::string& Root() const { return m_root; }
    std::string File(const std::string& relative) const { return m_root + "/" + relative; }

    CKeyBoardSimulator& Board() { return m_board; }
    CPtyDevice& AcquisitionBoard() { return m_acquisitionBoard; }
    CPtyDevice& ThermalHead() { return m_thermalHead; }
    CPtyDevice& SyncPort() { return m_syncPort; }
    CPtyDevice& WorkstationPort() { return m_workstationPort; }
    // The device a workstation opens to reach the cart's sync port.
    std::string WorkstationPortPath() const { return File("workstation-sync"); }
    // Removes ROOT/workstation-sync while it is still the link to this
    // run's device (a later run's link or a device of the user's own stays).
    void RemoveWorkstationPort();

private:
    bool LinkDevice(const CPtyDevice& device, const std::string& path, std::string* error);

    std::string m_root;
    CKeyBoardSimulator m_board;
    CPtyDevice m_acquisitionBoard;
    CPtyDevice m_syncPort;
    CPtyDevice m_workstationPort;
    CPtyDevice m_thermalHead;
};

// Rule 7: the size of the storage folder (the files under it, the USB
// disk's folder left out of the internal storage) and this machine's space
// left for it. Results: 1; 0 when the folder cannot be measured.
int MeasureStorageFolder(const std::string& folder, unsigned long long& totalBytes, unsigned long long& freeBytes);
