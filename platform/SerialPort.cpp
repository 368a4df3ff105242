#include "platform/SerialPort.h"

// termios2 (for any baud rate) lives in the kernel's headers, which clash
// with <termios.h>; this file therefore speaks to the driver by ioctl only.
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The classic rate constants, which every driver understands; other rates go
// through BOTHER.
speed_t RateConstant(int baud_Hz)
{
    switch (baud_Hz) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        return BOTHER;
    }
}

} // namespace

CSerialPort::~CSerialPort()
{
    Close();
}

void CSerialPort::SetError(const char* what)
{
    m_lastError = std::string(what) + ": " + std::strerror(errno);
}

bool CSerialPort::Open(const std::string& path)
{
    Close();
    m_lastError.clear();
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetError("open");
        return false;
    }
    struct termios2 tio;
    if (::ioctl(fd, TCGETS2, &tio) != 0) {
        SetError("not a serial port");
        ::close(fd);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        SetError("port in use");
        ::close(fd);
        return false;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        SetError("exclusive");
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_errorCountsKnown = false;
    TakeLineError(); // starts the error counts from now
    return true;
}

void CSerialPort::Close()
{
    if (m_fd < 0)
        return;
    // The exclusive mode outlives this descriptor while another one is open;
    // leaving it set would lock the next opener out.
    ::ioctl(m_fd, TIOCNXCL);
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

bool CSerialPort::ReadLineSettings()
{
    if (m_fd < 0)
        return false;
    struct termios2 tio;
    if (::ioctl(m_fd, TCGETS2, &tio) != 0) {
        SetError("line settings");
        return false;
    }
    return true;
}

bool CSerialPort::SetLine8N1(int baud_Hz)
{
    if (m_fd < 0 || baud_Hz <= 0)
        return false;
    struct termios2 tio;
    if (::ioctl(m_fd, TCGETS2, &tio) != 0) {
        SetError("line settings");
        return false;
    }
    // Raw binary line. Software flow control is a terminal habit that would eat
    // the 0x11 and 0x13 data bytes, so it goes; CRTSCTS stays as it was.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    speed_t rate = RateConstant(baud_Hz);
    tio.c_cflag |= rate;
    tio.c_ispeed = static_cast<speed_t>(baud_Hz);
    tio.c_ospeed = static_cast<speed_t>(baud_Hz);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::ioctl(m_fd, TCSETS2, &tio) != 0) {
        SetError("set line");
        return false;
    }
    return true;
}

bool CSerialPort::DisableFlowControl()
{
    if (m_fd < 0)
        return false;
    struct termios2 tio;
    if (::ioctl(m_fd, TCGETS2, &tio) != 0)
        return false;
    tio.c_cflag &= ~CRTSCTS;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    return ::ioctl(m_fd, TCSETS2, &tio) == 0;
}

bool CSerialPort::LowerModemLines()
{
    if (m_fd < 0)
        return false;
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(m_fd, TIOCMBIC, &lines) == 0)
        return true;
    return errno == ENOTTY || errno == EINVAL;
}

int CSerialPort::BaudRate() const
{
    if (m_fd < 0)
        return 0;
    struct termios2 tio;
    if (::ioctl(m_fd, TCGETS2, &tio) != 0)
        return 0;
    return static_cast<int>(tio.c_ospeed);
}

// Results: 1 input is ready, 0 the time ran out, -1 hang-up or error.
int CSerialPort::WaitReadable(int timeout_ms)
{
    struct pollfd p = {m_fd, POLLIN, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeout_ms);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            SetError("poll");
            return -1;
        }
        if (r == 0)
            return 0;
        if (p.revents & POLLIN)
            return 1;
        m_lastError = "hang-up";
        return -1;
    }
}

int CSerialPort::Read(void* buffer, int count)
{
    if (m_fd < 0 || buffer == nullptr || count < 0)
        return -1;
    if (count == 0)
        return 0;
    const SerialTimeouts& t = m_timeouts;
    const long long total_ms = static_cast<long long>(t.readTotalPerByteMs) * count + t.readTotalConstantMs;
    const bool bounded = total_ms > 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(total_ms);
    auto* out = static_cast<unsigned char*>(buffer);
    int got = 0;
    while (got < count) {
        int wait_ms = bounded ? MillisecondsLeft(deadline) : -1;
        if (got > 0 && t.readIntervalMs > 0 && (wait_ms < 0 || wait_ms > t.readIntervalMs))
            wait_ms = t.readIntervalMs;
        if (bounded && wait_ms == 0 && got > 0)
            break;
        int ready = WaitReadable(wait_ms);
        if (ready < 0)
            return got > 0 ? got : -1;
        if (ready == 0)
            break;
        ssize_t n = ::read(m_fd, out + got, static_cast<size_t>(count - got));
        if (n > 0) {
            got += static_cast<int>(n);
        } else if (n == 0) {
            m_lastError = "hang-up";
            return got > 0 ? got : -1;
        } else if (errno != EAGAIN && errno != EINTR) {
            SetError("read");
            return got > 0 ? got : -1;
        }
    }
    return got;
}

int CSerialPort::Write(const void* bytes, int count)
{
    if (m_fd < 0 || bytes == nullptr || count < 0)
        return -1;
    const SerialTimeouts& t = m_timeouts;
    const long long total_ms = static_cast<long long>(t.writeTotalPerByteMs) * count + t.writeTotalConstantMs;
    const bool bounded = total_ms > 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(total_ms);
    const auto* in = static_cast<const unsigned char*>(bytes);
    int sent = 0;
    while (sent < count) {
        ssize_t n = ::write(m_fd, in + sent, static_cast<size_t>(count - sent));
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            SetError("write");
            return sent > 0 ? sent : -1;
        }
        int wait_ms = bounded ? MillisecondsLeft(deadline) : -1;
        if (wait_ms == 0)
            break;
        struct pollfd p = {m_fd, POLLOUT, 0};
        int r = ::poll(&p, 1, wait_ms);
        if (r < 0 && errno != EINTR) {
            SetError("poll");
            return sent > 0 ? sent : -1;
        }
        if (r > 0 && !(p.revents & POLLOUT)) {
            m_lastError = "hang-up";
            return sent > 0 ? sent : -1;
        }
    }
    // A write counts as done once the bytes have left the driver, so that a
    // purge that follows cannot throw away a command just sent.
    for (;;) {
        int pending = 0;
        if (::ioctl(m_fd, TIOCOUTQ, &pending) != 0 || pending <= 0)
            break;
        int wait_ms = bounded ? MillisecondsLeft(deadline) : 1;
        if (wait_ms == 0)
            break;
        struct pollfd p = {m_fd, 0, 0};
        ::poll(&p, 1, 1);
    }
    return sent;
}

int CSerialPort::BytesWaiting()
{
    if (m_fd < 0)
        return -1;
    int queued = 0;
    if (::ioctl(m_fd, FIONREAD, &queued) != 0) {
        SetError("queue");
        return -1;
    }
    if (queued > 0)
        return queued;
    // An empty queue on a dead line must not look like a quiet cart.
    struct pollfd p = {m_fd, POLLIN, 0};
    int r = ::poll(&p, 1, 0);
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN)) {
        m_lastError = "hang-up";
        return -1;
    }
    return 0;
}

bool CSerialPort::Purge(bool input, bool output)
{
    if (m_fd < 0)
        return false;
    // Only output still queued in the driver is discarded: what Write() has
    // handed on is on its way (on a pseudo-terminal an output flush would even
    // take it back from the other end).
    int queued = 0;
    if (output && (::ioctl(m_fd, TIOCOUTQ, &queued) != 0 || queued <= 0))
        output = false;
    if (!input && !output)
        return true;
    int which = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
    return ::ioctl(m_fd, TCFLSH, which) == 0;
}

bool CSerialPort::TakeLineError()
{
    if (m_fd < 0)
        return false;
    struct serial_icounter_struct counts;
    std::memset(&counts, 0, sizeof counts);
    if (::ioctl(m_fd, TIOCGICOUNT, &counts) != 0)
        return false;
    uint64_t errors = static_cast<uint64_t>(counts.frame) + static_cast<uint64_t>(counts.overrun) +
                      static_cast<uint64_t>(counts.parity) + static_cast<uint64_t>(counts.brk) +
                      static_cast<uint64_t>(counts.buf_overrun);
    bool fresh = m_errorCountsKnown && errors != m_errorCount;
    m_errorCount = errors;
    m_errorCountsKnown = true;
    return fresh;
}
