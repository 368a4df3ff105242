// A simulated key and power board: three pseudo-terminals standing for the
// power board, key board and printer board ports. The cart side opens the
// slave ends (UseInCartPaths points the path table at them); the simulator
// writes packets into the master ends and reads what the cart sent. Sends
// from several threads never interleave within a packet.
#pragma once

#include "cart/desktop/PtyDevice.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CKeyBoardSimulator {
public:
    enum Port { kPower = 0, kKeys = 1, kPrinter = 2 };

    CKeyBoardSimulator() = default;
    CKeyBoardSimulator(const CKeyBoardSimulator&) = delete;
    CKeyBoardSimulator& operator=(const CKeyBoardSimulator&) = delete;

    bool IsOpen() const;
    const std::string& SlavePath(Port port) const { return m_ports[port].SlavePath(); }
    const CPtyDevice& Device(Port port) const { return m_ports[port]; }
    void UseInCartPaths() const;

    bool Send(Port port, const std::vector<uint8_t>& bytes);
    bool PressKey(uint8_t key) { return Send(kKeys, {0x83, key}); }
    bool PowerKey() { return Send(kPower, {0x82, 0x00}); }
    bool ReportStatus(uint8_t status) { return Send(kPower, {0x81, status}); }

    // Reads what the cart wrote to a port until count bytes came or
    // timeoutMs passed.
    std::vector<uint8_t> Receive(Port port, size_t count, int timeoutMs);

private:
    CPtyDevice m_ports[3];
    std::mutex m_sendLock;
};
