#pragma once
// Test support: a pseudo-terminal pair standing in for a serial cable. The
// code under test opens SlavePath() like any serial port; the test (or a
// simulated device) speaks on Master(). A second descriptor keeps the slave
// open, so the master never sees a hang-up while the code under test closes
// and reopens its port, just as a USB bridge stays plugged in.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class CPtyPair {
public:
    CPtyPair()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        char name[128];
        if (::ptsname_r(m_master, name, sizeof name) != 0)
            return;
        m_slavePath = name;
        m_keeper = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_keeper < 0)
            return;
        // Raw from the start: no echo, no line editing before the code under test
        // configures its end.
        struct termios tio;
        if (::tcgetattr(m_keeper, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(m_keeper, TCSANOW, &tio);
        }
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~CPtyPair() { Close(); }
    CPtyPair(const CPtyPair&) = delete;
    CPtyPair& operator=(const CPtyPair&) = delete;

    bool Ok() const { return m_master >= 0 && m_keeper >= 0; }
    int Master() const { return m_master; }
    const std::string& SlavePath() const { return m_slavePath; }

    // Pulls the plug: the code under test sees a hang-up.
    void Close()
    {
        if (m_keeper >= 0)
            ::close(m_keeper);
        if (m_master >= 0)
            ::close(m_master);
        m_keeper = m_master = -1;
    }

    bool WriteAll(const std::vector<uint8_t>& bytes) { return WriteAll(bytes.data(), bytes.size()); }
    bool WriteAll(const uint8_t* bytes, size_t count)
    {
        size_t sent = 0;
        while (sent < count) {
            ssize_t n = ::write(m_master, bytes + sent, count - sent);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            struct pollfd p = {m_master, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0)
                return false;
        }
        return true;
    }

    // Reads whatever arrives until `count` bytes came or the time ran out.
    std::vector<uint8_t> Read(size_t count, int timeout_ms)
    {
        std::vector<uint8_t> got;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (got.size() < count) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0)
                break;
            struct pollfd p = {m_master, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0 || !(p.revents & POLLIN))
                break;
            uint8_t buf[4096];
            size_t want = count - got.size() < sizeof buf ? count - got.size() : sizeof buf;
            ssize_t n = ::read(m_master, buf, want);
            if (n <= 0)
                break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

private:
    int m_master = -1;
    int m_keeper = -1;
    std::string m_slavePath;
};
