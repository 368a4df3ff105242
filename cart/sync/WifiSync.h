// The sync service over TCP on Wi-Fi: the cart joins a saved network, connects
// to the workstation at the host and port of the sync settings and serves the
// sync command set on that connection.
//
// Rules:
// 1. One thread owns the socket; it stops cooperatively (Stop() sets a flag
//    that every wait looks at, then joins the thread).
// 2. Every wait is bounded: connecting 2 s, each byte 1 s; an idle
//    connection is probed with 0xFF after the idle passes.
// 3. Sends go with MSG_NOSIGNAL and continue a partial send until every byte
//    is out, so a closed peer is an error, never a lost batch or a signal.
// 4. The connection is plain TCP: patient data travels unencrypted on the
//    hospital network.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "cart/sync/DavaService.h"

namespace cartsync {

// 1 while the cart is joined to a saved network, else 0.
extern std::atomic<int> g_WifiLinkState;
// Scan quality (0..100) of the network joined last.
extern std::atomic<int> g_WifiSignal;

struct WifiSyncConfig {
    // Is the Wi-Fi interface there; join a saved network (true when joined);
    // load the driver (once per start); leave the network.
    std::function<bool()> interfacePresent;
    std::function<bool()> joinNetwork;
    std::function<void()> loadDriver;
    std::function<void()> leaveNetwork;
    // The workstation's host and port, read afresh at every attempt.
    std::function<void(std::string& host, std::string& port)> target;
    int joinRetryMs = 2000;
    int connectRetryMs = 300;
    int connectTimeoutMs = 2000;
    int idleProbePasses = 1000; // passes of 1 s without a byte
    int byteWaitMs = 1000;
};

struct WifiPlatform;
// The service's configuration on the cart: the platform's interface, the
// saved networks and the sync settings' host and port.
WifiSyncConfig CartWifiSyncConfig(const WifiPlatform& platform);

// Connects a TCP socket to host (dotted IPv4 address or host name) and port
// (decimal 1..65535) within the time. Results: the socket; -1 (errno set:
// ENETUNREACH when the network is not reachable).
int ConnectWorkstation(const std::string& host, const std::string& port, int timeoutMs);

class CWifiSyncService {
public:
    CWifiSyncService() = default;
    ~CWifiSyncService() { Stop(); }
    CWifiSyncService(const CWifiSyncService&) = delete;
    CWifiSyncService& operator=(const CWifiSyncService&) = delete;

    void Start(const WifiSyncConfig& config, const SyncHooks& hooks);
    // Stops the thread, closes the socket and leaves the network.
    void Stop();
    bool Running() const { return m_thread.joinable(); }
    // Connections made since Start.
    int Connections() const { return m_connections; }
    bool Connected() const { return m_connected; }

private:
    void Loop(WifiSyncConfig config, SyncHooks hooks);
    // Sleeps up to ms, ending early on Stop. Results: false when stopping.
    bool Pause(int ms);

    std::thread m_thread;
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_connections {0};
    std::atomic<bool> m_connected {false};
    std::function<void()> m_leave;
};

} // namespace cartsync
