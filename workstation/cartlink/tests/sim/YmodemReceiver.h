#pragma once
// Test support: the YMODEM-1K receiver of a packet cart in upgrade mode, with
// the cart's final status (D1 and a code) and a few faults on request.

#include "workstation/cartlink/tests/sim/CartSimulator.h"

namespace cartsim {

struct YmodemOptions {
    uint8_t finalStatus = 0;     // the cart's status code after the end block
    bool sendStatus = true;      // send D1 and the code at the end
    bool nakFirstEot = true;     // as most receivers do
    int nakDataBlockOnce = -1;   // NAK this data block's first copy
    int nakDataBlockAlways = -1; // NAK every copy of this data block
    int cancelAfterBlocks = -1;  // after this many data blocks: CAN CAN D1 cancelStatus
    uint8_t cancelStatus = 3;
    uint8_t unexpectedAfterBlocks = 0; // nonzero: send this byte instead of the ACK of data block 1
    // After the header's ACK, wait this long, clearing the input, before the
    // request for the data (as lrzsz's receiver does).
    int requestDelay_ms = 0;
    int silentAfterBlocks = -1; // stop answering after this many data blocks
};

struct YmodemResult {
    std::string fileName;
    int64_t declaredSize = -1;
    Bytes data;                      // every data block's bytes, padding included
    std::vector<int> dataBlockSizes; // 128 or 1024 per data block received
    int eotCount = 0;
    int naksSent = 0;
    int badBlocks = 0;       // blocks with a wrong number or CRC
    size_t bytesCleared = 0; // bytes that came while the input was being cleared
    bool endBlockReceived = false;
    bool finished = false;
};

class CYmodemReceiver : public ICartSide {
public:
    explicit CYmodemReceiver(const YmodemOptions& options = YmodemOptions()) : m_options(options) {}
    void OnReceive(const uint8_t* bytes, size_t count, int lineBaud_Hz, CLineOut& out) override;
    void OnTick(Clock::time_point now, CLineOut& out) override;
    const YmodemResult& Result() const { return m_result; }
    bool Finished() const { return m_result.finished; }

private:
    enum class State { WaitHeader, ClearingInput, Data, WaitEnd, Done };
    void HandleBlock(const uint8_t* block, int dataLength, CLineOut& out);

    YmodemOptions m_options;
    YmodemResult m_result;
    State m_state = State::WaitHeader;
    Bytes m_buffer;
    int m_expected = 1;
    bool m_nakedOnce = false;
    bool m_started = false;
    Clock::time_point m_lastC;
    Clock::time_point m_requestAt;
};

// CRC-16/XMODEM, written here apart from the sender's.
uint16_t ReceiverCrc16(const uint8_t* data, size_t length);

} // namespace cartsim
