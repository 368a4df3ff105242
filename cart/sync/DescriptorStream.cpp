/*
 * Gives a serial port or a socket time-limited reads and writes on one owned, non-blocking
 * descriptor. A transfer first tries the system call; when the kernel has no data or no room, it
 * polls for what is left of a deadline set once at the start. A hang-up or system error during a
 * transfer sets m_failed, and later reads and writes return -1 until Reset brings a new
 * descriptor. The serial opener sets the raw line mode the read loop depends on.
 */
#include "cart/sync/DescriptorStream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "cart/base/CartHelpers.h"

namespace cartsync {

namespace {

using Clock = std::chrono::steady_clock;

// Fractions of a millisecond are cut off, so 0.6 ms left counts as 0 and ends the transfer. A past
// deadline also gives 0, since poll would take a negative wait as no limit.
int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

CDescriptorStream::CDescriptorStream(int fd, int readTimeoutMs, int writeTimeoutMs)
    : m_readTimeoutMs(readTimeoutMs), m_writeTimeoutMs(writeTimeoutMs)
{
    Reset(fd);
}

CDescriptorStream::~CDescriptorStream()
{
    Reset(-1);
}

void CDescriptorStream::Reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    m_failed = false;
    struct stat st {};
    m_socket = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
    // Without O_NONBLOCK a read or write could sleep in the kernel past the deadline; the loops
    // need EAGAIN to reach their poll.
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Returns count, or fewer bytes (down to 0) when time runs out. If 4 of 10 bytes arrive before the
// peer hangs up, this call returns 4 and the next returns -1.
int CDescriptorStream::Read(uint8_t* buffer, int count)
{
    if (m_fd < 0 || m_failed)
        return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_readTimeoutMs);
    int got = 0;
    while (got < count) {
        ssize_t n = m_socket ? ::recv(m_fd, buffer + got, static_cast<size_t>(count - got), 0)
                             : ::read(m_fd, buffer + got, static_cast<size_t>(count - got));
        if (n > 0) {
            got += static_cast<int>(n);
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            // End of file on a socket or a hung-up terminal: the peer is gone.
            m_failed = true;
            return got > 0 ? got : -1;
        }
        if (errno == EINTR)
            continue;
        // The clock is checked once no data is at hand, so bytes already queued are taken even
        // with a time-out of 0.
        const int wait = MsLeft(deadline);
        if (wait == 0)
            break;
        pollfd p {m_fd, POLLIN, 0};
        int r = ::poll(&p, 1, wait);
        if (r < 0 && errno != EINTR) {
            m_failed = true;
            return got > 0 ? got : -1;
        }
        if (r > 0 && (p.revents & (POLLERR | POLLNVAL))) {
            m_failed = true;
            return got > 0 ? got : -1;
        }
        // POLLHUP with data still queued: the next read takes the data and
        // then sees the end.
        if (r > 0 && (p.revents & POLLHUP) && !(p.revents & POLLIN)) {
            m_failed = true;
            return got > 0 ? got : -1;
        }
    }
    return got;
}

int CDescriptorStream::Write(const uint8_t* bytes, int count)
{
    if (m_fd < 0 || m_failed)
        return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_writeTimeoutMs);
    int sent = 0;
    while (sent < count) {
        ssize_t n = m_socket ? ::send(m_fd, bytes + sent, static_cast<size_t>(count - sent), MSG_NOSIGNAL)
                             : ::write(m_fd, bytes + sent, static_cast<size_t>(count - sent));
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            m_failed = true;
            return sent > 0 ? sent : -1;
        }
        const int wait = MsLeft(deadline);
        if (wait == 0)
            break;
        pollfd p {m_fd, POLLOUT, 0};
        int r = ::poll(&p, 1, wait);
        if (r < 0 && errno != EINTR) {
            m_failed = true;
            return sent > 0 ? sent : -1;
        }
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            m_failed = true;
            return sent > 0 ? sent : -1;
        }
    }
    return sent;
}

int CDescriptorStream::BytesWaiting()
{
    if (m_fd < 0 || m_failed)
        return -1;
    int queued = 0;
    if (::ioctl(m_fd, FIONREAD, &queued) != 0)
        return -1;
    return queued;
}

bool CDescriptorStream::Purge(bool input, bool output)
{
    if (m_fd < 0)
        return false;
    if (m_socket) {
        if (input) {
            uint8_t scratch[512];
            while (::recv(m_fd, scratch, sizeof scratch, MSG_DONTWAIT) > 0) {
            }
        }
        // Bytes already handed to a socket cannot be called back, so a request to purge output
        // changes nothing here.
        return true;
    }
    const int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    return ::tcflush(m_fd, which) == 0;
}

int OpenSyncSerialPort(const std::string& path, int baud)
{
    // O_NONBLOCK keeps the open from waiting for a carrier signal, as CLOCAL is not set yet.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios tio {};
    if (::tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        return -1;
    }
    // The protocol is binary: ICRNL would turn 0x0D into 0x0A, IXON would swallow 0x11 and 0x13,
    // and ISTRIP would clear bit 7, which marks a command byte.
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | ECHONL | ECHOCTL | IEXTEN);
    // With VMIN 0 an idle line could read as 0 bytes, which Read takes for a hang-up; with 1 it
    // gives EAGAIN.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = BaudToSpeed(baud);
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace cartsync
