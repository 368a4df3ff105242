/*
 * Runs the sync service over a TCP connection that the cart itself opens to the workstation.
 * Start() hands a copy of the configuration to one worker thread, whose loop climbs the same steps
 * on every pass: interface present, network joined, socket connected, one byte read and perhaps
 * given to the service. A failed step falls back to an earlier one through g_WifiLinkState or a
 * closed stream, so no separate recovery path exists. Stop() must end the thread before it leaves
 * the network.
 */
#include "cart/sync/WifiSync.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "cart/base/CartLog.h"
#include "cart/base/Settings.h"
#include "cart/sync/DescriptorStream.h"
#include "cart/sync/WifiNetworks.h"
#include "cartproto/Exchange.h"
#include "cartproto/SyncCommands.h"

namespace cartsync {

std::atomic<int> g_WifiLinkState {0};
std::atomic<int> g_WifiSignal {0};

namespace sc = cartproto::sync;

// The callbacks hold their own copies of platform, so the configuration may outlive the caller's
// object.
WifiSyncConfig CartWifiSyncConfig(const WifiPlatform& platform)
{
    WifiSyncConfig config;
    config.interfacePresent = [platform] { return WifiInterfacePresent(platform); };
    config.joinNetwork = [platform] { return ConnectSavedNetwork(platform) == 0; };
    config.loadDriver = [platform] { LoadWifiDriver(platform); };
    config.leaveNetwork = [platform] { WifiDisconnect(platform); };
    config.target = [](std::string& host, std::string& port) {
        // strnlen stops at the field's size, so a setting that fills its array without a NUL is
        // not read past the end.
        host.assign(g_DavaSettings.hostsync, strnlen(g_DavaSettings.hostsync, sizeof g_DavaSettings.hostsync));
        port.assign(g_DavaSettings.portsync, strnlen(g_DavaSettings.portsync, sizeof g_DavaSettings.portsync));
    };
    return config;
}

int ConnectWorkstation(const std::string& host, const std::string& port, int timeoutMs)
{
    // At most five digits keep atoi within range: "70000" gets through here and is refused by the
    // range check below, "+80" is refused here.
    if (host.empty() || port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    const int number = std::atoi(port.c_str());
    if (number < 1 || number > 65535) {
        errno = EINVAL;
        return -1;
    }
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(number));
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        addrinfo hints {};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
            std::fprintf(stderr, "Gethostname error\n");
            errno = EHOSTUNREACH;
            return -1;
        }
        address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
    }
    // Non-blocking, so that connect() returns at once and poll() can bound the wait; the socket is
    // handed back still non-blocking.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        std::perror("Socket Error");
        return -1;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) {
            // close() may overwrite errno, and Loop() decides from it whether to join again.
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        pollfd p {fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        // A refused connection also makes the socket ready, so SO_ERROR tells success from
        // failure. When poll() runs out, error is still 0 and ETIMEDOUT is reported.
        if (::poll(&p, 1, timeoutMs) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 ||
            error != 0) {
            ::close(fd);
            errno = error ? error : ETIMEDOUT;
            return -1;
        }
    }
    return fd;
}

void CWifiSyncService::Start(const WifiSyncConfig& config, const SyncHooks& hooks)
{
    // Assigning to a std::thread that is still joinable would terminate the program, and clearing
    // m_stop before the old loop ended could keep it running.
    Stop();
    m_stop = false;
    m_connections = 0;
    g_WifiLinkState = 0;
    m_leave = config.leaveNetwork;
    m_thread = std::thread(&CWifiSyncService::Loop, this, config, hooks);
}

void CWifiSyncService::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    g_WifiLinkState = 0;
    m_connected = false;
    // Left after the join, so the loop cannot join a network again behind it; clearing m_leave
    // makes a second Stop(), such as the destructor's, leave nothing twice.
    if (m_leave) {
        m_leave();
        m_leave = nullptr;
    }
}

bool CWifiSyncService::Pause(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Slices of at most 20 ms let Stop() cut a 2000 ms pause short.
    while (!m_stop && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 20)));
    return !m_stop;
}

void CWifiSyncService::Loop(WifiSyncConfig config, SyncHooks hooks)
{
    hooks.stop = &m_stop;
    CDescriptorStream stream(-1, config.byteWaitMs, 2000);
    CDavaService service(stream, SyncTransport::Wifi, hooks);
    if (config.loadDriver)
        config.loadDriver();
    int idle = 0;
    auto drop = [&](const char* why) {
        // An absent interface calls this on every pass; the check prints the loss once.
        if (stream.IsOpen())
            std::printf("%s\n", why);
        stream.Close();
        m_connected = false;
    };
    while (!m_stop) {
        const bool present = !config.interfacePresent || config.interfacePresent();
        if (!present) {
            drop("dava failed 2");
            g_WifiLinkState = 0;
        }
        if (!present || g_WifiLinkState == 0) {
            if (!Pause(config.joinRetryMs))
                break;
            if (!config.joinNetwork || config.joinNetwork())
                g_WifiLinkState = 1;
        }
        if (g_WifiLinkState != 1) {
            Pause(20);
            continue;
        }
        if (!stream.IsOpen()) {
            std::string host, port;
            if (config.target)
                config.target(host, port);
            const int fd = ConnectWorkstation(host, port, config.connectTimeoutMs);
            if (fd < 0) {
                // An unreachable network sends the next pass back to joining; other errors keep
                // the network and retry the connection after connectRetryMs.
                if (errno == ENETUNREACH)
                    g_WifiLinkState = 0;
                else
                    Pause(config.connectRetryMs);
                continue;
            }
            stream.Reset(fd);
            service.Restart();
            idle = 0;
            ++m_connections;
            m_connected = true;
            if (hooks.postGatherKey)
                hooks.postGatherKey(2);
            continue;
        }
        uint8_t byte = 0;
        const int r = stream.Read(&byte, 1);
        if (r < 0) {
            drop("dava failed 2");
            continue;
        }
        if (r == 0) {
            // Counts reads in a row without a byte: with the defaults, 1000 passes of 1000 ms come
            // before a probe.
            if (++idle >= config.idleProbePasses) {
                std::printf("dava timeout\n");
                if (!cartproto::WriteAll(stream, &sc::kIdleProbe, 1)) {
                    drop("dava failed 1");
                    continue;
                }
                std::printf("dava continuously\n");
                idle = 0;
            }
            continue;
        }
        idle = 0;
        if (byte == 0x00) {
            drop("dava failed 2");
            continue;
        }
        // Bytes outside 0x80..0xA0 are passed over without an answer; a false from Run() closes
        // the connection, and the next pass connects anew.
        if (byte >= 0x80 && byte <= 0xA0 && !service.Run(byte))
            drop("dava failed 2");
    }
    stream.Close();
}

} // namespace cartsync
