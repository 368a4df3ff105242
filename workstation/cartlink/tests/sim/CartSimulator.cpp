/*
 * Runs one cart side on a thread of its own behind a pseudo-terminal. Each turn waits briefly for
 * input, passes what arrived to the side, gives it a tick, and writes out what it queued. The
 * mutex guards the side, the received bytes and the stop flag, which other threads reach too; the
 * output queue is touched by the serving thread alone.
 */
#include "workstation/cartlink/tests/sim/CartSimulator.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace cartsim {

namespace {
// A real UART drops what nobody reads; so does the simulator beyond this.
constexpr size_t kMaxPendingOut = 1 << 20;
} // namespace

CCartSimulator::CCartSimulator() = default;

CCartSimulator::~CCartSimulator()
{
    Stop();
}

void CCartSimulator::Start(std::unique_ptr<ICartSide> side)
{
    // The old thread must be gone before its side is replaced. Received bytes and unsent output
    // carry over to the new side.
    Stop();
    m_side = std::move(side);
    m_stop = false;
    m_thread = std::thread(&CCartSimulator::Run, this);
}

void CCartSimulator::Stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    // The join happens after the lock is released, because Run needs that lock to see the flag.
    m_thread.join();
}

void CCartSimulator::Unplug()
{
    // The thread must end before the descriptor it polls is closed.
    Stop();
    m_pty.Close();
}

Bytes CCartSimulator::Received()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

void CCartSimulator::Run()
{
    const int fd = m_pty.Master();
    uint8_t buffer[4096];
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                return;
        }
        // The one-millisecond timeout paces the ticks when no input comes.
        struct pollfd p = {fd, POLLIN, 0};
        ::poll(&p, 1, 1);
        CLineOut out;
        ssize_t n = (p.revents & POLLIN) ? ::read(fd, buffer, sizeof buffer) : 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (n > 0) {
                m_received.insert(m_received.end(), buffer, buffer + n);
                m_side->OnReceive(buffer, static_cast<size_t>(n), PtyLineBaud(fd), out);
            }
            m_side->OnTick(Clock::now(), out);
        }
        Bytes more = out.Take();
        m_pendingOut.insert(m_pendingOut.end(), more.begin(), more.end());
        // The whole queue is dropped, not just the excess, so a packet may be cut off in the
        // middle.
        if (m_pendingOut.size() > kMaxPendingOut)
            m_pendingOut.clear();
        while (!m_pendingOut.empty()) {
            ssize_t w = ::write(fd, m_pendingOut.data(), m_pendingOut.size());
            if (w <= 0)
                break; // the line is full; the rest goes on the next turn
            // A write may take only part of the queue, so just the accepted bytes are removed.
            m_pendingOut.erase(m_pendingOut.begin(), m_pendingOut.begin() + w);
        }
    }
}

} // namespace cartsim
