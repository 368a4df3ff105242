/*
 * Moves raw bytes over the master ends of three pseudo-terminals and puts their slave paths into
 * the cart's path table. Sending holds one lock shared by the three ports until the packet is
 * written or fails; receiving takes no lock and works against a deadline.
 */
#include "cart/desktop/KeyBoardSimulator.h"

#include "cart/base/CartPaths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

bool CKeyBoardSimulator::IsOpen() const
{
    return m_ports[kPower].IsOpen() && m_ports[kKeys].IsOpen() && m_ports[kPrinter].IsOpen();
}

void CKeyBoardSimulator::UseInCartPaths() const
{
    SetCartPath(CartPathId::PowerBoard, SlavePath(kPower));
    SetCartPath(CartPathId::KeyBoard, SlavePath(kKeys));
    SetCartPath(CartPathId::PrinterBoard, SlavePath(kPrinter));
}

bool CKeyBoardSimulator::Send(Port port, const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(m_sendLock);
    const int master = m_ports[port].Master();
    size_t done = 0;
    // write may take only part of the packet, so done carries the offset on. Any failure but EINTR
    // returns false, with the first done bytes already sent.
    while (done < bytes.size()) {
        const ssize_t wrote = write(master, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

std::vector<uint8_t> CKeyBoardSimulator::Receive(Port port, size_t count, int timeoutMs)
{
    std::vector<uint8_t> bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (bytes.size() < count) {
        // Computed anew each round, so bytes trickling in cannot stretch the wait past timeoutMs.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p {m_ports[port].Master(), POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        uint8_t buffer[64];
        // Takes no more than is missing: with count 70 and 64 bytes read, at most 6 more, leaving
        // later bytes for the next call.
        const ssize_t got = read(m_ports[port].Master(), buffer, std::min(sizeof buffer, count - bytes.size()));
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}
