// USB disks: detecting a disk in the kernel's SCSI list, mounting it on /mnt
// through the command helper, unmounting it, and the monitor that follows
// the kernel's plug and unplug events and falls back to the internal
// archive when the disk holding it is pulled out.
//
// Rules:
// 1. Kernel events are taken only from the kernel itself (netlink sender
//    port 0); a message from a user process is ignored.
// 2. The flags below are shared by the GUI, monitor, sync and copy threads;
//    each is one atomic word.
// 3. Mount and unmount commands go through the command helper (mysystem);
//    TryMountUDisk runs them in this process.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

extern std::atomic<int> g_bHasUSB;
extern std::atomic<int> g_bDoMount;
extern std::atomic<int> g_bDiskRemoveSeen;

// What the disk routines need of the archive and of the main screen; the
// start-up sets them. An unset hook does nothing.
struct UsbDiskHooks {
    std::function<void()> closeUsbDatabase; // close the USB archive's database
    std::function<void()> openDatabase;     // reopen the current archive's database
    std::function<void()> diskRemoved;      // the main screen: repaint, notice and reboot
};
void SetUsbDiskHooks(UsbDiskHooks hooks);

// Examines the SCSI list. Results: g_bHasUSB (1 when a direct-access device
// is listed); unchanged when the list cannot be read.
int CheckUsbDevice();

// Examines the mount list. Results: g_bDoMount (1 when a USB disk is
// mounted on /mnt); unchanged when the list cannot be read.
int CheckMount();

// The mount commands through the helper until one succeeds. Results: 1; 0
// when all failed.
int MountUDisk();

// The same commands run in this process. Results: 1; 0 when all failed.
int TryMountUDisk();

// The USB disk for the functions that read or write it (upgrades, batch
// analysis), found the one way the archive export finds it: a file system
// mounted on /mnt in the mount table. When none is, the mount commands are
// tried through the helper and the table is read again. Results: 1 when a
// disk is on /mnt (g_bDoMount is then 1); 0 when none.
int FindUsbDisk();

// Closes the USB archive's database and unmounts /mnt (lazily first).
// Results: 1; 0 when both unmount commands failed.
int DoUMount();

enum UsbEventKind {
    kUsbEventNone,
    kUsbEventDiskAdded,
    kUsbEventPrinterRemoved,
    kUsbEventBlockRemoved,
    kUsbEventControllerRemoved,
};

// Classifies one kernel event message. Results: UsbEventKind.
int ClassifyUsbEvent(const char* message, size_t length, bool diskRemoveSeen);

class CUsbMonitor {
public:
    CUsbMonitor();
    ~CUsbMonitor();

    // Opens the kernel event socket and runs the monitor on its own thread.
    // Results: 0; -1 when the socket cannot be opened.
    int Start();
    void Stop();

    // Handles one received message from senderPort. Results: false when the
    // monitor must end (the storage setting could not be written).
    bool HandleMessage(const char* message, size_t length, unsigned senderPort);

    // Waits between mount attempts (tests make it instant).
    std::function<void(int seconds)> sleepSeconds;

private:
    void Loop();
    void DiskAdded();
    bool Unmount();

    int m_socket = -1;
    std::atomic<bool> m_running {false};
    std::thread m_thread;
};

// The process's monitor: started by start-up (a running monitor is left
// alone), stopped and joined at shut-down.
void MonitorUSBThread();
void StopMonitorUSBThread();
