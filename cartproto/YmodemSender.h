#pragma once
// The YMODEM-1K sender of a firmware package (blocks: YmodemBlocks.h).
//
// Rules of the transfer (sender side):
// 1. The receiver's request 'C' starts it: the header block goes out. After
//    the header's ACK the receiver asks again with 'C' for the data (often
//    after clearing its input); when no request comes the data goes anyway.
// 2. Each ACK brings the next data block; requests while the file goes out
//    are the receiver's repeats and are not answered.
// 3. After the last data block's ACK the sender sends EOT, and answers a NAK
//    of it with EOT again, never with a data block. The ACK of EOT and a
//    request bring the end block.
// 4. A NAK repeats the last block unchanged. A receiver that stays silent
//    gets the last block again now and then. Turns without progress in a row
//    (silent spells, refusals, requests without an answer) are bounded, so a
//    receiver that only stalls ends the transfer instead of holding it.
// 5. The cart ends a transfer with its status: kStatusMarker and a code,
//    behind the end block's ACK or behind CAN CAN.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cartproto/ByteStream.h"
#include "cartproto/Exchange.h"

namespace cartproto {

// The file to send.
struct YmodemFile {
    std::string name; // without folder, as the header block carries it
    int64_t size = 0;
    // Fills `length` bytes with the file's next bytes. Results: false when
    // they cannot be read.
    std::function<bool(uint8_t* buffer, size_t length)> read;
};

// How the transfer ended.
struct YmodemSendResult {
    enum class Ending {
        StatusAfterEnd,        // the end block was acknowledged; `status` holds what came behind it
        StatusAfterCancel,     // CAN, CAN, marker and code; `status` holds marker and code
        StatusAfterTwoCancels, // two CANs, then up to 10 bytes in `status`
        Stopped,               // the stop check said so
        Failed,                // `failure` says why; no status was read
    };
    Ending ending = Ending::Failed;
    std::vector<uint8_t> status;
    std::string failure;
};

class YmodemSender {
public:
    // The stream must stay open for the sender's life; `stop` is asked
    // between every read and write.
    YmodemSender(IByteStream& stream, StopCheck stop);

    // Silent reads (each six empty reads of the stream, 10 ms apart) before the last
    // block is sent again, and how many turns in a row without progress the
    // transfer survives (rule 4).
    void SetPatience(int silentReadsBeforeResend, int maxStalls)
    {
        m_silentReadsBeforeResend = silentReadsBeforeResend;
        m_maxStalls = maxStalls;
    }
    // Called before each data block goes out, with the blocks acknowledged so
    // far (the header's acknowledgement counts).
    std::function<void(int64_t acknowledgedBlocks)> onDataBlock;
    // Called before the end block goes out.
    std::function<void()> onEndBlock;

    // Sends the file. Results: how the transfer ended (YmodemSendResult); the
    // caller shows a status and takes the cart out of upgrade mode as needed.
    YmodemSendResult Send(const YmodemFile& file);

private:
    IByteStream& m_stream;
    StopCheck m_stop;
    int m_silentReadsBeforeResend = 17;
    int m_maxStalls = 10;
};

} // namespace cartproto
