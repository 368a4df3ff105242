// The link object: port handling, the read thread of the packet carts with
// its ring consumer, and the packet reader of the legacy recorder, the
// sync-stream cart and the demo playback.

#include "workstation/cartlink/UsbCom.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "cartproto/SevenBit.h"
#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/cartlink/LinkLog.h"
#include "workstation/core/SerialReplies.h"

namespace {

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Reads from the port are at most this long; a packet is never longer than 26 bytes.
constexpr size_t kReadBufferBytes = 75000;

// Results: true when every payload byte of the packet is a data byte.
bool PayloadIsSevenBit(const uint8_t* packet, int length)
{
    return cartproto::AllDataBytes(packet + 1, static_cast<size_t>(length - 1));
}

} // namespace

CUsbCom::CUsbCom(CCartLinkHost& host) : m_host(host)
{
    BuildTestSignal(m_testWave, m_testPackets);
}

CUsbCom::~CUsbCom()
{
    if (m_readThread.joinable()) {
        m_stopEvent.Set();
        m_readThread.join();
    }
    StopTimer();
    if (m_port)
        m_port->Close();
}

// --- Port ------------------------------------------------------------------

std::unique_ptr<CSerialPort> CUsbCom::OpenLinkPort(const std::string& portName, int baud_Hz)
{
    auto port = std::make_unique<CSerialPort>();
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        if (attempt > 0)
            SleepMs(5);
        opened = port->Open(portName);
    }
    if (!opened) {
        LinkLog("OpenComm %s: %s", portName.c_str(), port->LastError().c_str());
        return nullptr;
    }
    // Read: 5 ms between bytes, 8 ms per byte plus 100 ms; write: 10 ms per byte plus 100 ms.
    port->SetTimeouts({5, 8, 100, 10, 100});
    if (!port->SetLine8N1(baud_Hz)) {
        LinkLog("OpenComm %s: %s", portName.c_str(), port->LastError().c_str());
        return nullptr;
    }
    port->Purge(true, true);
    return port;
}

int CUsbCom::OpenComm(const std::string& portName, int baud_Hz)
{
    if (m_port)
        m_port->Close();
    m_port = OpenLinkPort(portName, baud_Hz);
    if (!m_port)
        return 0;
    m_readError = 0;
    return 1;
}

int CUsbCom::ClosePort()
{
    if (m_sampling)
        StopSample();
    m_sampling = 0;
    if (!m_demo) {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        if (m_port) {
            m_port->Purge(true, true);
            m_port->Close();
            m_port.reset();
        }
    }
    m_portOpen = 0;
    return 1;
}

int CUsbCom::WriteBytes(const uint8_t* bytes, int count)
{
    // The window sends filter commands while the acquisition thread may close
    // the port after a failure.
    std::lock_guard<std::mutex> lock(m_writeMutex);
    if (!m_port || !m_port->IsOpen())
        return -1;
    return m_port->Write(bytes, count);
}

int CUsbCom::ReadBytes(uint8_t* buffer, int count)
{
    if (!m_port || !m_port->IsOpen())
        return -1;
    int got = m_port->Read(buffer, count);
    if (got < 0) {
        m_readError = 1;
        LinkLog("ReadBytes %s: %s", m_port->Path().c_str(), m_port->LastError().c_str());
    }
    return got;
}

void CUsbCom::PurgeInput()
{
    if (m_port && m_port->IsOpen() && m_port->BytesWaiting() > 0)
        m_port->Purge(true, true);
}

int CUsbCom::SendBaseFilter(int on)
{
    const uint8_t cmd = on ? 0x43 : 0x44;
    return WriteBytes(&cmd, 1) == 1 ? 1 : 0;
}

int CUsbCom::SendFilterMode(int mode)
{
    m_filterReply = 0;
    const uint8_t cmd[2] = {0x85, static_cast<uint8_t>(mode >= 0 && mode <= 2 ? mode : 0)};
    return WriteBytes(cmd, 2) == 2 ? 1 : 0;
}

void CUsbCom::SetFirmwareDate(const std::string& date)
{
    m_firmwareDate = date;
    m_gainSwitch = date >= "20161101";
}

// Results: true when the reply came within the attempts; every attempt counts,
// also one whose write fails.
bool CUsbCom::ExchangeReply(const uint8_t* command, int commandLength, const uint8_t* reply, int replyLength, int polls,
                            int attempts, int pauseAfterFailure_ms)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (WriteBytes(command, commandLength) == commandLength &&
            WaitForPortReply(m_port.get(), reply, replyLength, polls) == replyLength)
            return true;
        if (pauseAfterFailure_ms > 0)
            SleepMs(pauseAfterFailure_ms);
    }
    return false;
}

// --- Read thread and ring ----------------------------------------------------

int CUsbCom::StartReadThread()
{
    StopReadThread();
    m_noWait = 0;
    m_stopEvent.Reset();
    if (!m_ring)
        m_ring = std::make_unique<CSampleRing>(kRingSlots);
    m_ring->Reset();
    m_testIndex = 0;
    m_resync = 0;
    m_linkSilent = 0;
    m_curLeadOff = 0;
    m_curOverload = 0;
    PurgeInput(); // stale input goes before the thread runs, never under its feet
    m_readThread = std::thread(&CUsbCom::ReadComThreadProc, this);
    m_reading = true;
    if (!m_timer.IsRunning()) {
        const bool started = m_timer.Start(7, [this] {
            m_ringEvent.Set();
            m_demoEvent.Set();
        });
        if (!started) {
            m_sampling = 0;
            return 0;
        }
    }
    return 1;
}

int CUsbCom::StopReadThread()
{
    m_stopEvent.Set();
    if (m_readThread.joinable()) {
        m_readThread.join();
        m_reading = false;
        if (m_ring)
            LinkLog("退出时m_nSaveIndex=%lld,m_nReadIndex=%lld\r\n", static_cast<long long>(m_ring->Saved()),
                    static_cast<long long>(m_ring->Taken()));
    }
    StopTimer();
    return 1;
}

void CUsbCom::StopTimer()
{
    m_timer.Stop();
}

void CUsbCom::ReadComThreadProc()
{
    std::vector<uint8_t> buffer(kReadBufferBytes);
    size_t carried = 0;
    int silentTurns = 0;
    int idleTurns = 0;
    int resyncCount = 0;
    while (!m_stopEvent.IsSet()) {
        const int queued = m_port ? m_port->BytesWaiting() : -1;
        if (queued < 0) {
            // The bridge is gone: no data will ever come, say so at once.
            m_readError = 1;
            LinkLog("ReadComThreadProc: the port failed");
            break;
        }
        if (queued == 0) {
            if (++silentTurns > m_silentTurns)
                m_linkSilent = 1;
            if (m_ring->Saved() > 2000 && idleTurns > m_idleTurns) {
                m_resync = 1;
                resyncCount = 0;
            }
            if (m_stopEvent.Wait(10))
                break;
            int printing = 2;
            m_host.m_nFinshActualPrint.compare_exchange_strong(printing, 0);
            if (m_host.m_nFinshActualPrint.load() != 1)
                ++idleTurns;
            continue;
        }
        silentTurns = 0;
        m_linkSilent = 0;
        idleTurns = 0;
        const int want = static_cast<int>(std::min<size_t>(static_cast<size_t>(queued), kReadBufferBytes - carried));
        const int got = ReadBytes(buffer.data() + carried, want);
        if (got < 0)
            break;
        const size_t length = carried + static_cast<size_t>(got);
        const size_t used = ParsePackets(buffer.data(), length, resyncCount);
        carried = length - used;
        if (carried > 0)
            std::memmove(buffer.data(), buffer.data() + used, carried);
    }
}

// Results: the bytes consumed; an incomplete packet at the end stays for the
// next turn.
size_t CUsbCom::ParsePackets(const uint8_t* buffer, size_t length, int& resyncCount)
{
    size_t i = 0;
    while (i < length) {
        const uint8_t header = buffer[i];
        const int packetLength = PacketLength(header);
        if (packetLength == 0) {
            ++i;
            continue;
        }
        if (i + static_cast<size_t>(packetLength) > length)
            break;
        const uint8_t* p = buffer + i;
        // A pace byte above 126, or any payload byte with bit 7, shows the header
        // belongs to no whole packet; the search resumes behind it.
        if ((header == 0xB1 && p[1] > 126) || !PayloadIsSevenBit(p, packetLength)) {
            ++i;
            continue;
        }
        i += static_cast<size_t>(packetLength);

        SAMPLE_SLOT slot {};
        switch (header) {
        case 0xA0:
        case 0xA1:
        case 0xA2: {
            const PacketLayout layout = header == 0xA0   ? PacketLayout::Channels12
                                        : header == 0xA1 ? PacketLayout::Channels18
                                                         : PacketLayout::Channels18Short;
            DecodeFrame(p, layout, m_frank != 0, m_curLeadOff, m_gainSwitch, slot.samples);
            StoreSlot(slot, header);
            if (m_resync && ++resyncCount >= 1000) {
                m_ring->SkipToNewest(1000);
                m_resync = 0;
            }
            break;
        }
        case 0xB0:
        case 0xB3:
            slot.leadOff = DecodeLeadOffWord(p);
            m_curLeadOff = slot.leadOff;
            StoreSlot(slot, header);
            break;
        case 0xB4:
            slot.overload = DecodeOverloadWord(p);
            m_curOverload = slot.overload;
            StoreSlot(slot, header);
            break;
        case 0xB1:
            slot.pace = p[1];
            StoreSlot(slot, header);
            break;
        case 0xB2:
            slot.status = p[1];
            StoreSlot(slot, header);
            break;
        case 0xB5:
            LinkLog("communication error reported by the cart: %02X %02X %02X %02X %02X %02X", p[1], p[2], p[3], p[4],
                    p[5], p[6]);
            m_resync = 1;
            resyncCount = 0;
            break;
        case 0xF5:
            m_filterReply = 1;
            break;
        }
    }
    return i;
}

void CUsbCom::StoreSlot(const SAMPLE_SLOT& slot, int kind)
{
    // A full ring first gets up to 110 ms to drain; then its oldest slot goes.
    if (!m_noWait) {
        for (int pause = 0; pause < 11 && m_ring->Full(); ++pause)
            if (m_stopEvent.Wait(10))
                break;
    }
    m_ring->Push(slot, kind);
}

void CUsbCom::FillTestSignal(SAMPLE_SLOT slots[10], int kinds[10])
{
    const int32_t leadOff = m_curLeadOff;
    for (int i = 0; i < 8; ++i) {
        SAMPLE_SLOT& slot = slots[i];
        std::memset(&slot, 0, sizeof slot);
        DecodeFrame(m_testPackets[(m_testIndex + i) % kTestWaveLength], PacketLayout::Channels18, m_frank != 0, leadOff,
                    m_gainSwitch, slot.samples);
        slot.fill = 1;
        kinds[i] = 0xA0;
    }
    m_testIndex += 8;
}

int CUsbCom::GetData(SAMPLE_SLOT slots[10], int kinds[10])
{
    m_ringEvent.Wait(8);
    if (!m_ring)
        return 0;
    const bool lost = m_readError || m_linkSilent;
    const bool resync = m_resync != 0;
    const int64_t saved = m_ring->Saved();
    if (!lost && !resync) {
        if (saved < 1000)
            return 0; // the first second is buffered
        if (saved - m_ring->Taken() < 10) {
            SleepMs(1);
            return 0;
        }
    }
    if ((!m_portOpen || !m_sampling) && !resync)
        return 0;
    if (lost || resync) {
        // Wireless recorders drop out now and then: the gap is filled.
        if (!m_readError && saved >= 1 && IsWirelessModel(m_model)) {
            FillTestSignal(slots, kinds);
            return 2;
        }
        // Only a silent or dead link ends the recording; a resync is a short wait.
        return lost ? -1 : 0;
    }
    if (m_testIndex % kTestWaveLength != 0) {
        FillTestSignal(slots, kinds); // a started triangle is always finished
        return 2;
    }
    m_testIndex = 0;
    return m_ring->Take(slots, kinds, 10) == 10 ? 1 : 0;
}

// --- One packet at a time -------------------------------------------------------

int CUsbCom::ReadDemoFrame(LINK_FRAME& frame, int32_t& leadOff)
{
    m_demoEvent.Wait(2);
    std::memset(&frame, 0, sizeof frame);
    const int64_t index = m_demoPosition % m_demoFrames;
    std::memcpy(frame.samples, &m_demoBuffer[static_cast<size_t>(index * m_demoChannels)],
                static_cast<size_t>(m_demoChannels) * sizeof(int16_t));
    ++m_demoPosition;
    frame.pace = 0;
    frame.sequence = static_cast<uint8_t>(m_demoPosition % 250);
    leadOff = 0;
    return 17;
}

int CUsbCom::ReadPacket(LINK_FRAME& frame, int32_t& leadOff, int32_t currentLeadOff)
{
    if (m_demo && m_portOpen && m_demoFrames > 0)
        return ReadDemoFrame(frame, leadOff);
    if (!m_portOpen || !m_sampling || !m_port) {
        // Called on the acquisition thread: no message box here, the caller
        // reports it.
        LinkLog("ReadPacket: the port is not open or not streaming");
        return 0;
    }
    const bool sync = m_model == kSyncStreamModel;
    auto accepted = [sync](uint8_t b) {
        return sync ? (b == 0xA0 || b == 0xE0 || b == 0xE1) : (b == 0x01 || b == 0x02 || b == 0xE1);
    };
    uint8_t header = 0;
    for (int tries = 0;; ++tries) {
        if (tries >= 100)
            return -1;
        if (m_abortRead)
            return 1;
        const int n = ReadBytes(&header, 1);
        if (n < 0)
            return -1;
        if (n == 1 && accepted(header))
            break;
        if (n == 1 && sync && header == 0x92)
            return -3;
        SleepMs(1);
    }
    m_header = header;

    uint8_t packet[17] = {header};
    if (header == 0x01) {
        const int n = ReadBytes(packet + 1, 16);
        if (n < 0)
            return -1;
        if (n == 16 && DecodeLegacyFrame(packet, m_frank != 0, currentLeadOff, frame))
            return 17;
        return 1;
    }
    if (header == 0x02) {
        int have = 0;
        while (have < 4) {
            const int n = ReadBytes(packet + 1 + have, 1);
            if (n < 0) {
                LinkLog("ReadPacket: the port failed in a lead-off packet");
                return -1;
            }
            if (n == 0 || cartproto::IsDataByte(packet[1 + have]))
                break;
            ++have;
        }
        if (have < 4)
            return 1 + std::min(have, 3);
        leadOff = DecodeLegacyLeadOff(packet + 1);
        return 5;
    }
    if (!sync)
        return 1; // E1 from a legacy recorder carries nothing for it
    if (header == 0xA0) {
        const int n = ReadBytes(packet + 1, 2);
        if (n < 0)
            return -1;
        if (n < 2 || !PayloadIsSevenBit(packet, 3))
            return 1 + std::max(n, 0);
        leadOff = DecodeSyncLeadOff(packet + 1);
        return 5;
    }
    // E0, E1: 14 bytes, the remainder read again up to five times.
    int have = ReadBytes(packet + 1, 14);
    if (have < 0)
        return -1;
    for (int more = 0; more < 5 && have < 14; ++more) {
        SleepMs(1);
        const int n = ReadBytes(packet + 1 + have, 14 - have);
        if (n < 0)
            return -1;
        have += n;
    }
    if (have < 14 || !PayloadIsSevenBit(packet, 15))
        return std::min(1 + have, 4);
    DecodeLegacyFrame(packet, false, currentLeadOff, frame);
    return 17;
}
