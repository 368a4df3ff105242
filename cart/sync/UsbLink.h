// The USB sync link: finds the CP210x bridge's tty in the kernel's lists,
// opens it (or the fixed fallback device while no bridge is there), follows
// the bridge as it comes and goes, and serves the sync commands on it.
//
// Rules:
// 1. One thread owns the port: it watches the device list between
//    commands and is the only one that opens, reads, writes and closes the
//    descriptor, so no descriptor is closed under a running command.
// 2. The thread stops cooperatively: Stop() sets a flag that every wait
//    looks at, then joins the thread.
// 3. A reopened port starts a new link: the peer must open it again.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "cart/sync/DavaService.h"

namespace cartsync {

struct UsbLinkConfig {
    std::string deviceList;    // the kernel's USB device list; empty: none
    std::string usbSerialList; // "/proc/tty/driver/usbserial"
    std::string ttyPrefix = "/dev/ttyUSB";
    std::string fallbackDevice; // "/dev/tvdev/syncfdb"
    int passIntervalMs = 2000;
    int earlyPassMs = 1000; // the passes without a bridge before the fallback
    int passesBeforeFallback = 3;
};

// What the device list says of the bridge.
struct BridgeInfo {
    bool found = false;
    int devNum = -1;
    bool testMode = false;
};
// Parses the kernel's device list text; devNum keeps lastDevNum when the
// section has "Dev#=" without "Spd=".
BridgeInfo FindBridge(const std::string& deviceList, int lastDevNum);
// The tty number of the first "cp210" line of the usbserial list; -1.
int FindBridgeTty(const std::string& usbSerialList);

class CUsbSyncLink {
public:
    CUsbSyncLink() = default;
    ~CUsbSyncLink() { Stop(); }
    CUsbSyncLink(const CUsbSyncLink&) = delete;
    CUsbSyncLink& operator=(const CUsbSyncLink&) = delete;

    void Start(const UsbLinkConfig& config, const SyncHooks& hooks);
    void Stop();
    bool Running() const { return m_thread.joinable(); }
    // The device the link has open now; empty when none.
    std::string OpenDevice() const;

private:
    void Loop(UsbLinkConfig config, SyncHooks hooks);

    std::thread m_thread;
    std::atomic<bool> m_stop {false};
    mutable std::mutex m_deviceLock;
    std::string m_openDevice;
};

} // namespace cartsync
