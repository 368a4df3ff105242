#include "workstation/cartlink/UpgradeLink.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/SerialPortList.h"
#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/cartlink/LinkLog.h"
#include "workstation/cartlink/UpgradePackage.h"
#include "workstation/cartlink/UsbCom.h"
#include "workstation/cartlink/Ymodem.h"

namespace {

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

constexpr uint8_t kEnterUpgrade = 0xC0, kStartTransfer = 0xC1, kLeaveUpgrade = 0xC2;
constexpr uint8_t kUpgradeReady = 0xD0, kStatusMarker = 0xD1, kLeft = 0xD2;

// Results: the language key of a cart status code.
std::string StatusMessage(uint8_t code)
{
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
    int got = 0;
    int idle = 0;
    while (got < count && !exit.IsSet()) {
        const int n = port->Read(buffer + got, 1);
        if (n < 0)
            return -1;
        if (n == 1) {
            ++got;
            continue;
        }
        if (++idle > idleLimit)
            break;
        SleepMs(10);
    }
    return got;
}

int CUpgradeLink::WriteWithExit(CSerialPort* port, const uint8_t* bytes, int count, CSyncEvent& exit, int attemptLimit)
{
    if (port == nullptr || !port->IsOpen() || bytes == nullptr)
        return 0;
    int sent = 0;
    for (int attempt = 0; sent < count && attempt < attemptLimit && !exit.IsSet(); ++attempt) {
        const int n = port->Write(bytes + sent, count - sent);
        if (n > 0)
            sent += n;
        if (sent < count)
            SleepMs(10);
    }
    return sent;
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
    if (m_sender.joinable())
        m_sender.join();
    m_packagePath = packagePath;
    m_packageSize = size;
    m_running = true;
    m_reporter.OnProgress(0);
    m_port->Write(&kStartTransfer, 1);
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
        CSyncEvent never(true);
        uint8_t reply = 0;
        WriteWithExit(m_port.get(), &kLeaveUpgrade, 1, never, 1);
        if (ReadWithExit(m_port.get(), &reply, 1, never, 1) != 1 || reply != kLeft)
            m_reporter.OnMessage("IDS_TXT_431");
    }
}

void CUpgradeLink::Cancel()
{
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
    m_port.reset();
}

void CUpgradeLink::UpgradeThreadProc()
{
    using namespace ymodem;
    CSerialPort* port = m_port.get();
    m_reporter.OnProgress(7);
    port->Purge(true, true);

    auto fail = [this](const char* why) {
        LinkLog("UpgradeThreadProc: %s", why);
        m_reporter.OnTransferFailed();
        m_reporter.OnMessage("IDS_TXT_430");
        m_running = false;
    };

    std::FILE* file = std::fopen(m_packagePath.c_str(), "rb");
    int64_t size = 0;
    if (file == nullptr || CheckPackage(m_packagePath, size) != PackageCheck::Ok || size != m_packageSize) {
        if (file)
            std::fclose(file);
        fail("the package changed or cannot be read");
        return;
    }
    const std::string name = std::filesystem::path(m_packagePath).filename().string();

    enum class State { Idle, HeaderSent, HeaderAcked, Data, EotSent, EotAcked, EndSent, EndAcked };
    State state = State::Idle;
    std::vector<uint8_t> current;
    int64_t sentBytes = 0;
    int64_t acked = 0;
    uint8_t number = 0;
    int cans = 0;
    bool ended = false;
    std::vector<uint8_t> data(kLongData);

    auto send = [&](std::vector<uint8_t> block) {
        current = std::move(block);
        WriteWithExit(port, current.data(), static_cast<int>(current.size()), m_exit, 50);
    };
    auto sendEot = [&] {
        state = State::EotSent;
        while (!m_exit.IsSet()) {
            const int n = port->Write(&EOT, 1);
            if (n == 1 || n < 0)
                break;
            SleepMs(10);
        }
    };
    // Sends what follows an acknowledgement or a request. Results: false when
    // the package cannot be read.
    auto sendNext = [&]() -> bool {
        if (state == State::Idle) {
            send(HeaderBlock(name, size));
            state = State::HeaderSent;
            return true;
        }
        if (state == State::EotAcked) {
            m_reporter.OnProgress(95);
            send(EndBlock());
            state = State::EndSent;
            return true;
        }
        if (sentBytes >= size) {
            sendEot();
            return true;
        }
        m_reporter.OnProgress(static_cast<int>(std::min<int64_t>(95, acked * 1024 * 88 / size + 7)));
        const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kLongData), size - sentBytes));
        if (std::fread(data.data(), 1, want, file) != want)
            return false;
        ++number;
        send(DataBlock(number, data.data(), want));
        sentBytes += static_cast<int64_t>(want);
        state = State::Data;
        return true;
    };

    int silentReads = 0;
    // Turns without progress in a row: silent spells that cost a resend,
    // refusals (NAK) and requests the sender has no answer to. A receiver that
    // only stalls ends the transfer instead of holding it for ever.
    int stalls = 0;
    auto stalled = [&] {
        if (++stalls <= m_maxResends)
            return false;
        fail("the cart stopped taking the package");
        ended = true;
        return true;
    };
    while (cans < 2 && !ended) {
        uint8_t b = 0;
        const int n = ReadWithExit(port, &b, 1, m_exit, 5);
        if (n < 0) {
            fail("the port failed");
            ended = true;
            break;
        }
        if (n == 0) {
            if (m_exit.IsSet())
                break;
            if (state == State::HeaderAcked) {
                // No request behind the header's acknowledgement: go on with the data.
                if (!sendNext()) {
                    fail("the package cannot be read");
                    ended = true;
                }
                continue;
            }
            // A receiver that has fallen silent gets the last block again now and
            // then; one that stays silent ends the transfer instead of hanging it.
            if (++silentReads < m_silentReadsBeforeResend)
                continue;
            silentReads = 0;
            if (stalled()) {
                break;
            } else if (state == State::EotSent) {
                sendEot();
            } else if (!current.empty() && state != State::Idle && state != State::EotAcked) {
                WriteWithExit(port, current.data(), static_cast<int>(current.size()), m_exit, 50);
            }
            continue;
        }
        silentReads = 0;
        const State stateBefore = state;
        const int64_t sentBefore = sentBytes;
        if (b == ACK) {
            ++acked;
            if (state == State::EndSent) {
                state = State::EndAcked;
                break;
            }
            if (state == State::EotSent) {
                state = State::EotAcked; // the request for the end block follows
            } else if (state == State::HeaderSent) {
                // The receiver asks for the data with its own request, often after
                // clearing its input: a block sent before it would be lost.
                state = State::HeaderAcked;
            } else if (state != State::EotAcked && !sendNext()) {
                fail("the package cannot be read");
                ended = true;
            }
        } else if (b == CRC_REQUEST) {
            // Requests while the file goes out are the receiver's repeats.
            if ((state == State::Idle || state == State::HeaderAcked || state == State::EotAcked) && !sendNext()) {
                fail("the package cannot be read");
                ended = true;
            }
        } else if (b == NAK) {
            if (stalled())
                break;
            if (state == State::EotSent)
                sendEot(); // a refused EOT is sent again, never a data block
            else if (!current.empty() && state != State::Idle && state != State::EotAcked)
                WriteWithExit(port, current.data(), static_cast<int>(current.size()), m_exit, 50);
            continue;
        } else if (b == CAN) {
            ++cans;
            // Up to 10 bytes follow; a complete status (CAN, D1, code) needs no more.
            uint8_t follow[10] = {};
            int got = ReadWithExit(port, follow, 3, m_exit, 50);
            if (got == 3 && follow[1] != kStatusMarker) {
                const int more = ReadWithExit(port, follow + 3, 7, m_exit, 50);
                if (more > 0)
                    got += more;
            }
            if (got <= 0)
                continue; // nothing behind it: wait for a second CAN
            if (got < 3 || follow[1] != kStatusMarker) {
                fail("the cart cancelled without a status");
                ended = true;
                break;
            }
            ShowUpgradeStatus(follow[1], follow[2]);
            m_exit.Set();
            if (follow[2] != 0)
                m_reporter.OnUpgradeEnd();
            continue;
        } else {
            uint8_t extra = 0;
            ReadWithExit(port, &extra, 1, m_exit, 1);
            fail("unexpected byte from the cart");
            ended = true;
        }
        if (ended)
            break;
        if (state != stateBefore || sentBytes != sentBefore)
            stalls = 0;
        else if (stalled())
            break;
    }

    if (!ended) {
        uint8_t status[10] = {};
        if (cans >= 2) {
            const int got = ReadWithExit(port, status, 10, m_exit, 50);
            if (got >= 2)
                ShowUpgradeStatus(status[0], status[1]);
            else
                fail("the cart cancelled without a status");
        } else if (state == State::EndAcked) {
            const int got = ReadWithExit(port, status, 10, m_exit, 1);
            if (got >= 2) {
                ShowUpgradeStatus(status[0], status[1]);
                m_exit.Set();
                if (status[0] == kStatusMarker && status[1] == 0)
                    m_reporter.OnUpgradeEnd();
            } else {
                fail("no status after the end block");
            }
        } else {
            port->Purge(true, true); // stopped by the exit event
        }
    }
    std::fclose(file);
    m_running = false;
}
