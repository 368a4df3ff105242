/*
 * Records which sync links the shell has started, with their windows, device, host and port, in
 * one shared state behind a mutex. The start and stop calls only change that record, some with a
 * log line; no port or socket is opened here. The USB and network halves do not depend on each
 * other.
 */
#include "cart/archive/DavaLink.h"

#include "cart/base/CartLog.h"

#include <atomic>
#include <mutex>
#include <string>

namespace {

// Every field is read and written with lock held.
struct LinkState {
    std::mutex lock;
    HWND usbWindow = HWND_NULL;
    HWND wifiWindow = HWND_NULL;
    bool usbRunning = false;
    std::string usbDevice;
    bool wifiRunning = false;
    std::string host;
    std::string port;
    // Stays -1 here, so StartUsbDava returns -1.
    int usbPort = -1;
};

LinkState& State()
{
    static LinkState state;
    return state;
}

// Atomic, because it is set without the lock.
std::atomic<int> g_uiState {0};

// Null gives an empty string; longer text is cut at 256 bytes.
std::string Bounded(const char* text)
{
    return text ? std::string(text).substr(0, 256) : std::string();
}

} // namespace

void SetDavaMainWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(State().lock);
    State().usbWindow = window;
}

int StartUsbDava(const char* device)
{
    LinkState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    state.usbRunning = true;
    state.usbDevice = Bounded(device);
    CART_LOG("USB sync link on %s\n", state.usbDevice.c_str());
    return state.usbPort;
}

void SetWifiMainWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(State().lock);
    State().wifiWindow = window;
}

void StartWifiDava(const char* host, const char* port)
{
    LinkState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    state.wifiRunning = true;
    state.host = Bounded(host);
    state.port = Bounded(port);
    CART_LOG("network sync link to %s:%s\n", state.host.c_str(), state.port.c_str());
}

void SetDavaUiState(int state)
{
    g_uiState = state;
}

void CloseDava()
{
    LinkState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    CART_LOG("close sync port %d\n", state.usbPort);
    state.usbRunning = false;
    state.usbPort = -1;
}

void StopWifiDava()
{
    LinkState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    state.wifiRunning = false;
}
