#pragma once
// The YMODEM-1K receiver of a firmware package, as a cart (or the cart's
// acquisition board) runs it. It does no I/O: the owner feeds it the bytes
// that arrive, lets it tick, and sends on what it answers.
//
// Rules of the transfer (receiver side):
// 1. It asks for the header with 'C' once a second until a good header block
//    comes, acknowledges it and asks for the data with 'C' (optionally after
//    clearing its input for a while).
// 2. A good block with the next number is kept and acknowledged; a copy of
//    the previous one is acknowledged again; a damaged block or one out of
//    order is refused with NAK.
// 3. The first EOT is refused (as most receivers do, unless told otherwise);
//    the next is acknowledged and followed by a request for the end block.
// 4. The end block (number 0, all zeros) is acknowledged; what the owner
//    gave as the closing bytes (a cart's status) follows.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace cartproto {

struct YmodemReceiverOptions {
    bool nakFirstEot = true;
    // Between the header's ACK and the request for the data the input is
    // cleared for this long (some receivers do).
    std::chrono::milliseconds requestDelay {0};
    // Sent behind the end block's ACK.
    std::vector<uint8_t> closingBytes;
};

// What came in.
struct YmodemReceived {
    std::string fileName;
    int64_t declaredSize = -1;
    std::vector<uint8_t> data;       // every kept data block's bytes, padding included
    std::vector<int> dataBlockSizes; // 128 or 1024 per kept data block
    int eotCount = 0;
    int naksSent = 0;
    int badBlocks = 0;       // blocks with a wrong number or CRC
    size_t bytesCleared = 0; // bytes that came while the input was being cleared
    bool endBlockReceived = false;
    bool finished = false; // the receiver ended the transfer with an answer
};

class YmodemReceiver {
public:
    using Clock = std::chrono::steady_clock;
    using Bytes = std::vector<uint8_t>;

    explicit YmodemReceiver(const YmodemReceiverOptions& options = YmodemReceiverOptions()) : m_options(options) {}
    virtual ~YmodemReceiver() = default;

    // Takes bytes from the line; the answers are appended to `out`.
    void Feed(const uint8_t* bytes, size_t count, Bytes& out);
    // Lets time pass (requests, the end of the clearing); answers go to `out`.
    void Tick(Clock::time_point now, Bytes& out);

    // Results: what came in so far.
    const YmodemReceived& Received() const { return m_received; }
    // Results: true once the receiver answers nothing more.
    bool Done() const { return m_state == State::Done; }

protected:
    // A good data block that is next in line (`index` counts from 1, not
    // modulo 256). Results: false refuses it with NAK; it is not kept.
    virtual bool TakeBlock(int /*index*/) { return true; }
    // After the `blocks`-th data block was kept. Results: true to acknowledge
    // it; false when the override answered in `out` itself and called End().
    virtual bool AfterBlock(int /*blocks*/, Bytes& /*out*/) { return true; }
    // Ends the transfer: nothing more is answered. finished: the receiver
    // ended it with an answer (rather than falling silent).
    void End(bool finished);

private:
    enum class State { WaitHeader, ClearingInput, Data, WaitEnd, Done };
    void HandleBlock(uint8_t number, const uint8_t* data, size_t dataLength, bool good, Bytes& out);

    YmodemReceiverOptions m_options;
    YmodemReceived m_received;
    State m_state = State::WaitHeader;
    Bytes m_buffer;
    int m_expected = 1;
    bool m_started = false;
    Clock::time_point m_lastRequest;
    Clock::time_point m_requestAt;
};

} // namespace cartproto
