/*
 * Plays the cart for sync tests, with the test itself as the peer at the other end of the line.
 * The constructor resets the shared state, opens the database and makes a pseudo-terminal. Start
 * runs the USB link on the terminal's slave side, while StartWifi listens on loopback and has the
 * Wi-Fi link connect to it. Send, Receive, Drain and Open all go through m_peer, which is the
 * terminal's master side until AcceptPeer puts an accepted socket in its place.
 */
#include "cart/sync/tests/PtyCart.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cart/acquisition/LiveSampleRing.h"
#include "cart/archive/PatientDatabase.h"
#include "cart/base/Settings.h"
#include "cartproto/Exchange.h"

namespace synctest {

// Settings, database and g_DavaState are global, so they are set back here lest one test see what
// another left.
PtyCart::PtyCart()
{
    g_Settings = DeviceSettings();
    std::filesystem::create_directories(m_folder.Program("archive"));
    std::filesystem::create_directories(m_folder.Program("oem"));
    CloseDatabase();
    OpenDatabase();
    {
        std::lock_guard<std::mutex> guard(cartsync::g_DavaState.caseLock);
        cartsync::g_DavaState.caseList.clear();
    }
    cartsync::g_DavaState.nActivity = 0;
    cartsync::g_DavaState.bTestMode = 0;
    cartsync::g_DavaState.testPrint = 0;
    m_hooks.confirmPauseMs = 20;
    m_hooks.keyPostPauseMs = 2;
    // Stands in for the acquisition screen. Posts are counted whatever their flags, and 0x10001
    // starts the activity only once the count reaches postsToStart: with 3, two such posts do
    // nothing and the third starts it. Flag 1 ends activity and streaming unless neverStops is
    // set.
    m_hooks.postGatherKey = [this](uint32_t flags) {
        const int posts = ++m_screens.posts;
        if (flags == 0x10001 && posts >= m_screens.postsToStart)
            cartsync::g_DavaState.nActivity = 1;
        if (flags == 1 && !m_screens.neverStops) {
            cartsync::g_DavaState.nActivity = 0;
            std::lock_guard<std::mutex> guard(g_LiveSampleRing.lock);
            g_LiveSampleRing.bStreaming = 0; // the acquisition screen's end
        }
    };
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave side can be opened only after grantpt and unlockpt. If a step fails, m_slave stays
    // empty and Start returns false.
    if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) {
        char name[128] = {};
        if (::ptsname_r(master, name, sizeof name) == 0)
            m_slave = name;
    }
    m_peer = std::make_unique<cartsync::CDescriptorStream>(master, 110, 2000);
}

PtyCart::~PtyCart()
{
    // The links come first, since their hook points into this object and they may still use the
    // database.
    Stop();
    CloseDatabase();
    g_Settings = DeviceSettings();
}

// Stores a patient record and its sample file under the same id. The id needs at least 8
// characters, or substr throws; "20240102030405" gives the case id "C030405".
void PtyCart::AddCase(const std::string& id, const std::string& name, const std::vector<int16_t>& samples, int pace)
{
    PatientInfo p {};
    std::snprintf(p.szID, sizeof p.szID, "%s", id.c_str());
    std::snprintf(p.szName, sizeof p.szName, "%s", name.c_str());
    std::snprintf(p.szCaseID, sizeof p.szCaseID, "C%s", id.substr(8).c_str());
    std::snprintf(p.szDateTime, sizeof p.szDateTime, "2024-01-02 03:04:05");
    p.iSex = 1;
    p.iAge = 57;
    p.iPace = static_cast<uint8_t>(pace);
    GetNextPatientNum(&p);
    SaveNewPatientInfo(&p);
    // No separator is added, so GetArchiveDir must end in one. Samples are written raw, two bytes
    // each in the machine's byte order.
    std::ofstream out(GetArchiveDir() + id + ".ecg", std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
}

bool PtyCart::Start()
{
    if (m_slave.empty())
        return false;
    cartsync::UsbLinkConfig config;
    config.fallbackDevice = m_slave;
    config.passesBeforeFallback = 0;
    config.passIntervalMs = 200;
    m_link.Start(config, m_hooks);
    // Waits up to 200 * 10 ms = 2 s for the link to open the device.
    for (int i = 0; i < 200 && m_link.OpenDevice().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !m_link.OpenDevice().empty();
}

void PtyCart::Stop()
{
    m_link.Stop();
    m_wifi.Stop();
    if (m_listener >= 0)
        ::close(m_listener);
    // Stop runs again in the destructor; the -1 keeps it from closing a descriptor number that has
    // since been given to something else.
    m_listener = -1;
}

bool PtyCart::StartWifi(cartsync::WifiSyncConfig config)
{
    // The port is left at 0, so the system picks a free one and getsockname reads it back.
    // Listening starts before the link does, so its first connection attempt finds the port open.
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 4) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    const std::string port = std::to_string(ntohs(address.sin_port));
    // A target set by the test is kept. The port is captured by value because the function
    // outlives this call.
    if (!config.target)
        config.target = [port](std::string& h, std::string& p) {
            h = "127.0.0.1";
            p = port;
        };
    config.joinRetryMs = 10;
    m_wifi.Start(config, m_hooks);
    return AcceptPeer();
}

// The listener stays open, so a test can call this again to take a later connection, which
// replaces the former peer.
bool PtyCart::AcceptPeer(int ms)
{
    pollfd p {m_listener, POLLIN, 0};
    if (::poll(&p, 1, ms) != 1)
        return false;
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return false;
    m_peer = std::make_unique<cartsync::CDescriptorStream>(fd, 110, 2000);
    return true;
}

void PtyCart::Send(const std::vector<uint8_t>& bytes)
{
    cartproto::WriteAll(*m_peer, bytes.data(), bytes.size());
}

// Returns fewer than n bytes on an error or when the time is up. A read that brings nothing just
// tries again until the deadline.
std::vector<uint8_t> PtyCart::Receive(size_t n, int ms)
{
    std::vector<uint8_t> out(n);
    size_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got < n && std::chrono::steady_clock::now() < deadline) {
        int r = m_peer->Read(out.data() + got, static_cast<int>(n - got));
        if (r < 0)
            break;
        got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
}

// Collects whatever comes for the whole of ms, with no early end but an error, so a test can also
// show that nothing more was sent.
std::vector<uint8_t> PtyCart::Drain(int ms)
{
    std::vector<uint8_t> out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        uint8_t b;
        int r = m_peer->Read(&b, 1);
        if (r < 0)
            break;
        if (r == 1)
            out.push_back(b);
    }
    return out;
}

bool PtyCart::Open()
{
    Send({0x80});
    // A time-out gives an empty vector, which compares unequal and so returns false.
    return Receive(1) == std::vector<uint8_t> {0x80};
}

} // namespace synctest
