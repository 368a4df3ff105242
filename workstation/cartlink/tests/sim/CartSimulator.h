#pragma once
// Test support: a simulated cart on the far end of a pseudo-terminal pair.
//
// The code under test opens PortPath() like a serial port. A thread of the
// simulator reads what the workstation sends and hands it, with the line
// rate the workstation set, to the cart side in place (one family's
// behaviour: probe replies, start and stop, streaming, upgrade); every
// millisecond it lets the side stream what is due. New cart behaviours (case
// download, sync) are new ICartSide classes; the simulator stays as it is.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/PtyPair.h"
#include "workstation/cartlink/tests/sim/CartPackets.h"

namespace cartsim {

using Clock = std::chrono::steady_clock;

// What a side sends back to the workstation.
class CLineOut {
public:
    void Send(const Bytes& bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    void Send(uint8_t byte) { m_bytes.push_back(byte); }
    Bytes Take() { return std::move(m_bytes); }

private:
    Bytes m_bytes;
};

// One cart family's side of the link. Called on the simulator's thread with
// the simulator's lock held.
class ICartSide {
public:
    virtual ~ICartSide() = default;
    // Bytes from the workstation, sent at `lineBaud_Hz`.
    virtual void OnReceive(const uint8_t* bytes, size_t count, int lineBaud_Hz, CLineOut& out) = 0;
    // About once a millisecond.
    virtual void OnTick(Clock::time_point /*now*/, CLineOut& /*out*/) {}
};

// Results: the rate the line of a pseudo-terminal master is set to.
int PtyLineBaud(int masterFd);

class CCartSimulator {
public:
    CCartSimulator();
    ~CCartSimulator();
    CCartSimulator(const CCartSimulator&) = delete;
    CCartSimulator& operator=(const CCartSimulator&) = delete;

    bool Ok() const { return m_pty.Ok(); }
    const std::string& PortPath() const { return m_pty.SlavePath(); }

    // Puts the side on the line and starts serving it.
    void Start(std::unique_ptr<ICartSide> side);
    void Stop();
    // Runs f on the side under the simulator's lock.
    template <class Side>
    void With(const std::function<void(Side&)>& f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        f(static_cast<Side&>(*m_side));
    }
    // Pulls the plug: the workstation's port sees a hang-up.
    void Unplug();
    // Everything the workstation has sent so far.
    Bytes Received();

private:
    void Run();

    CPtyPair m_pty;
    std::mutex m_mutex;
    std::unique_ptr<ICartSide> m_side;
    Bytes m_received;
    Bytes m_pendingOut;
    std::thread m_thread;
    bool m_stop = false;
};

} // namespace cartsim
