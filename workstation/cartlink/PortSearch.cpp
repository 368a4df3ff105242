/*
 * Finds carts by probing the listed serial ports in parallel, one thread and one CUsbCom per port.
 * Start launches a search thread that runs PortSearchThreadProc without holding the mutex, then
 * clears m_running and wakes Wait. Probe results meet in the host's device list, whose count
 * decides whether the second round of probes runs.
 */
#include "workstation/cartlink/PortSearch.h"

#include <chrono>
#include <vector>

#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/cartlink/LinkLog.h"
#include "workstation/cartlink/UsbCom.h"

CPortSearch::~CPortSearch()
{
    // The mutex is not taken here, since the search thread needs it to clear m_running before it
    // can end.
    if (m_thread.joinable())
        m_thread.join();
}

bool CPortSearch::Start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running)
        return false;
    // Assigning to a joinable std::thread would end the program. The join cannot deadlock:
    // m_running is already false, so the old thread has given the mutex back.
    if (m_thread.joinable())
        m_thread.join(); // a finished search
    m_running = true;
    m_thread = std::thread([this] {
        PortSearchThreadProc(m_host);
        std::lock_guard<std::mutex> done(m_mutex);
        m_running = false;
        m_done.notify_all();
    });
    return true;
}

bool CPortSearch::Wait(int timeout_ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_done.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return !m_running; });
}

bool CPortSearch::Running() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

void PortProbeThreadProc(CCartLinkHost& host, const std::string& portName)
{
    auto com = std::make_unique<CUsbCom>(host);
    com->FindCartDevice(portName);
}

namespace {

void SyncStreamProbeThreadProc(CCartLinkHost& host, const std::string& portName)
{
    auto com = std::make_unique<CUsbCom>(host);
    DEVICE_INFO record;
    if (com->CheckEcgDevice(portName, record) && record.modelCode != -1)
        host.m_devices.Add(record);
}

} // namespace

void PortSearchThreadProc(CCartLinkHost& host)
{
    LinkLog("PortSearchThreadProc start");
    host.m_devices.Clear();
    std::vector<std::string> ports;
    {
        // The inner block destroys the lister before the first probe thread starts.
        CUsbCom lister(host);
        lister.GetSerialPort(ports);
    }
    std::vector<std::thread> probes;
    // std::ref passes the host itself; the port name is copied into the thread.
    for (const std::string& port : ports)
        probes.emplace_back(PortProbeThreadProc, std::ref(host), port);
    for (size_t i = 0; i < probes.size(); ++i) {
        LinkLog("PortSearchThreadProc waits for the probe of %s", ports[i].c_str());
        probes[i].join();
        LinkLog("PortSearchThreadProc probe of %s ended", ports[i].c_str());
    }
    // The sync-stream probe switches a port's bridge to command mode, so it
    // runs only when no other cart answered: after every first probe has
    // ended, so that no port's fate hangs on another probe's timing.
    if (host.m_devices.Count() == 0 && !ports.empty()) {
        probes.clear();
        for (const std::string& port : ports)
            probes.emplace_back(SyncStreamProbeThreadProc, std::ref(host), port);
        for (std::thread& probe : probes)
            probe.join();
    }
    LinkLog("PortSearchThreadProc end, %d devices", host.m_devices.Count());
}
