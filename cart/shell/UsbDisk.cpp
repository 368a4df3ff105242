/*
 * Keeps track of a USB disk through the kernel's device and mount lists, mounts and unmounts it
 * with shell commands, and follows kernel events on a thread. A received message goes from Loop
 * through HandleMessage to ClassifyUsbEvent, whose answer leads to mount attempts, a change of
 * g_bDiskRemoveSeen, or Unmount. The hooks let Unmount move the archive off the disk, so they must
 * be set before the monitor starts if the first event is to reach them.
 */
#include "cart/shell/UsbDisk.h"

#include "cart/archive/ArchiveCopy.h"
#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"
#include "cart/shell/CommandHelper.h"
#include "cart/shell/CommandRules.h"
#include "cart/shell/ShellCommand.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/netlink.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

// Each flag is atomic by itself, but they are not updated together, so another thread may see one
// changed before the next.
std::atomic<int> g_bHasUSB {0};
std::atomic<int> g_bDoMount {0};
std::atomic<int> g_bDiskRemoveSeen {0};

namespace {

constexpr size_t kKernelListMax = 65536;

std::mutex g_hooksLock;
UsbDiskHooks g_hooks;

void CallHook(std::function<void()> UsbDiskHooks::*hook)
{
    std::function<void()> call;
    {
        std::lock_guard<std::mutex> lock(g_hooksLock);
        // Copies the hook under the lock and calls it after release, so a slow hook blocks nobody
        // and a hook may itself call SetUsbDiskHooks.
        call = g_hooks.*hook;
    }
    if (call)
        call();
}

// The whole list file (bounded); false when it cannot be opened.
bool ReadKernelList(CartPathId id, std::string& text)
{
    FILE* stream = std::fopen(CartPath(id).c_str(), "r");
    if (stream == nullptr) {
        CART_LOG("%s: %s\n", CartPath(id).c_str(), std::strerror(errno));
        return false;
    }
    text.clear();
    char buffer[1024];
    size_t got;
    while (text.size() < kKernelListMax && (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        text.append(buffer, got);
    std::fclose(stream);
    return true;
}

// The setting is a plain int in g_Settings, so the accesses here go through atomic_ref; any access
// from another thread at the same time has to be atomic too.
std::atomic_ref<int> StorageDevice()
{
    return std::atomic_ref<int>(g_Settings.storagedevice);
}

// The unmount commands, lazy first. Results: true when one succeeded.
bool UnmountCommands()
{
    // The lazy form detaches /mnt even while files on it are open; the plain form is tried only
    // when that fails.
    if (mysystem("umount /mnt -l") >= 0)
        return true;
    CART_LOG("mysystem(umount /mnt -l) < 0\n");
    if (mysystem("umount /mnt") >= 0)
        return true;
    CART_LOG("mysystem(umount /mnt) < 0\n");
    return false;
}

// Stops at the first command that returns 0, so the order of kMountCommands is the order of
// preference. The runner decides where the commands execute.
template <typename Runner>
int MountWith(Runner run)
{
    for (const char* command : kMountCommands) {
        if (run(command) == 0)
            return 1;
    }
    return 0;
}

} // namespace

void SetUsbDiskHooks(UsbDiskHooks hooks)
{
    std::lock_guard<std::mutex> lock(g_hooksLock);
    g_hooks = std::move(hooks);
}

int CheckUsbDevice()
{
    std::string list;
    if (!ReadKernelList(CartPathId::ScsiDevices, list))
        return g_bHasUSB;
    // Too short for a match: the three texts searched for below take 28 characters together.
    if (list.size() < 20) {
        g_bHasUSB = 0;
        return 0;
    }
    CART_LOG("buf:\n%s\n", list.c_str());
    size_t at = 0;
    while ((at = list.find("Host: scsi", at)) != std::string::npos) {
        // Steps past the 10 characters of the marker, so the next search finds the next entry
        // rather than this one again.
        at += 10;
        size_t type = list.find("Type:", at);
        if (type == std::string::npos)
            break;
        type += 5;
        while (type < list.size() && list[type] == ' ')
            ++type;
        // Takes 13 characters, the length of "Direct-Access", after the spaces that follow
        // "Type:".
        if (list.substr(type, 13).find("Direct-Access") != std::string::npos)
            g_bHasUSB = 1;
    }
    return g_bHasUSB;
}

int CheckMount()
{
    // Once the flag is 1 the mount list is not read again, so whatever unmounts the disk must
    // clear the flag.
    if (g_bDoMount == 1)
        return 1;
    std::string list;
    if (!ReadKernelList(CartPathId::Mounts, list))
        return g_bDoMount;
    CART_LOG("g_bHasUSB:%d \n", g_bHasUSB.load());
    // Needs g_bHasUSB to be 1, so CheckUsbDevice must have seen the disk before a mount can be
    // reported here.
    const bool mounted =
        g_bHasUSB == 1 &&
        (list.find("/dev/sda1 /mnt") != std::string::npos || list.find("/dev/sdb1 /mnt") != std::string::npos ||
         list.find("/dev/sdc1 /mnt") != std::string::npos || list.find("/dev/sda1") != std::string::npos);
    if (mounted) {
        CART_LOG("g_bDoMount = TRUE\n");
        g_bDoMount = 1;
    } else {
        CART_LOG("g_bDoMount = FALSE\n");
        g_bDoMount = 0;
    }
    return g_bDoMount;
}

int MountUDisk()
{
    return MountWith(mysystem);
}

int TryMountUDisk()
{
    return MountWith(RunShellCommand);
}

int FindUsbDisk()
{
    // A successful mount command is not enough: the mount table is read again and has the last
    // word.
    if (UsbDiskMounted() || (MountUDisk() == 1 && UsbDiskMounted())) {
        g_bDoMount = 1;
        return 1;
    }
    CART_LOG("no USB disk on /mnt\n");
    return 0;
}

int DoUMount()
{
    // The database is closed first, as an open file on the disk would make the plain umount fail
    // as busy.
    CallHook(&UsbDiskHooks::closeUsbDatabase);
    if (!UnmountCommands())
        return 0;
    g_bDoMount = 0;
    return 1;
}

int ClassifyUsbEvent(const char* message, size_t length, bool diskRemoveSeen)
{
    // The header ("action@path") comes first; the fields after it are
    // separated by NUL bytes, so the header is a C string within length.
    const std::string header(message, strnlen(message, length));
    // Searches only the header. "remove@/block/sda", a NUL and further fields give the header
    // "remove@/block/sda", which is classed as a block removal.
    auto has = [&](const char* text) { return header.find(text) != std::string::npos; };
    if (has("add@/class/scsi_device") || has("add@/devices/virtual/bdi"))
        return kUsbEventDiskAdded;
    if (has("remove@/class/usb/lp0"))
        return kUsbEventPrinterRemoved;
    if (has("remove@/block/sd"))
        return kUsbEventBlockRemoved;
    // The usb-ohci path counts only after a disk's block device was removed; the other controller
    // path counts without that.
    if ((has("remove@/devices/platform/usb-ohci") && diskRemoveSeen) || has("remove@/devices/platform/ff440000.usb"))
        return kUsbEventControllerRemoved;
    return kUsbEventNone;
}

CUsbMonitor::CUsbMonitor() : sleepSeconds([](int seconds) { sleep(static_cast<unsigned>(seconds)); }) {}

CUsbMonitor::~CUsbMonitor()
{
    // Destroying a std::thread that is still joinable terminates the process.
    Stop();
}

int CUsbMonitor::Start()
{
    // A thread whose Loop has ended by itself stays joinable until it is joined, so a restart
    // needs Stop first.
    if (m_thread.joinable())
        return 0;
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (fd < 0) {
        CART_LOG("netlink: %s\n", std::strerror(errno));
        return -1;
    }
    const int bufferSize = 1024;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
    sockaddr_nl address {};
    address.nl_family = AF_NETLINK;
    address.nl_pid = 0; // the kernel assigns a unique port
    address.nl_groups = 1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        CART_LOG("netlink bind: %s\n", std::strerror(errno));
        close(fd);
        return -1;
    }
    m_socket = fd;
    // Must be set before the thread starts, or Loop could read false and end at once.
    m_running = true;
    m_thread = std::thread([this] { Loop(); });
    return 0;
}

// Joins before closing, because Loop uses the socket without a lock. It must not run on the
// monitor thread, hooks included, since a thread cannot join itself.
void CUsbMonitor::Stop()
{
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
    if (m_socket >= 0)
        close(m_socket);
    m_socket = -1;
}

void CUsbMonitor::Loop()
{
    while (m_running) {
        pollfd p {m_socket, POLLIN, 0};
        // Wakes at least every 100 ms while idle, so that Stop is noticed without an event.
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[2048] = {};
        sockaddr_nl sender {};
        socklen_t senderLength = sizeof sender;
        const ssize_t got =
            recvfrom(m_socket, buffer, sizeof buffer - 1, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (got <= 0)
            continue;
        if (!HandleMessage(buffer, static_cast<size_t>(got), sender.nl_pid)) {
            m_running = false;
            break;
        }
    }
}

bool CUsbMonitor::HandleMessage(const char* message, size_t length, unsigned senderPort)
{
    if (senderPort != 0)
        return true;
    switch (ClassifyUsbEvent(message, length, g_bDiskRemoveSeen != 0)) {
    case kUsbEventDiskAdded:
        DiskAdded();
        return true;
    case kUsbEventPrinterRemoved:
        // After this, a usb-ohci removal is ignored until another block removal sets the flag
        // again.
        g_bDiskRemoveSeen = 0;
        return true;
    case kUsbEventBlockRemoved:
        g_bDiskRemoveSeen = 1;
        return true;
    case kUsbEventControllerRemoved:
        return Unmount();
    default:
        return true;
    }
}

// Gives the disk a second to settle, then tries five times. A further second passes only when no
// disk is listed, so the waits add up to at most 6 seconds; a failed mount is retried at once.
// Loop reads no further events meanwhile.
void CUsbMonitor::DiskAdded()
{
    sleepSeconds(1);
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (CheckUsbDevice()) {
            if (MountUDisk()) {
                g_bDoMount = 1;
                return;
            }
        } else {
            sleepSeconds(1);
        }
    }
}

bool CUsbMonitor::Unmount()
{
    // Nothing to undo when no disk is mounted and the archive is not on the USB disk
    // (storagedevice 1).
    if (!CheckMount() && StorageDevice().load() != 1)
        return true;
    CART_LOG("Try to uninstall....\n");
    if (StorageDevice().load() == 1) {
        CallHook(&UsbDiskHooks::closeUsbDatabase);
        // Has to come between the two hooks: openDatabase opens the archive that is current, which
        // must be the internal one by then.
        StorageDevice().store(0);
        CallHook(&UsbDiskHooks::openDatabase);
        CallHook(&UsbDiskHooks::diskRemoved);
        g_bHasUSB = 0;
        g_bDoMount = 0;
    }
    // Also needed when the archive is internal. After the block above this is the second call, so
    // the hook must accept being called twice.
    CallHook(&UsbDiskHooks::closeUsbDatabase);
    if (UnmountCommands()) {
        g_bHasUSB = 0;
        g_bDoMount = 0;
    }
    // Stores the setting even when unmounting failed, so that the file matches the switch made
    // above.
    if (WriteSettingsKey("storagedevice", StorageDevice().load()) != 0) {
        CART_LOG("cannot write storagedevice; USB monitor ends\n");
        return false;
    }
    return true;
}

namespace {

CUsbMonitor& ProcessMonitor()
{
    // Built on first use and shared by the start and stop functions below.
    static CUsbMonitor monitor;
    return monitor;
}

} // namespace

void MonitorUSBThread()
{
    ProcessMonitor().Start();
}

void StopMonitorUSBThread()
{
    ProcessMonitor().Stop();
}
