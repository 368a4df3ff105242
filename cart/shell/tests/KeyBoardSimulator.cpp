/*
 * Opens three pseudo-terminals and plays the boards at their master ends. The constructor opens
 * the pairs, UseInCartPaths points the cart's board paths at the slave names, and Send and Receive
 * then move raw bytes. The constructor reports no failure, so IsOpen has to be asked first.
 */
#include "KeyBoardSimulator.h"

#include "cart/base/CartPaths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

CKeyBoardSimulator::CKeyBoardSimulator()
{
    for (int i = 0; i < 3; ++i) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            if (master >= 0)
                close(master);
            continue;
        }
        const char* name = ptsname(master);
        if (name == nullptr) {
            close(master);
            continue;
        }
        m_masters[i] = master;
        m_slaves[i] = name;
    }
}

CKeyBoardSimulator::~CKeyBoardSimulator()
{
    for (int fd : m_masters) {
        if (fd >= 0)
            close(fd);
    }
}

bool CKeyBoardSimulator::IsOpen() const
{
    return m_masters[0] >= 0 && m_masters[1] >= 0 && m_masters[2] >= 0;
}

void CKeyBoardSimulator::UseInCartPaths() const
{
    SetCartPath(CartPathId::PowerBoard, m_slaves[kPower]);
    SetCartPath(CartPathId::KeyBoard, m_slaves[kKeys]);
    SetCartPath(CartPathId::PrinterBoard, m_slaves[kPrinter]);
}

bool CKeyBoardSimulator::Send(Port port, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(m_masters[port], bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        // A write of zero also counts as failure, or the loop could spin. Bytes written before a
        // failure have already gone out.
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

std::vector<uint8_t> CKeyBoardSimulator::Receive(Port port, size_t count, int timeoutMs)
{
    std::vector<uint8_t> bytes;
    // One deadline covers all the reads together. With a timeout of 0 nothing is read, even if
    // bytes are waiting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (bytes.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p {m_masters[port], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        uint8_t buffer[64];
        // The cap leaves bytes beyond count for the next call: a count of 100 reads at most 64,
        // then at most 36.
        const ssize_t got = read(m_masters[port], buffer, std::min(sizeof buffer, count - bytes.size()));
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}
