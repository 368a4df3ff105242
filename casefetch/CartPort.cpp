/*
 * Exchanges bytes with a cart over either a serial port or an attached stream, the attached one
 * winning whenever it is set. Open or Attach must come first, since the exchanges fail on a closed
 * line. Commands, echoes and packed text are built on ReadExact and WriteExact, which gather short
 * transfers until the count is met, the attempts run out, a stop is seen or the line reports an
 * error. CStopGrace temporarily swaps the shared stop check for a delayed one.
 */
#include "casefetch/CartPort.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "cartproto/SevenBit.h"
#include "platform/SerialPortList.h"

namespace casefetch {

std::string CartPortPath(int portNumber)
{
    if (portNumber < 1)
        return {};
    std::string variable = "CASEFETCH_COM" + std::to_string(portNumber);
    // A variable that is set but empty counts as unset, so the lookup falls through to the port
    // list.
    if (const char* path = std::getenv(variable.c_str()); path && *path)
        return path;
    std::vector<std::string> ports = ListSerialPorts({});
    if (static_cast<size_t>(portNumber) > ports.size())
        return {};
    return ports[static_cast<size_t>(portNumber) - 1];
}

bool CCartPort::Open(int portNumber)
{
    // Also detaches an attached line; otherwise IsOpen would stay true after a failed Open and the
    // exchanges would still go to that line.
    Close();
    std::string path = CartPortPath(portNumber);
    if (path.empty() || !m_port.Open(path))
        return false;
    SerialTimeouts timeouts;
    timeouts.readTotalConstantMs = 50; // one attempt's wait for data
    timeouts.writeTotalPerByteMs = 1;
    timeouts.writeTotalConstantMs = 100;
    m_port.SetTimeouts(timeouts);
    if (!m_port.ReadLineSettings() || !m_port.SetLine8N1(kBaud_Hz) || !m_port.Purge(true, true)) {
        m_port.Close();
        return false;
    }
    return true;
}

void CCartPort::Attach(cartproto::IByteStream& line)
{
    // Only the pointer is kept, so the caller's line must outlive its use here, until Close or the
    // next Open or Attach.
    Close();
    m_line = &line;
}

void CCartPort::Close()
{
    m_line = nullptr;
    m_port.Close();
}

bool CCartPort::Pause(int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Sleeping in 5 ms slices lets a stop end a long pause early.
    while (std::chrono::steady_clock::now() < until) {
        if (StopAsked())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !StopAsked();
}

bool CCartPort::ReadExact(uint8_t* buffer, int n, int attempts)
{
    if (!IsOpen() || !buffer || n < 0)
        return false;
    int got = 0;
    // A short read uses up an attempt too: for n = 10, reads of 4, 0 and 6 bytes take three
    // attempts. With n = 0 nothing is read and the result is true.
    for (int attempt = 0; attempt < attempts && got < n; ++attempt) {
        if (StopAsked())
            return false;
        int r = m_line ? m_line->Read(buffer + got, n - got) : m_port.Read(buffer + got, n - got);
        if (r < 0)
            return false;
        got += r;
    }
    return got == n;
}

bool CCartPort::WriteExact(const uint8_t* bytes, int n, int attempts)
{
    if (!IsOpen() || !bytes || n < 0)
        return false;
    int sent = 0;
    for (int attempt = 0; attempt < attempts && sent < n; ++attempt) {
        if (StopAsked())
            return false;
        int w = m_line ? m_line->Write(bytes + sent, n - sent) : m_port.Write(bytes + sent, n - sent);
        if (w < 0)
            return false;
        sent += w;
    }
    return sent == n;
}

bool CCartPort::ReadExpect(const uint8_t* expected, int n, int attempts)
{
    // The spare byte keeps data() non-null when n is 0, as ReadExact refuses a null buffer.
    std::vector<uint8_t> got(static_cast<size_t>(n) + 1, 0);
    if (!ReadExact(got.data(), n, attempts))
        return false;
    for (int i = 0; i < n; ++i) {
        if (got[static_cast<size_t>(i)] != expected[i])
            return false;
    }
    return true;
}

bool CCartPort::SendCommand(const uint8_t* command, int commandLength, const uint8_t* echo, int echoLength,
                            int attempts)
{
    if (!command || !echo || commandLength <= 0 || echoLength <= 0)
        return false;
    // The write and the echo each get the full number of attempts, and a failed write skips the
    // wait for the echo.
    return WriteExact(command, commandLength, attempts) && ReadExpect(echo, echoLength, attempts);
}

bool CCartPort::ReadPackedText(std::string& text, int attempts)
{
    text.clear();
    uint8_t length = 0;
    size_t n = 0;
    if (!ReadExact(&length, 1, attempts) || !cartproto::BlockLength(length, n))
        return false;
    std::vector<uint8_t> packed(cartproto::PackedSize(n));
    // An empty block skips the read, because an empty vector's data() may be null.
    if (!packed.empty() && !ReadExact(packed.data(), static_cast<int>(packed.size()), attempts))
        return false;
    std::vector<uint8_t> data(n);
    if (n > 0 && !cartproto::UnpackSevenBit(packed.data(), n, data.data()))
        return false;
    text.assign(data.begin(), data.end());
    return true;
}

int CCartPort::ByteArrives(int attempts)
{
    uint8_t byte = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!IsOpen() || StopAsked())
            return -1;
        int r = m_line ? m_line->Read(&byte, 1) : m_port.Read(&byte, 1);
        if (r < 0)
            return -1;
        if (r > 0)
            return 1;
    }
    return 0;
}

void CCartPort::AbandonTransfer()
{
    if (StopAsked())
        return; // the worker closes the port, which drops the rest
    // 0x9D is the cart's own word for it; a cart that has no transfer
    // running echoes it, and the echo goes with the rest.
    constexpr uint8_t kAbandon = 0x9D;
    // Quiet for this many attempts in a row ends the drain; the whole
    // drain is bounded, however long a broken cart keeps talking.
    constexpr int kQuietAttempts = 2;
    constexpr int kMostAttempts = 200;
    if (!WriteExact(&kAbandon, 1, kAttempts))
        return;
    uint8_t dropped[512];
    int quiet = 0;
    for (int attempt = 0; attempt < kMostAttempts && quiet < kQuietAttempts; ++attempt) {
        if (!IsOpen() || StopAsked())
            return;
        int r = m_line ? m_line->Read(dropped, sizeof dropped) : m_port.Read(dropped, sizeof dropped);
        if (r < 0)
            return;
        // Any data restarts the count: reads of 512, 0, 30, 0 and 0 bytes end the drain after the
        // fifth.
        quiet = r == 0 ? quiet + 1 : 0;
    }
}

CCartPort::CStopGrace::CStopGrace(CCartPort& port, std::chrono::milliseconds grace) : m_port(port), m_saved(port.m_stop)
{
    if (!m_saved)
        return;
    auto saved = m_saved;
    // Shared, so that copies of the std::function agree on one start time.
    auto askedAt = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    m_port.m_stop = [saved, askedAt, grace] {
        if (!saved())
            return false;
        const auto now = std::chrono::steady_clock::now();
        // The grace runs from the first poll that sees the stop: seen at 100 ms with a grace of
        // 2000 ms, it holds until 2100 ms.
        if (!*askedAt)
            *askedAt = now;
        return now - **askedAt >= grace;
    };
}

CCartPort::CStopGrace::~CStopGrace()
{
    // Nested graces must end innermost first, or an outer check is restored too early.
    m_port.m_stop = std::move(m_saved);
}

} // namespace casefetch
