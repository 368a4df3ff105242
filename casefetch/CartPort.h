#pragma once
// The library's byte layer on a cart's serial port.
//
// Rules of the layer:
// 1. Port n (COMn on the PC the library was written for) is the device path
//    named by the environment variable CASEFETCH_COM<n>, else the n-th port
//    (counted from 1) of the PC's serial-port list.
// 2. The line runs at 115200 baud, 8 data bits, no parity; the port is held
//    exclusively while open.
// 3. A read or write makes at most `attempts` attempts of about 50 ms each,
//    so no exchange waits without bound; a stop request ends it at the next
//    attempt (under a CStopGrace, once the grace has run out), and a hang-up
//    ends it at once.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "cartproto/ByteStream.h"
#include "platform/SerialPort.h"

namespace casefetch {

// Results: the device path of port n; empty when there is none.
std::string CartPortPath(int portNumber);

class CCartPort {
public:
    static constexpr int kBaud_Hz = 115200;
    static constexpr int kAttempts = 500;

    // Opens port n with the line settings of rule 2, both queues purged.
    // Results: true when open; false (nothing left open) otherwise.
    bool Open(int portNumber);
    // Runs the exchanges over a line that is already open (a test's or the
    // fuzz target's bytes in memory) until Close.
    void Attach(cartproto::IByteStream& line);
    void Close();
    bool IsOpen() const { return m_line != nullptr || m_port.IsOpen(); }

    // Asked between attempts; true abandons the exchange.
    void SetStopCheck(std::function<bool()> stop) { m_stop = std::move(stop); }

    // Waits, or less when a stop is asked. Results: false when stopped.
    bool Pause(int ms);
    // Results: true when exactly n bytes arrived within the attempts.
    bool ReadExact(uint8_t* buffer, int n, int attempts);
    // Results: true when all n bytes went out within the attempts.
    bool WriteExact(const uint8_t* bytes, int n, int attempts);
    // Results: true when n bytes arrived and equal `expected`.
    bool ReadExpect(const uint8_t* expected, int n, int attempts);
    // Writes the command, then reads and checks the echo. Results: false when
    // a pointer or length is zero, the write fails or the echo differs.
    bool SendCommand(const uint8_t* command, int commandLength, const uint8_t* echo, int echoLength, int attempts);
    // Reads a packed text: a length byte n, then PackedSize(n) bytes.
    // Results: true with the n bytes as they came; false when the length
    // byte or a byte of the block has bit 7 set.
    bool ReadPackedText(std::string& text, int attempts);
    // Waits up to `attempts` attempts for one byte, which is dropped.
    // Results: 0 when the line stayed quiet, 1 when a byte came, -1 when
    // stopped or the line is gone.
    int ByteArrives(int attempts);
    // Ends a transfer the cart is still sending: asks it to abandon the
    // transfer and drops what comes until the line is quiet, so the next
    // command meets its own answer.
    void AbandonTransfer();

    // While one lives, an exchange that must not be cut half way (one the
    // cart acts on when it is whole) runs on after a stop for up to `grace`.
    class CStopGrace {
    public:
        CStopGrace(CCartPort& port, std::chrono::milliseconds grace);
        ~CStopGrace();
        CStopGrace(const CStopGrace&) = delete;
        CStopGrace& operator=(const CStopGrace&) = delete;

    private:
        CCartPort& m_port;
        std::function<bool()> m_saved;
    };

private:
    bool StopAsked() const { return m_stop && m_stop(); }

    CSerialPort m_port;
    cartproto::IByteStream* m_line = nullptr; // when attached
    std::function<bool()> m_stop;
};

} // namespace casefetch
