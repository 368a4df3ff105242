/*
 * Holds the USB link and the network link, with the windows, hooks and command runner the shell
 * hands in, in one static object behind one lock. The setters only store; a start builds its
 * configuration and takes a copy of the hooks under the same lock, so a hook set later does not
 * reach a link that already runs. The screen state goes past all this, straight into g_DavaState.
 */
#include "cart/sync/SyncLinks.h"

#include <mutex>

#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/gui/Gui.h"
#include "cart/sync/UsbLink.h"
#include "cart/sync/WifiNetworks.h"
#include "cart/sync/WifiSync.h"

namespace {

// The key code the acquisition and main screens take the sync's requests by.
constexpr WPARAM kGatherKey = 10;

struct Links {
    std::mutex lock;
    cartsync::CUsbSyncLink usb;
    cartsync::CWifiSyncService wifi;
    HWND usbWindow = HWND_NULL;
    HWND wifiWindow = HWND_NULL;
    std::function<int(const std::vector<std::string>&, std::string*)> run;
    cartsync::SyncHooks hooks;
};

Links& TheLinks()
{
    static Links links;
    return links;
}

// Called with the links' lock held.
cartsync::SyncHooks CartHooks()
{
    // Works on a copy, so the default key handler below never lands in the stored hooks and a
    // later SetSyncServiceHooks starts from what the shell gave.
    cartsync::SyncHooks hooks = TheLinks().hooks;
    if (!hooks.postGatherKey) {
        hooks.postGatherKey = [](uint32_t flags) {
            PostMessage(HWND_DESKTOP, MSG_KEYUP, kGatherKey, static_cast<LPARAM>(flags));
        };
    }
    return hooks;
}

// Called with the links' lock held.
cartsync::WifiPlatform PlatformOf(const Links& links)
{
    cartsync::WifiPlatform platform;
    platform.programDir = CartProgramFile("");
    platform.interfaceListDir = "/sys/class/net";
    platform.resolvConf = "/etc/resolv.conf";
    platform.kernelVersionFile = "/proc/version";
    platform.run = links.run;
    return platform;
}

} // namespace

cartsync::WifiPlatform CartWifiPlatform()
{
    Links& links = TheLinks();
    std::lock_guard<std::mutex> guard(links.lock);
    return PlatformOf(links);
}

void SetDavaMainWindow(HWND window)
{
    std::lock_guard<std::mutex> guard(TheLinks().lock);
    TheLinks().usbWindow = window;
}

int StartUsbDava(const char* device)
{
    Links& links = TheLinks();
    std::lock_guard<std::mutex> guard(links.lock);
    cartsync::UsbLinkConfig config;
    config.fallbackDevice = device ? device : "";
    // No device list is set here and no passes are granted, so the link's first pass finds no
    // bridge and goes straight to the device given.
    config.passesBeforeFallback = 0;
    CART_LOG("USB sync link on %s\n", config.fallbackDevice.c_str());
    links.usb.Start(config, CartHooks());
    return -1;
}

void SetWifiMainWindow(HWND window)
{
    std::lock_guard<std::mutex> guard(TheLinks().lock);
    TheLinks().wifiWindow = window;
}

void StartWifiDava(const char* host, const char* port)
{
    Links& links = TheLinks();
    std::lock_guard<std::mutex> guard(links.lock);
    const cartsync::WifiPlatform platform = PlatformOf(links);
    CART_LOG("network sync link to %s:%s\n", host ? host : "", port ? port : "");
    links.wifi.Start(cartsync::CartWifiSyncConfig(platform), CartHooks());
}

void SetDavaUiState(int state)
{
    cartsync::g_DavaState.nActivity = state;
}

void CloseDava()
{
    Links& links = TheLinks();
    std::lock_guard<std::mutex> guard(links.lock);
    // Joins the link's thread with the lock held, so a hook running on that thread must not call a
    // function here that takes the lock: both would wait forever.
    links.usb.Stop();
}

void StopWifiDava()
{
    Links& links = TheLinks();
    std::lock_guard<std::mutex> guard(links.lock);
    links.wifi.Stop();
}

void SetSyncCommandRunner(std::function<int(const std::vector<std::string>& argv, std::string* output)> run)
{
    std::lock_guard<std::mutex> guard(TheLinks().lock);
    TheLinks().run = std::move(run);
}

void SetSyncServiceHooks(cartsync::SyncHooks hooks)
{
    std::lock_guard<std::mutex> guard(TheLinks().lock);
    TheLinks().hooks = std::move(hooks);
}
