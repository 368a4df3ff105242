#pragma once
// Test support: a packet cart in upgrade mode, receiving with the cart
// protocol's YMODEM-1K receiver, with the cart's final status (D1 and a code)
// and a few faults on request.

#include "cartproto/YmodemReceiver.h"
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

using YmodemResult = cartproto::YmodemReceived;

class CYmodemReceiver : public ICartSide, private cartproto::YmodemReceiver {
public:
    explicit CYmodemReceiver(const YmodemOptions& options = YmodemOptions());
    void OnReceive(const uint8_t* bytes, size_t count, int lineBaud_Hz, CLineOut& out) override;
    void OnTick(Clock::time_point now, CLineOut& out) override;
    const YmodemResult& Result() const { return Received(); }
    bool Finished() const { return Received().finished; }

private:
    bool TakeBlock(int index) override;
    bool AfterBlock(int blocks, Bytes& out) override;

    YmodemOptions m_options;
    bool m_nakedOnce = false;
};

} // namespace cartsim
