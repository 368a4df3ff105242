#include "cart/desktop/PtyBridge.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// How long a write may wait for the far side's buffer to drain.
constexpr int kWriteWaitMs = 200;

// Writes what it can of n bytes within the wait; the rest is dropped.
void Forward(int to, const char* bytes, size_t n)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteWaitMs);
    while (n > 0) {
        pollfd p {to, POLLOUT, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0 || !(p.revents & POLLOUT))
            return;
        const ssize_t written = write(to, bytes, n);
        if (written < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (written <= 0)
            return;
        bytes += written;
        n -= static_cast<size_t>(written);
    }
}

} // namespace

bool CPtyBridge::Start(int masterA, int masterB)
{
    Stop();
    if (masterA < 0 || masterB < 0)
        return false;
    // The bridge is the masters' only user: a write never blocks it.
    for (int fd : {masterA, masterB})
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_stop = false;
    m_thread = std::thread(&CPtyBridge::Run, this, masterA, masterB);
    return true;
}

void CPtyBridge::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void CPtyBridge::Run(int masterA, int masterB)
{
    pollfd sides[2] = {{masterA, POLLIN, 0}, {masterB, POLLIN, 0}};
    char buffer[4096];
    while (!m_stop) {
        if (poll(sides, 2, 50) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (!(sides[i].revents & POLLIN))
                continue;
            const ssize_t got = read(sides[i].fd, buffer, sizeof buffer);
            if (got > 0)
                Forward(sides[1 - i].fd, buffer, static_cast<size_t>(got));
        }
        // A side whose slave is closed by everyone reports a hang-up until
        // it is opened again: wait instead of spinning on it.
        if ((sides[0].revents | sides[1].revents) & (POLLHUP | POLLERR))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
