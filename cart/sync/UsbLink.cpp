/*
 * Serves the sync commands over a serial port that may vanish and return. One thread runs Loop:
 * when a pass is due it reads the kernel's device list, picks the bridge or the fallback device
 * and opens the port, and between passes it reads single bytes and hands them to the command
 * service. A read or command failure closes the port and brings the next pass forward. Other
 * threads touch only the stop flag and, under its lock, the name of the open device. Start and
 * Stop work on the thread object without a lock, so their caller must keep them from overlapping.
 */
#include "cart/sync/UsbLink.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "cart/base/CartLog.h"
#include "cart/sync/DescriptorStream.h"
#include "platform/AtomicFile.h"

namespace cartsync {

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kTestFixtureProduct = "TVXPANELKEY-61875";
constexpr int kBridgeBaud = 115200, kTestBaud = 230400;

std::string ReadText(const std::string& path, bool& ok)
{
    std::string text;
    ok = !path.empty() && ReadWholeFile(path, text, nullptr, 1 << 20) == FileReadResult::Ok;
    return text;
}

} // namespace

// Cuts the list into sections at "Bus=" and looks only at the first one with the bridge's vendor
// and product ids. If that section lacks "Product=" or "Dev#=", the answer is not found, even when
// a later section would match.
BridgeInfo FindBridge(const std::string& deviceList, int lastDevNum)
{
    BridgeInfo info;
    info.devNum = lastDevNum;
    size_t at = deviceList.find("Bus=");
    while (at != std::string::npos) {
        const size_t start = at + 4;
        const size_t next = deviceList.find("Bus=", start);
        const std::string section =
            deviceList.substr(start, next == std::string::npos ? std::string::npos : next - start);
        at = next;
        if (section.find("Vendor=10c4 ProdID=ea60") == std::string::npos)
            continue;
        const size_t product = section.find("Product=");
        const size_t dev = section.find("Dev#=");
        if (product == std::string::npos || dev == std::string::npos)
            return info;
        const size_t from = product + 8;
        const size_t lineEnd = section.find('\n', from);
        std::string text = section.substr(from, lineEnd == std::string::npos ? std::string::npos : lineEnd - from);
        // The line's last character is dropped before the compare, so test mode needs exactly one
        // more character after the product name.
        if (!text.empty())
            text.pop_back();
        info.testMode = text == kTestFixtureProduct;
        const size_t speed = section.find("Spd=", dev);
        // atoi skips the padding: "Dev#=  7 Spd=12" gives 7.
        if (speed != std::string::npos)
            info.devNum = std::atoi(section.substr(dev + 5, speed - dev - 5).c_str());
        info.found = true;
        return info;
    }
    return info;
}

int FindBridgeTty(const std::string& usbSerialList)
{
    size_t start = 0;
    while (start < usbSerialList.size()) {
        size_t end = usbSerialList.find('\n', start);
        const std::string line =
            usbSerialList.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.find("cp210") != std::string::npos) {
            const char* p = line.c_str();
            while (*p == ' ')
                ++p;
            // Without this check atoi would turn a line with no number into 0, which is a real tty
            // number. A line starting "0:" still gives 0, as atoi stops at the colon.
            if (*p < '0' || *p > '9')
                return -1;
            return std::atoi(p);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return -1;
}

void CUsbSyncLink::Start(const UsbLinkConfig& config, const SyncHooks& hooks)
{
    Stop();
    // Stop() has left the flag set; the new thread would end at once if it were not cleared before
    // the thread starts.
    m_stop = false;
    m_thread = std::thread(&CUsbSyncLink::Loop, this, config, hooks);
}

void CUsbSyncLink::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

std::string CUsbSyncLink::OpenDevice() const
{
    std::lock_guard<std::mutex> guard(m_deviceLock);
    return m_openDevice;
}

void CUsbSyncLink::Loop(UsbLinkConfig config, SyncHooks hooks)
{
    CDescriptorStream stream(-1, 100, 2000);
    // The service looks at the link's own flag, so a running command can notice Stop(). The
    // pointer stays good because the thread is joined before the link object goes.
    hooks.stop = &m_stop;
    CDavaService service(stream, SyncTransport::Usb, hooks);
    int openedDevNum = -1;
    int lastDevNum = -1;
    bool onFallback = false;
    bool found = false;
    int fails = 0;
    auto nextPass = Clock::now();
    auto setDevice = [&](const std::string& device) {
        std::lock_guard<std::mutex> guard(m_deviceLock);
        m_openDevice = device;
    };
    // Leaves openedDevNum alone: a caller that goes on looping resets it to -1, so that the next
    // bridge counts as a new one.
    auto closePort = [&]() {
        if (stream.IsOpen())
            CART_LOG("close sync port %d\n", stream.Descriptor());
        stream.Close();
        setDevice({});
        onFallback = false;
    };
    while (!m_stop) {
        if (Clock::now() >= nextPass) {
            bool listRead = false;
            const std::string list = ReadText(config.deviceList, listRead);
            BridgeInfo bridge;
            if (listRead) {
                bridge = FindBridge(list, lastDevNum);
                found = bridge.found;
            } else {
                // An unreadable list says nothing about the bridge, so the last known answer
                // stands and an open port is not dropped for it.
                bridge.found = found;
                bridge.devNum = lastDevNum;
                bridge.testMode = g_DavaState.bTestMode.load() != 0;
            }
            if (bridge.found) {
                lastDevNum = bridge.devNum;
                g_DavaState.bTestMode = bridge.testMode ? 1 : 0;
                // A bridge plugged in again gets a new device number, so 7 turning into 8 means
                // the open descriptor belongs to a device that is gone, even if the tty has the
                // same name. The second test retries an open that failed.
                if (bridge.devNum != openedDevNum || !stream.IsOpen()) {
                    closePort();
                    openedDevNum = -1;
                    bool ok = false;
                    const int tty = FindBridgeTty(ReadText(config.usbSerialList, ok));
                    if (tty >= 0) {
                        const std::string path = config.ttyPrefix + std::to_string(tty);
                        const int fd = OpenSyncSerialPort(path, bridge.testMode ? kTestBaud : kBridgeBaud);
                        CART_LOG("open %s return %d\n", path.c_str(), fd);
                        if (fd >= 0) {
                            stream.Reset(fd);
                            service.Restart();
                            openedDevNum = bridge.devNum;
                            setDevice(path);
                        }
                    }
                }
                nextPass = Clock::now() + std::chrono::milliseconds(config.passIntervalMs);
            } else if (fails < config.passesBeforeFallback) {
                // With the default settings the passes at about 0, 1000 and 2000 ms are spent here
                // and the fallback opens at about 3000 ms. The count is not reset when a bridge
                // turns up.
                ++fails;
                nextPass = Clock::now() + std::chrono::milliseconds(config.earlyPassMs);
            } else {
                // Only a port left from a bridge is closed; a fallback port already open stays in
                // use from pass to pass.
                if (stream.IsOpen() && !onFallback) {
                    closePort();
                    openedDevNum = -1;
                }
                if (!stream.IsOpen() && !config.fallbackDevice.empty()) {
                    const int fd = OpenSyncSerialPort(config.fallbackDevice, kBridgeBaud);
                    if (fd >= 0) {
                        stream.Reset(fd);
                        service.Restart();
                        onFallback = true;
                        setDevice(config.fallbackDevice);
                    }
                }
                nextPass = Clock::now() + std::chrono::milliseconds(config.passIntervalMs);
            }
        }
        if (!stream.IsOpen()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        uint8_t byte = 0;
        const int r = stream.Read(&byte, 1);
        // A read result of 0 is no failure by itself: the loop goes round, looks at the stop flag
        // and reads again.
        if (r < 0 || (r == 1 && !service.Run(byte)) || stream.Failed()) {
            // The peer or the bridge is gone: the next pass opens the port again.
            closePort();
            openedDevNum = -1;
            nextPass = Clock::now() + std::chrono::milliseconds(100);
        }
    }
    closePort();
}

} // namespace cartsync
