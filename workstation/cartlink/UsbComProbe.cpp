// Cart discovery: the port list and the probes of one port.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/SerialPortList.h"
#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/cartlink/LinkLog.h"
#include "workstation/cartlink/UsbCom.h"
#include "cartproto/Exchange.h"
#include "workstation/core/SerialPortStream.h"
#include "workstation/core/SerialReplies.h"

namespace {

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The legacy recorder's bridge is programmed with its own product string and
// product number.
constexpr uint16_t kLegacyBridgeProductId = 0x8A51;

bool LegacyProductString(std::string product)
{
    std::transform(product.begin(), product.end(), product.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto has = [&product](const char* word) { return product.find(word) != std::string::npos; };
    return (has("norvane") && has("m1")) || (has("corvel") && has("ecg"));
}

struct ModelEntry {
    int32_t code;
    const char* name;
};

// Results: the model of a version answer's type byte; code -1 for types that
// are no cart of the link.
ModelEntry ModelOfType(int type)
{
    switch (type) {
    case 5:
        return {kModelPacket12, kPacket12Model};
    case 7:
        return {kModelPacket18, kPacket18Model};
    case 8:
    case 10:
        return {kModelPacket12Late, kPacket12Model};
    case 9:
    case 11:
        return {kModelPacket18Late, kPacket18Model};
    default:
        return {-1, ""};
    }
}

// The sync cart's answer to its link check 0x91, sent up to three times: 1
// its echo; 2 its refusal (0x9F), given while a screen other than its main
// menu is open: the cart is there all the same; 0 no answer.
int SyncLinkCheck(CSerialPort& port)
{
    constexpr uint8_t kCheck = 0x91, kRefusal = 0x9F;
    SerialPortStream stream(port);
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!cartproto::WriteAll(stream, &kCheck, 1))
            continue;
        for (int poll = 0; poll < 20; ++poll) {
            uint8_t chunk[64];
            const int waiting = std::min<int>(stream.BytesWaiting(), sizeof chunk);
            const int got = waiting > 0 ? stream.Read(chunk, waiting) : 0;
            for (int i = 0; i < got; ++i) {
                if (chunk[i] == kCheck)
                    return 1;
                if (chunk[i] == kRefusal)
                    return 2;
            }
            SleepMs(1);
        }
    }
    return 0;
}

} // namespace

int CUsbCom::GetSerialPort(std::vector<std::string>& ports)
{
    ports = ListSerialPorts(m_host.settings.portPaths, m_host.settings.roots);
    for (const std::string& port : ports)
        LinkLog("GetSerialPort:%s ", port.c_str());
    return static_cast<int>(ports.size());
}

bool CUsbCom::IsLegacyBridge(const std::string& portName) const
{
    BridgeIdentity identity;
    if (!ReadBridgeIdentity(portName, identity, m_host.settings.roots))
        return false;
    return LegacyProductString(identity.product) || identity.productId == kLegacyBridgeProductId;
}

// One pass of the version query at one rate. Results: 1 when a record was
// appended, 0 to try the next pass, -1 to end the passes.
int CUsbCom::ProbePass(const std::string& portName, int baud_Hz, bool firstPass)
{
    if (!OpenComm(portName, baud_Hz)) {
        LinkLog("FindCartDevice %s: cannot open at %d", portName.c_str(), baud_Hz);
        return -1;
    }
    if (firstPass && IsLegacyBridge(portName)) {
        m_host.m_devices.Add({portName, 960000, kModelLegacyRecorder, kLegacyRecorderModel, ""});
        m_port->Purge(true, true);
        m_port->Close();
        // Leave it quiet: a recorder still streaming from an earlier run is stopped.
        // What it still sends is read away, for a second at most: a device that
        // goes on talking must not hold the search for ever.
        if (OpenComm(portName, 960000)) {
            const uint8_t stop = 0x42;
            WriteBytes(&stop, 1);
            m_port->Purge(true, true);
            uint8_t discard[100];
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (ReadBytes(discard, 100) > 0 && std::chrono::steady_clock::now() < deadline) {
            }
            m_port->Close();
        }
        m_port.reset();
        return 1;
    }
    const uint8_t leaveUpgrade = 0xC2;
    WriteBytes(&leaveUpgrade, 1);
    SleepMs(400);
    const uint8_t stopStream[2] = {0x90, 0x00};
    WriteBytes(stopStream, 2);
    m_port->Purge(true, true);
    uint8_t pending[256];
    while (m_port->BytesWaiting() > 0 && ReadBytes(pending, sizeof pending) > 0) {
    }
    const uint8_t version = 0x80;
    if (WriteBytes(&version, 1) != 1) {
        m_port->Close();
        m_port.reset();
        return 0;
    }
    int queued = 0;
    for (int poll = 0; poll < 40; ++poll) {
        if (m_port->TakeLineError())
            m_port->Purge(true, false);
        queued = m_port->BytesWaiting();
        if (queued == 7)
            break;
        SleepMs(10);
    }
    uint8_t answer[7] = {};
    const int got = queued == 7 ? ReadBytes(answer, 7) : 0;
    m_port->Close();
    m_port.reset();
    if (got != 7 || answer[0] != 0xF0)
        return 0;
    const ModelEntry model = ModelOfType(answer[1]);
    if (model.code < 0) {
        LinkLog("FindCartDevice %s: type %d is no cart of the link", portName.c_str(), answer[1]);
        return 0;
    }
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", answer[4] + 2000, answer[5], answer[6]);
    m_host.m_devices.Add({portName, baud_Hz, model.code, model.name, date});
    LinkLog("FindCartDevice %s: %s at %d, firmware %s", portName.c_str(), model.name, baud_Hz, date);
    return 1;
}

int CUsbCom::FindCartDevice(const std::string& portName)
{
    LinkLog("FindCartDevice %s", portName.c_str());
    const int deviceType = m_host.settings.DeviceType;

    // The bridge answers BA 01 with FA 01 at the rate the cart runs at.
    bool bridged = false;
    for (int rate : {230400, 460800}) {
        if (!OpenComm(portName, rate))
            continue;
        const uint8_t stop = 0x91;
        WriteBytes(&stop, 1);
        WaitForPortReply(m_port.get(), &stop, 1, 30);
        SleepMs(100);
        m_port->Purge(true, true);
        const uint8_t passThrough[2] = {0xBA, 0x01};
        const uint8_t reply[2] = {0xFA, 0x01};
        bridged = ExchangeReply(passThrough, 2, reply, 2, 50, 3, 10);
        m_port->Close();
        m_port.reset();
        if (bridged)
            break;
    }
    if (!bridged)
        return 0;

    std::vector<int> passes;
    if (deviceType != 2)
        passes.push_back(230400);
    if (deviceType != 1)
        passes.push_back(460800);
    for (int rate : passes) {
        const int found = ProbePass(portName, rate, rate == 230400);
        if (found == 1)
            return 1;
        if (found < 0)
            break;
    }
    return 0;
}

int CUsbCom::CheckEcgDevice(const std::string& portName, DEVICE_INFO& record)
{
    LinkLog("CheckEcgDevice 会切换到命令模式 %s", portName.c_str());
    for (int rate : {115200, 230400}) {
        if (!OpenComm(portName, rate))
            continue;
        const uint8_t commandMode[2] = {0xBA, 0x02};
        const uint8_t modeReply[2] = {0xFA, 0x02};
        WriteBytes(commandMode, 2);
        WaitForPortReply(m_port.get(), modeReply, 2, 30);
        m_port->Purge(true, true);
        const int answer = SyncLinkCheck(*m_port);
        if (answer == 2)
            LinkLog("CheckEcgDevice %s: a cart off its main menu", portName.c_str());
        const bool echoed = answer != 0;
        if (echoed)
            m_port->Purge(true, true);
        m_port->Close();
        m_port.reset();
        if (echoed) {
            record = {portName, rate, kModelSyncStream, kSyncStreamModel, ""};
            return 1;
        }
    }
    return 0;
}
