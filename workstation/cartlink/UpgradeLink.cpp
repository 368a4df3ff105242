/*
 * Takes a cart through a firmware upgrade over one serial port. FindUpgradePort leaves the open
 * port in m_port, StartUpdate checks the package and starts the thread, and UpgradeThreadProc
 * sends the file and hands the cart's final status to ShowUpgradeStatus. While m_running is set,
 * the sender thread does the exchanges; once it is cleared, Cancel may talk to the cart itself.
 * The sender polls m_exit as its stop signal, and EndUpgrade joins the thread before it releases
 * the port.
 */
#include "workstation/cartlink/UpgradeLink.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "cartproto/Exchange.h"
#include "cartproto/YmodemBlocks.h"
#include "cartproto/YmodemSender.h"
#include "platform/SerialPortList.h"
#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/cartlink/LinkLog.h"
#include "workstation/cartlink/UpgradePackage.h"
#include "workstation/cartlink/UsbCom.h"
#include "workstation/core/SerialPortStream.h"

namespace {

constexpr uint8_t kEnterUpgrade = 0xC0, kStartTransfer = 0xC1, kLeaveUpgrade = 0xC2;
constexpr uint8_t kUpgradeReady = 0xD0, kLeft = 0xD2;
constexpr uint8_t kStatusMarker = cartproto::ymodem::kStatusMarker;

// Results: the language key of a cart status code.
std::string StatusMessage(uint8_t code)
{
    // Code 3, for example, gives 419 + 3, so IDS_TXT_422; the last code with its own text, 8,
    // gives IDS_TXT_427.
    if (code == 0)
        return "IDS_TXT_419";
    if (code <= 8)
        return "IDS_TXT_" + std::to_string(419 + code);
    return "IDS_TXT_430"; // a code the cart does not document is no success
}

} // namespace

CUpgradeLink::CUpgradeLink(CCartLinkHost& host, IUpgradeReporter& reporter) : m_host(host), m_reporter(reporter) {}

CUpgradeLink::~CUpgradeLink()
{
    EndUpgrade();
}

int CUpgradeLink::ReadWithExit(CSerialPort* port, uint8_t* buffer, int count, CSyncEvent& exit, int idleLimit)
{
    if (port == nullptr || !port->IsOpen() || buffer == nullptr)
        return -1;
    SerialPortStream stream(*port);
    return cartproto::ReadWithStop(
        stream, buffer, count, [&exit] { return exit.IsSet(); }, idleLimit);
}

int CUpgradeLink::WriteWithExit(CSerialPort* port, const uint8_t* bytes, int count, CSyncEvent& exit, int attemptLimit)
{
    if (port == nullptr || !port->IsOpen() || bytes == nullptr)
        return 0;
    SerialPortStream stream(*port);
    return cartproto::WriteWithStop(
        stream, bytes, count, [&exit] { return exit.IsSet(); }, attemptLimit);
}

// Sends the version query on the open port. Results: 1 with the version
// byte when the cart answered F0 and the six bytes behind it; 0 when the
// first byte was not F0 (the next rate may do); -1 when the query could not
// be sent or the answer broke off (the next port).
int CUpgradeLink::QueryCart(int& versionByte)
{
    const uint8_t query = 0x80;
    if (m_port->Write(&query, 1) != 1)
        return -1;
    uint8_t first = 0;
    if (m_port->Read(&first, 1) != 1 || first != 0xF0)
        return 0;
    uint8_t rest[6];
    if (ReadWithExit(m_port.get(), rest, 6, m_exit, 100) != 6)
        return -1;
    versionByte = rest[1];
    return 1;
}

// Must not be called during a transfer: it replaces the port whose raw pointer the sender thread
// holds.
int CUpgradeLink::FindUpgradePort()
{
    m_exit.Reset();
    const std::vector<std::string> ports = ListSerialPorts(m_host.settings.portPaths, m_host.settings.roots);
    for (const std::string& name : ports) {
        for (int rate : {230400, 460800}) {
            m_port = CUsbCom::OpenLinkPort(name, rate);
            if (!m_port)
                break;
            int version = 0;
            const int answered = QueryCart(version);
            if (answered <= 0) {
                m_port->Purge(true, true);
                m_port.reset();
                if (answered < 0)
                    break;
                continue;
            }
            char text[32];
            // A version byte of 6 shows as 6 / 10 + 0.9 = 1.5.
            std::snprintf(text, sizeof text, "%0.1f", version / 10.0 + 0.9);
            m_cartVersion = text;
            m_port->Purge(true, true);
            uint8_t reply = 0;
            if (m_port->Write(&kEnterUpgrade, 1) == 1 && m_port->Read(&reply, 1) == 1 && reply == kUpgradeReady) {
                LinkLog("FindUpgradePort: cart %s on %s at %d", m_cartVersion.c_str(), name.c_str(), rate);
                return 1;
            }
            // A cart that answers but refuses upgrade mode ends the search.
            m_port.reset();
            return 0;
        }
    }
    return 0;
}

int CUpgradeLink::StartUpdate(const std::string& packagePath)
{
    if (packagePath.empty()) {
        m_reporter.OnMessage("IDS_TXT_416");
        return 0;
    }
    if (!m_port) {
        m_reporter.OnMessage("IDS_TXT_415");
        return 0;
    }
    if (m_running)
        return 0;
    int64_t size = 0;
    const PackageCheck check = CheckPackage(packagePath, size);
    if (check != PackageCheck::Ok) {
        // Nothing goes to the cart for a package that cannot be sent whole.
        LinkLog("StartUpdate: package %s refused (%d)", packagePath.c_str(), static_cast<int>(check));
        m_reporter.OnMessage("IDS_TXT_416");
        return 0;
    }
    // A finished sender stays joinable until it is joined, and assigning a new thread over a
    // joinable one would end the program.
    if (m_sender.joinable())
        m_sender.join();
    m_packagePath = packagePath;
    m_packageSize = size;
    // Set before the thread starts: set afterwards, it could overwrite the false of a sender that
    // had already ended, and StartUpdate would then refuse every later transfer.
    m_running = true;
    m_reporter.OnProgress(0);
    m_port->Write(&kStartTransfer, 1);
    // An earlier Cancel or transfer may have left the event set, and the new sender would then
    // stop at once.
    m_exit.Reset();
    m_reporter.OnProgress(5);
    m_sender = std::thread(&CUpgradeLink::UpgradeThreadProc, this);
    return 1;
}

void CUpgradeLink::ShowUpgradeStatus(uint8_t marker, uint8_t code)
{
    if (marker == kStatusMarker) {
        if (code == 0)
            m_reporter.OnProgress(100);
        m_reporter.OnMessage(StatusMessage(code));
    }
    m_reporter.OnTransferEnded(marker == kStatusMarker);
    if (!m_port)
        return;
    m_port->Purge(true, true);
    if (code != 0) {
        // This local event is never set, so m_exit cannot cut the leave exchange short; the limits
        // of 1 keep it brief instead.
        CSyncEvent never(true);
        uint8_t reply = 0;
        WriteWithExit(m_port.get(), &kLeaveUpgrade, 1, never, 1);
        if (ReadWithExit(m_port.get(), &reply, 1, never, 1) != 1 || reply != kLeft)
            m_reporter.OnMessage("IDS_TXT_431");
    }
}

void CUpgradeLink::Cancel()
{
    // During a transfer the leave command is not sent here: its byte would land among the sender's
    // blocks, and two threads would compete for the reply.
    if (!m_running && m_port) {
        m_port->Purge(true, true);
        uint8_t reply = 0;
        if (m_port->Write(&kLeaveUpgrade, 1) != 1 || m_port->Read(&reply, 1) != 1 || reply != kLeft)
            m_reporter.OnMessage("IDS_TXT_431");
    }
    StopSender();
}

void CUpgradeLink::StopSender()
{
    if (m_port)
        m_port->Purge(true, true);
    if (m_sender.joinable()) {
        m_exit.Set();
        m_sender.join();
    }
}

void CUpgradeLink::EndUpgrade()
{
    m_exit.Set();
    if (m_sender.joinable())
        m_sender.join();
    // Released only after the join, since the sender works through a raw pointer to this port. A
    // second call, such as the destructor's, finds no thread and no port left.
    m_port.reset();
}

void CUpgradeLink::UpgradeThreadProc()
{
    CSerialPort* port = m_port.get();
    m_reporter.OnProgress(7);
    port->Purge(true, true);

    auto fail = [this](const std::string& why) {
        LinkLog("UpgradeThreadProc: %s", why.c_str());
        m_reporter.OnTransferFailed();
        m_reporter.OnMessage("IDS_TXT_430");
        m_running = false;
    };

    std::FILE* file = std::fopen(m_packagePath.c_str(), "rb");
    int64_t size = 0;
    // StartUpdate checked the file, but it is opened only now, so it is checked again and a
    // different size counts as a change.
    if (file == nullptr || CheckPackage(m_packagePath, size) != PackageCheck::Ok || size != m_packageSize) {
        if (file)
            std::fclose(file);
        fail("the package changed or cannot be read");
        return;
    }
    // The read callback holds the raw file handle, so the file is closed only after Send returns;
    // a short read reports false.
    cartproto::YmodemFile package;
    package.name = std::filesystem::path(m_packagePath).filename().string();
    package.size = size;
    package.read = [file](uint8_t* buffer, size_t length) { return std::fread(buffer, 1, length, file) == length; };

    SerialPortStream stream(*port);
    cartproto::YmodemSender sender(stream, [this] { return m_exit.IsSet(); });
    sender.SetPatience(m_silentReadsBeforeResend, m_maxResends);
    sender.onDataBlock = [this, size](int64_t acked) {
        // For 102400 bytes and 50 acknowledged blocks this gives 50 * 1024 * 88 / 102400 + 7 = 51.
        // A partly filled last block can push the value past 95, hence the cap. The division is
        // defined because CheckPackage refuses empty files.
        m_reporter.OnProgress(static_cast<int>(std::min<int64_t>(95, acked * 1024 * 88 / size + 7)));
    };
    sender.onEndBlock = [this] { m_reporter.OnProgress(95); };
    const cartproto::YmodemSendResult result = sender.Send(package);

    using Ending = cartproto::YmodemSendResult::Ending;
    switch (result.ending) {
    case Ending::Failed:
        fail(result.failure);
        break;
    case Ending::StatusAfterCancel:
        ShowUpgradeStatus(result.status[0], result.status[1]);
        m_exit.Set();
        // After a cancel the dialog is told to end only for an error code; after a complete
        // transfer, further down, only for success.
        if (result.status[1] != 0)
            m_reporter.OnUpgradeEnd();
        port->Purge(true, true);
        break;
    case Ending::StatusAfterTwoCancels:
        ShowUpgradeStatus(result.status[0], result.status[1]);
        break;
    case Ending::StatusAfterEnd:
        ShowUpgradeStatus(result.status[0], result.status[1]);
        m_exit.Set();
        if (result.status[0] == kStatusMarker && result.status[1] == 0)
            m_reporter.OnUpgradeEnd();
        break;
    case Ending::Stopped:
        port->Purge(true, true);
        break;
    }
    std::fclose(file);
    // Cleared last: from here on Cancel may use the port, so this thread no longer touches it.
    m_running = false;
}
